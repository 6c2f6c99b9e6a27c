#pragma once

#include "history/history_store.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace sonivane::desktop {
class MediaPlayer;
} // namespace sonivane::desktop

namespace sonivane::ui {

class HistoryLog;

// The history as a table (类型, 标题, 链接, 时间, 检查结果), read from the
// store a page at a time as the view scrolls, so that a long history opens
// as fast as a short one.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int page_size = 256;

    explicit HistoryModel(HistoryLog& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void set_filter(const QString& filter);
    // Reads the first page again.
    void reload();
    const history::Entry& entry(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }

private:
    HistoryLog& m_log;
    history::Query m_query;
    std::vector<history::Entry> m_rows;
    bool m_more = false;
};

// The 历史记录 window: a filter box that matches as you type, the table
// (sorted by any column), and 复制链接, 试听, 删除 and 清空. A double-click,
// Enter or Ctrl+C copies the selected links; Delete removes the selected
// rows; Ctrl+F goes to the filter; Esc closes.
class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    HistoryWindow(HistoryLog& log, desktop::MediaPlayer& player, QWidget* parent = nullptr);

    // Shows the window (raised, the filter box focused).
    void open();

    QLineEdit& filter_box() const { return *m_filter; }
    QTableView& table() const { return *m_table; }
    HistoryModel& model() const { return *m_model; }
    QLabel& status_line() const { return *m_status; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<int> selected_rows() const;
    void copy_selected();
    void preview_selected();
    void remove_selected();
    void clear_all();

    HistoryLog& m_log;
    desktop::MediaPlayer& m_player;
    HistoryModel* m_model = nullptr;
    QLineEdit* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_preview = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace sonivane::ui
