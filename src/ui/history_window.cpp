/*
 * Shows the history as a sortable, filterable table that loads a page at a time from the store the
 * HistoryLog holds, with actions to copy links, preview, remove and clear. HistoryModel keeps its
 * sort and filter in a query, and each change resets it to the first page; the view asks fetchMore
 * for further pages as it scrolls. HistoryWindow owns the model, the table, the filter and the
 * buttons. Its actions take the selected row numbers, read those entries back from the model,
 * change the store, then call notify_changed. Without a store, the table stays empty and the
 * actions do nothing or say so.
 */
#include "ui/history_window.h"

#include "desktop/clipboard.h"
#include "desktop/media_player.h"
#include "desktop/message_box.h"
#include "text/codepage.h"
#include "ui/panels/history_log.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace sonivane::ui {

namespace {

// The column order of the table; column_count ends the list and counts the columns, and both
// headerData's names and sort_columns follow the same order.
enum ColumnIndex { kind_column, title_column, link_column, time_column, verdict_column, column_count };

// Maps a column index to the store's sort key; sort() indexes it only after checking the range, so
// it must keep one entry per column in ColumnIndex order.
const history::Column sort_columns[] = {history::Column::kind, history::Column::title, history::Column::link,
                                        history::Column::time, history::Column::verdict};

QString kind_text(const history::Entry& entry)
{
    // The ok flag changes the label only for uploads and downloads; a search or a pick has no
    // failure label.
    switch (entry.kind) {
    case history::Kind::search:
        return QStringLiteral("查询");
    case history::Kind::pick:
        return QStringLiteral("克隆");
    case history::Kind::upload:
        return entry.ok ? QStringLiteral("上传") : QStringLiteral("上传失败");
    case history::Kind::download:
        return entry.ok ? QStringLiteral("下载") : QStringLiteral("下载失败");
    }
    // Reached only for a kind value outside the enum, which then shows as an empty cell.
    return {};
}

QString title_text(const history::Entry& entry)
{
    switch (entry.kind) {
    case history::Kind::search:
        // A search for title X by singer Y shows as "X — Y"; with no singer, just X.
        return entry.singer.isEmpty() ? entry.title : entry.title + QStringLiteral(" — ") + entry.singer;
    case history::Kind::pick:
        // A pick with no title gets a placeholder, followed by the looked-up number in brackets.
        return (entry.title.isEmpty() ? QStringLiteral("（无标题）") : entry.title) + QStringLiteral("（QQ ") +
               entry.number + QStringLiteral("）");
    case history::Kind::upload:
    case history::Kind::download:
        return entry.title;
    }
    return {};
}

QString time_text(std::int64_t time)
{
    // The time is kept as milliseconds since the epoch and shown in local time.
    return QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Everything the entry holds, for its tooltip.
QString details(const history::Entry& entry)
{
    // The first line and the final time line are always present; each line between appears only
    // when its field is set, and a size counts as set from zero up, so a negative size is left
    // out.
    QStringList lines{kind_text(entry) + QStringLiteral("：") + title_text(entry)};
    if (!entry.link.isEmpty()) {
        lines << QStringLiteral("链接：") + entry.link;
    }
    if (!entry.path.isEmpty()) {
        lines << QStringLiteral("文件：") + entry.path;
    }
    if (entry.size >= 0) {
        lines << QStringLiteral("大小：%1 字节").arg(entry.size);
    }
    if (!entry.sha256.isEmpty()) {
        lines << QStringLiteral("SHA-256：") + entry.sha256;
    }
    if (!entry.key.isEmpty()) {
        lines << QStringLiteral("存储键：") + entry.key;
    }
    if (!entry.outcome.isEmpty()) {
        lines << QStringLiteral("原因：") + entry.outcome;
    }
    if (!entry.verdict.isEmpty()) {
        lines << QStringLiteral("检查：") + entry.verdict;
    }
    lines << QStringLiteral("时间：") + time_text(entry.time);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

HistoryModel::HistoryModel(HistoryLog& log, QObject* parent) : QAbstractTableModel(parent), m_log(log) {}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, so a valid parent gets zero rows and zero
    // columns.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    // Guards against an index that is out of date after a reload shrank the rows.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const history::Entry& e = entry(index.row());
    if (role == Qt::ToolTipRole) {
        return details(e);
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return {};
    }
    switch (index.column()) {
    case kind_column:
        return kind_text(e);
    case title_column:
        return title_text(e);
    case link_column:
        return e.link;
    case time_column:
        return time_text(e.time);
    case verdict_column:
        // One column serves both outcomes: the check result for a successful entry, the reason for
        // a failed one.
        return e.ok ? e.verdict : e.outcome;
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    static const QString names[] = {QStringLiteral("类型"), QStringLiteral("标题"), QStringLiteral("链接"),
                                    QStringLiteral("时间"), QStringLiteral("检查结果")};
    return section >= 0 && section < column_count ? names[section] : QVariant();
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const
{
    // m_more stays set only while the last page came back full, and the view keeps calling
    // fetchMore while it is set.
    return !parent.isValid() && m_more;
}

void HistoryModel::fetchMore(const QModelIndex& parent)
{
    history::Store* store = m_log.store();
    if (parent.isValid() || !m_more || store == nullptr) {
        return;
    }
    // The next page starts at the count of rows already held, so with the query unchanged, pages
    // follow on without overlap; after two full pages, the offset is twice page_size.
    std::vector<history::Entry> page = store->entries(m_query, static_cast<std::int64_t>(m_rows.size()), page_size);
    // A page shorter than page_size marks the end; a last page that is exactly full costs one more
    // fetch that comes back empty.
    m_more = page.size() == static_cast<std::size_t>(page_size);
    if (page.empty()) {
        return;
    }
    const int first = rowCount();
    // The insert notice covers just the new rows, from the old count up to the old count plus the
    // page length minus one.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    std::move(page.begin(), page.end(), std::back_inserter(m_rows));
    endInsertRows();
}

void HistoryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= column_count) {
        return;
    }
    // Sorting goes back to the store for a fresh first page instead of reordering the loaded rows,
    // since only part of the history may be loaded.
    m_query.sort = sort_columns[column];
    m_query.ascending = order == Qt::AscendingOrder;
    reload();
}

void HistoryModel::set_filter(const QString& filter)
{
    // Trimmed, so surrounding blanks do not narrow the match; each keystroke in the filter box
    // reloads from the first page.
    m_query.filter = filter.trimmed();
    reload();
}

void HistoryModel::reload()
{
    // A reset instead of row notices, since the whole row set is replaced; the view drops its
    // selection with it.
    beginResetModel();
    history::Store* store = m_log.store();
    // With no store attached, the table is empty and m_more is false, so nothing more is fetched.
    m_rows = store != nullptr ? store->entries(m_query, 0, page_size) : std::vector<history::Entry>();
    m_more = m_rows.size() == static_cast<std::size_t>(page_size);
    endResetModel();
}

HistoryWindow::HistoryWindow(HistoryLog& log, desktop::MediaPlayer& player, QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log), m_player(player)
{
    setObjectName(QStringLiteral("历史记录"));
    setWindowTitle(QStringLiteral("历史记录"));
    resize(760, 460);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("历史筛选"));
    m_filter->setPlaceholderText(QStringLiteral("筛选：歌名、歌手、QQ号或链接"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(QStringLiteral("筛选历史记录"));
    auto* filter_label = new QLabel(QStringLiteral("筛选(&F)："), this);
    filter_label->setBuddy(m_filter);

    m_model = new HistoryModel(log, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("历史表格"));
    m_table->setAccessibleName(QStringLiteral("历史记录表格"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of moving from cell to cell, so the buttons stay reachable by
    // keyboard.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(kind_column, 64);
    m_table->setColumnWidth(title_column, 180);
    m_table->setColumnWidth(link_column, 240);
    m_table->setColumnWidth(time_column, 140);
    // Set before sorting is enabled, which sorts by the current indicator, so the first load
    // orders by time, descending.
    m_table->horizontalHeader()->setSortIndicator(time_column, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);

    auto* copy = new QPushButton(QStringLiteral("复制链接(&C)"), this);
    copy->setObjectName(QStringLiteral("历史复制"));
    m_preview = new QPushButton(QStringLiteral("试听(&P)"), this);
    m_preview->setObjectName(QStringLiteral("历史试听"));
    auto* remove = new QPushButton(QStringLiteral("删除(&D)"), this);
    remove->setObjectName(QStringLiteral("历史删除"));
    auto* clear = new QPushButton(QStringLiteral("清空(&L)"), this);
    clear->setObjectName(QStringLiteral("历史清空"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("历史提示"));
    m_status->setAccessibleName(QStringLiteral("历史记录提示"));

    auto* filter_row = new QHBoxLayout;
    filter_row->addWidget(filter_label);
    filter_row->addWidget(m_filter);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {copy, m_preview, remove, clear}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addWidget(m_status, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter_row);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    setTabOrder(m_filter, m_table);

    connect(m_filter, &QLineEdit::textChanged, m_model, &HistoryModel::set_filter);
    // Down from the filter goes into the table.
    connect(m_filter, &QLineEdit::returnPressed, this, [this] { m_table->setFocus(); });
    connect(m_table, &QTableView::doubleClicked, this, [this] { copy_selected(); });
    // Activating a row, for example with Enter, copies just as a double-click does.
    connect(m_table, &QTableView::activated, this, [this] { copy_selected(); });
    connect(copy, &QPushButton::clicked, this, [this] { copy_selected(); });
    connect(m_preview, &QPushButton::clicked, this, [this] { preview_selected(); });
    connect(remove, &QPushButton::clicked, this, [this] { remove_selected(); });
    connect(clear, &QPushButton::clicked, this, [this] { clear_all(); });
    // Ctrl+C and Delete in the table: the table would copy the current
    // cell's text itself, and take Delete as a key of its own.
    m_table->installEventFilter(this);
    // The platform's Find keys move to the filter with its text selected, so typing replaces it.
    auto* find_keys = new QShortcut(QKeySequence::Find, this);
    connect(find_keys, &QShortcut::activated, this, [this] {
        m_filter->setFocus();
        m_filter->selectAll();
    });
    // Whatever is recorded meanwhile shows at once while the window is open.
    connect(&log, &HistoryLog::changed, this, [this] {
        // A hidden window skips the reload; open() reloads anyway when the window is shown.
        if (isVisible()) {
            m_model->reload();
        }
    });
}

void HistoryWindow::open()
{
    m_model->reload();
    // Without a store, the status line says so; otherwise any earlier message is cleared.
    m_status->setText(m_log.store() != nullptr ? QString() : QStringLiteral("本次运行没有历史记录"));
    show();
    raise();
    activateWindow();
    m_filter->setFocus();
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Both events are taken: on ShortcutOverride only accepted, so no shortcut claims the keys,
    // and on KeyPress acted on, so each press runs its action once.
    if (watched == m_table && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool copy = key->matches(QKeySequence::Copy);
        if (copy || key->matches(QKeySequence::Delete)) {
            if (event->type() == QEvent::KeyPress) {
                copy ? copy_selected() : remove_selected();
            }
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::vector<int> HistoryWindow::selected_rows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // Falls back to the current row when nothing is selected; the sort puts the topmost row first.
    if (rows.empty() && m_table->currentIndex().isValid()) {
        rows.push_back(m_table->currentIndex().row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void HistoryWindow::copy_selected()
{
    // Entries without a link are skipped; the rest go to the clipboard as GBK text, one per line.
    QStringList links;
    for (const int row : selected_rows()) {
        if (!m_model->entry(row).link.isEmpty()) {
            links << m_model->entry(row).link;
        }
    }
    if (links.isEmpty()) {
        m_status->setText(QStringLiteral("所选记录没有链接"));
        return;
    }
    desktop::set_clipboard_text(codepage::text_from_qstring(links.join(QLatin1Char('\n'))));
    m_status->setText(links.size() == 1 ? QStringLiteral("链接已复制")
                                        : QStringLiteral("已复制 %1 个链接").arg(links.size()));
}

void HistoryWindow::preview_selected()
{
    const std::vector<int> rows = selected_rows();
    if (rows.empty() || m_model->entry(rows.front()).link.isEmpty()) {
        m_status->setText(QStringLiteral("请先选择一条有链接的记录"));
        return;
    }
    // Only the topmost selected row is previewed, and the status changes only when both opening
    // and playing succeed.
    if (m_player.open(codepage::text_from_qstring(m_model->entry(rows.front()).link)) && m_player.play(-1)) {
        m_status->setText(QStringLiteral("正在试听：") + title_text(m_model->entry(rows.front())));
    }
}

void HistoryWindow::remove_selected()
{
    std::vector<std::int64_t> ids;
    for (const int row : selected_rows()) {
        ids.push_back(m_model->entry(row).id);
    }
    history::Store* store = m_log.store();
    if (ids.empty() || store == nullptr) {
        return;
    }
    // The topmost selected row is taken before the store changes, so the selection can land on the
    // row that moves into its place.
    const int first = selected_rows().front();
    if (store->remove(ids)) {
        m_status->setText(QStringLiteral("已删除 %1 条记录").arg(ids.size()));
    }
    // Called whether or not the removal succeeded.
    m_log.notify_changed();
    // The selection goes to the first removed position, or to the last row when that position is
    // gone: removing rows 3 and 4 of five leaves three, and min(3, 2) selects row 2.
    if (m_model->rowCount() > 0) {
        m_table->selectRow(std::min(first, m_model->rowCount() - 1));
    }
}

void HistoryWindow::clear_all()
{
    history::Store* store = m_log.store();
    if (store == nullptr) {
        return;
    }
    // Asks first; any answer but Yes leaves the history untouched.
    if (desktop::message_box(codepage::text_from_qstring(QStringLiteral("清空全部历史记录？清空后无法恢复。")),
                             codepage::text_from_qstring(QStringLiteral("历史记录")),
                             desktop::MessageButtons::yes_no) != desktop::result_yes) {
        return;
    }
    if (store->clear()) {
        m_status->setText(QStringLiteral("历史记录已清空"));
    }
    // Called whether or not clearing succeeded.
    m_log.notify_changed();
}

} // namespace sonivane::ui
