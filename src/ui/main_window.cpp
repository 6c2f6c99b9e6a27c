/*
 * Builds the single fixed-size window and serves its background picture. The constructor creates
 * every control at a fixed pixel position under its form name, hides the ones that only appear
 * later, gives them spoken names and a tab order, and stores them all in the WindowControls
 * member. The background is decoded either ahead of time by start_loading_background on a thread
 * of its own or by the first paint, through one static future that take_background consumes;
 * paintEvent then keeps a copy already scaled to the window. Drops, presses on the bare background
 * and the first show come out as signals, and every close request first goes through the optional
 * guard.
 */
#include "ui/main_window.h"

#include "desktop/browser_view.h"
#include "desktop/media_player.h"
#include "ui/controls/window_texts.h"

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <future>

// The pictures are compiled into this static library; nothing else refers
// to them, so they are registered by hand.
static void register_resources()
{
    Q_INIT_RESOURCE(sonivane);
}

namespace sonivane::ui {

namespace {

QImage decode_background()
{
    // Registration runs on every decode, so whichever path decodes first, the worker thread or a
    // paint, has the resources registered before the path is looked up.
    register_resources();
    return QImage(QStringLiteral(":/sonivane/background.jpg"));
}

std::future<QImage>& background_on_its_way()
{
    // A function-local static shared by start_loading_background and take_background; it is
    // invalid until a load is started and becomes invalid again once get() has taken the picture.
    static std::future<QImage> pending;
    return pending;
}

QImage take_background()
{
    std::future<QImage>& pending = background_on_its_way();
    // A future can be read only once, so the first take gets the worker's picture (waiting if it
    // is still decoding), and any later take, say after the ratio changes, decodes again on the
    // calling thread.
    return pending.valid() ? pending.get() : decode_background();
}

// Sets the object name and geometry and hands back the same pointer with its own type, so a
// control can be made and placed in one expression.
template <typename Control>
Control* place(Control* control, const char* form_name, int left, int top, int width, int height)
{
    control->setObjectName(QString::fromUtf8(form_name));
    control->setGeometry(left, top, width, height);
    return control;
}

QGroupBox* panel(QWidget* window, const char* form_name, int left, int top)
{
    // All three panels share the width 776 and height 40; only their corner differs.
    auto* box = place(new QGroupBox(window), form_name, left, top, 776, 40);
    return box;
}

QLabel* label(QWidget* parent, const char* form_name, int left, int top, int width, int height)
{
    return place(new QLabel(parent), form_name, left, top, width, height);
}

QPushButton* button(QWidget* parent, const char* form_name, int left, int top, int width, int height,
                    const texts::WindowText& caption)
{
    return place(new QPushButton(caption.shown(), parent), form_name, left, top, width, height);
}

EditBox* edit_box(QWidget* parent, const char* form_name, int left, int top, int width, int height,
                  const QString& text = QString())
{
    return place(new EditBox(text, parent), form_name, left, top, width, height);
}

} // namespace

// Without the maximize hint the title bar has a system menu, minimize and close but no maximize
// button.
MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(texts::window_title.shown());
    setWindowIcon(QIcon(QStringLiteral(":/sonivane/sonivane.png")));
    move(outer_left, outer_top);
    // For now the outer size is used as the inner size; showEvent takes the frame off once the
    // frame is known.
    setFixedSize(outer_width, outer_height);

    WindowControls& c = m_controls;
    c.window = this;
    // Without this the drag and drop handlers below never receive events.
    setAcceptDrops(true);
    // In the order the window holds them.
    c.about_button = button(this, "按钮9", 694, 2, 40, 28, texts::about_caption);
    c.upload_panel_button = button(this, "按钮5", 440, 1, 160, 28, texts::upload_panel_caption);
    c.search_panel_button = button(this, "按钮3", 80, 1, 160, 28, texts::search_panel_caption);
    c.list_panel_button = button(this, "按钮2", 260, 1, 160, 28, texts::list_panel_caption);
    c.media_player = new desktop::MediaPlayer(this);
    c.media_player->setObjectName(QStringLiteral("媒体播放1"));
    // The browser view sits under the panel row and starts hidden.
    c.browser_view = place(new desktop::BrowserView(this), "超文本浏览框1", -1, 72, 776, 552);
    c.browser_view->setFocusPolicy(Qt::StrongFocus);
    c.browser_view->hide();
    // Lines of their own under the panels: the verdict on a panel's link (one
    // shows, the current panel's) and why the player cannot be heard.
    for (auto [line, name] :
         {std::pair{&c.search.verdict_line, "查询链接检查"}, std::pair{&c.list.verdict_line, "克隆链接检查"},
          std::pair{&c.upload.verdict_line, "上传链接检查"}}) {
        *line = label(this, name, 2, 74, 338, 20);
        (*line)->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 220);"));
        (*line)->hide();
    }
    c.upload.earlier_line = label(this, "上传重复提示", 2, 96, 500, 20);
    c.upload.earlier_line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 220);"));
    c.upload.earlier_line->hide();
    c.player_problem_label = label(this, "播放提示", 344, 74, 400, 20);
    c.history_button = button(this, "历史按钮", 606, 1, 84, 28, texts::history_caption);
    c.history_button->setToolTip(QStringLiteral("历史记录 (Ctrl+H)"));
    c.history_notice = label(this, "历史记录提示", 2, 576, 600, 20);
    c.history_notice->setStyleSheet(QStringLiteral("color: #a00000; background: rgba(255, 255, 255, 220);"));
    c.history_notice->hide();
    c.player_problem_label->setStyleSheet(QStringLiteral("color: #a00000; background: rgba(255, 255, 255, 220);"));
    c.player_problem_label->hide();

    SearchPanel& search = c.search;
    search.box = panel(this, "分组框1", 0, 30);
    search.preview_button = button(search.box, "按钮10", 712, 9, 32, 32, texts::listen_caption);
    search.preview_button->hide();
    search.status_label = label(search.box, "标签1", 592, 16, 112, 16);
    search.status_label->setStyleSheet(QStringLiteral("color: red;"));
    search.unseen_label = label(search.box, "透明标签4", 103, 160, 224, 16);
    search.unseen_label->setAttribute(Qt::WA_TranslucentBackground);
    search.result_box = edit_box(search.box, "编辑框3", 312, 10, 280, 24);
    search.result_box->hide();
    search.search_button = button(search.box, "按钮1", 208, 9, 104, 24, texts::search_caption);
    search.search_button->hide();
    // The search button starts both hidden and disabled.
    search.search_button->setEnabled(false);
    search.singer_box = edit_box(search.box, "编辑框5", 104, 9, 104, 24, texts::singer_initial_text.shown());
    search.song_name_box = edit_box(search.box, "编辑框4", 0, 8, 104, 24, texts::song_name_initial_text.shown());

    ListPanel& list = c.list;
    list.box = panel(this, "分组框2", 1, 29);
    list.box->hide();
    list.pause_button = button(list.box, "按钮11", 712, 8, 32, 32, texts::pause_caption);
    list.pause_button->hide();
    list.clone_button = button(list.box, "按钮7", 199, 9, 70, 26, texts::clone_caption);
    list.clone_button->hide();
    list.download_button = button(list.box, "按钮8", 270, 9, 70, 26, texts::download_caption);
    list.download_button->hide();
    list.lookup_button = button(list.box, "按钮4", 130, 9, 70, 26, texts::search_caption);
    list.qq_box = edit_box(list.box, "编辑框6", 1, 7, 128, 26, texts::qq_placeholder.shown());
    list.picked_link_label = label(list.box, "标签3", 344, 17, 360, 16);

    UploadPanel& upload = c.upload;
    upload.box = panel(this, "分组框3", 0, 30);
    upload.box->hide();
    upload.upload_preview_button = button(upload.box, "按钮6", 652, 8, 60, 29, texts::listen_caption);
    upload.upload_preview_button->hide();
    upload.upload_status_label = label(upload.box, "标签2", 498, 16, 144, 16);
    upload.link_box = edit_box(upload.box, "编辑框7", 99, 8, 397, 24);
    upload.link_box->hide();
    upload.upload_button = button(upload.box, "超级按钮1", 2, 11, 96, 24, texts::upload_caption);
    // The upload's progress and its 取消, in the hidden link box's place.
    upload.progress_bar = place(new QProgressBar(upload.box), "上传进度", 99, 8, 337, 24);
    // The bar shows its percentage as text.
    upload.progress_bar->setTextVisible(true);
    upload.progress_bar->hide();
    upload.cancel_button = button(upload.box, "上传取消", 440, 8, 56, 24, texts::cancel_caption);
    upload.cancel_button->hide();

    // What a screen reader says of each control: its name (a button's is its
    // caption) and what it does.
    setAccessibleName(texts::window_title.shown());
    // Each control with the name and description a screen reader gives it; an empty name keeps the
    // name the control already has.
    const struct {
        QWidget* control;
        QString name;
        QString description;
    } spoken[] = {
        {search.box, QStringLiteral("歌曲查询"), QString()},
        {search.song_name_box, QStringLiteral("歌名"), QStringLiteral("要查询的歌曲名称")},
        {search.singer_box, QStringLiteral("歌手"), QStringLiteral("要查询的歌手")},
        {search.search_button, QString(), QStringLiteral("按歌名和歌手查询歌曲的直链")},
        {search.result_box, QStringLiteral("歌曲地址"), QStringLiteral("双击或按 Ctrl+C 复制")},
        {search.preview_button, QString(), QStringLiteral("试听查到的歌曲")},
        {list.box, QStringLiteral("克隆下载"), QString()},
        {list.qq_box, QStringLiteral("QQ号"), QStringLiteral("要克隆背景音乐的QQ号")},
        {list.lookup_button, QString(), QStringLiteral("打开这个QQ号的背景音乐列表")},
        {list.clone_button, QString(), QStringLiteral("复制选中歌曲的链接")},
        {list.download_button, QString(), QStringLiteral("把选中的歌曲保存到电脑")},
        {list.pause_button, QString(), QStringLiteral("暂停或继续播放")},
        {list.picked_link_label, QStringLiteral("选中歌曲的链接"), QStringLiteral("按 Ctrl+C 复制")},
        {c.browser_view, QStringLiteral("背景音乐列表"), QStringLiteral("点击或按回车选择一首歌")},
        {upload.box, QStringLiteral("歌曲上传"), QString()},
        {upload.upload_button, QString(), QStringLiteral("选择一个 10M 以下的 MP3 上传")},
        {upload.link_box, QStringLiteral("上传后的链接"), QStringLiteral("双击或按 Ctrl+C 复制")},
        {upload.upload_preview_button, QString(), QStringLiteral("试听上传的歌曲")},
        {upload.progress_bar, QStringLiteral("上传进度"), QString()},
        {upload.cancel_button, QString(), QStringLiteral("停止上传")},
        {c.search_panel_button, QString(), QStringLiteral("显示歌曲查询")},
        {c.list_panel_button, QString(), QStringLiteral("显示克隆下载")},
        {c.upload_panel_button, QString(), QStringLiteral("显示歌曲上传")},
        {c.history_button, QString(), QStringLiteral("打开历史记录（Ctrl+H）")},
        {c.about_button, QString(), QStringLiteral("关于本程序")},
    };
    for (const auto& [control, name, description] : spoken) {
        if (!name.isEmpty()) {
            control->setAccessibleName(name);
        }
        // The description is always set, so an empty one clears any earlier description.
        control->setAccessibleDescription(description);
    }
    // The picked link takes the focus, so that Ctrl+C can copy it.
    list.picked_link_label->setFocusPolicy(Qt::StrongFocus);

    // Tab walks what the user sees: the shown panel's controls top to
    // bottom and left to right (the hidden ones are passed over), the list
    // page under them, then the panel buttons and 关于.
    const QList<QWidget*> tab_order{search.song_name_box,  search.singer_box,
                                    search.search_button,  search.result_box,
                                    search.preview_button, list.qq_box,
                                    list.lookup_button,    list.clone_button,
                                    list.download_button,  list.picked_link_label,
                                    list.pause_button,     c.browser_view,
                                    upload.upload_button,  upload.link_box,
                                    upload.cancel_button,  upload.upload_preview_button,
                                    c.search_panel_button, c.list_panel_button,
                                    c.upload_panel_button, c.history_button,
                                    c.about_button};
    // Each call links one control to the next, so the 21 controls listed give 20 links, in the
    // order listed.
    for (qsizetype i = 1; i < tab_order.size(); ++i) {
        setTabOrder(tab_order[i - 1], tab_order[i]);
    }
}

MainWindow::~MainWindow()
{
    // Closing takes the focus from the boxes; no handler may run on a window
    // that is being torn down.
    for (EditBox* box : findChildren<EditBox*>()) {
        // Cuts every connection from a box to this window, so a focus-out signal sent during
        // destruction reaches no handler of this window.
        box->disconnect(this);
    }
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    // The picture is scaled to the window once, as a scaled paint would draw
    // it, and the decoded original let go: a paint then only copies pixels.
    const qreal ratio = devicePixelRatioF();
    // Rescales only when nothing is cached, the window's logical size has changed, or the window
    // now paints at another pixel ratio, as after moving to another screen.
    if (m_background.isNull() || m_background.deviceIndependentSize() != QSizeF(size()) ||
        m_background.devicePixelRatio() != ratio) {
        const QImage picture = take_background();
        // For a 700x600 window at ratio 1.5 the buffer is 1050x900 pixels, and its
        // device-independent size is 700x600 again, matching the check above.
        QImage scaled(size() * ratio, QImage::Format_RGB32);
        scaled.setDevicePixelRatio(ratio);
        QPainter scaler(&scaled);
        scaler.setRenderHint(QPainter::SmoothPixmapTransform);
        // Because the buffer carries the ratio, drawing into rect() in logical units fills all of
        // its device pixels.
        scaler.drawImage(rect(), picture);
        scaler.end();
        m_background = std::move(scaled);
    }
    QPainter painter(this);
    // The source rectangle is in the buffer's pixels: an update rectangle at (10, 20) of 100x50 at
    // ratio 2 reads from (20, 40), 200x100.
    painter.drawImage(event->rect(), m_background,
                      QRectF(event->rect().topLeft() * ratio, event->rect().size() * ratio));
}

// Anything that carries addresses may be dropped; what it is, the upload
// panel judges.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that carries no addresses is left unaccepted, so it cannot be dropped on the window.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    // Accepted again on every move; without this the cursor may show that no drop is possible.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Only addresses are passed on; the signal carries them all, unfiltered.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        Q_EMIT dropped(event->mimeData()->urls());
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    // Only a press on the window's own background counts.
    if (event->button() == Qt::LeftButton && childAt(event->position().toPoint()) == nullptr) {
        Q_EMIT background_pressed();
    }
    // The base handler runs for every press, counted or not.
    QWidget::mousePressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Without a guard every close goes ahead; a guard that returns false cancels this request
    // only.
    if (m_close_guard && !m_close_guard(m_may_ask)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::close_without_asking()
{
    // The flag is never set back, so this and every later close request hand false to the guard.
    m_may_ask = false;
    close();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The outer size includes the frame, which is known once the window is
    // on the screen.
    if (!m_outer_size_fitted) {
        // Set first, so showing the window again after hiding it skips this block.
        m_outer_size_fitted = true;
        // With the window at 753x630 and its frame at 769x660, the frame is 16x30 and the inner
        // size becomes 737x600, giving 753x630 outside.
        const QSize frame = frameGeometry().size() - geometry().size();
        setFixedSize(outer_width - frame.width(), outer_height - frame.height());
        // Typing goes into the song-name box from the start.
        m_controls.search.song_name_box->setFocus(Qt::OtherFocusReason);
        Q_EMIT first_shown();
    }
}

// Starts a load only when none is pending; once a paint has taken the picture the future is
// invalid, so a later call starts a fresh decode.
void start_loading_background()
{
    std::future<QImage>& pending = background_on_its_way();
    if (!pending.valid()) {
        // std::launch::async makes the decode run on its own thread instead of being deferred to
        // the first get().
        pending = std::async(std::launch::async, &decode_background);
    }
}

} // namespace sonivane::ui
