#include "ui/handlers.h"

#include "desktop/browser_view.h"
#include "desktop/media_player.h"
#include "ui/controls/window_texts.h"
#include "ui/history_window.h"
#include "ui/panel_switch.h"
#include "ui/panels/history_log.h"
#include "ui/panels/link_verdict.h"
#include "ui/panels/list_panel.h"
#include "ui/panels/player_controls.h"
#include "ui/panels/search_panel.h"
#include "ui/panels/song_download.h"
#include "ui/panels/upload_panel.h"
#include "ui/window_handlers.h"

#include <QCompleter>
#include <QShortcut>
#include <QStringListModel>
#include <QTimer>

namespace sonivane::ui {

namespace {

// Every connection has the window as its context, so none outlives it.
void connect_window(MainWindow& window, WindowControls& c)
{
    QObject::connect(c.search_panel_button, &QPushButton::clicked, &window, [&c] { show_panel(c, Panel::search); });
    QObject::connect(c.list_panel_button, &QPushButton::clicked, &window, [&c] { show_panel(c, Panel::list); });
    QObject::connect(c.upload_panel_button, &QPushButton::clicked, &window, [&c] { show_panel(c, Panel::upload); });
    QObject::connect(c.about_button, &QPushButton::clicked, &window, &show_about_box);
    QObject::connect(&window, &MainWindow::background_pressed, &window, [&c] { restore_placeholders(c); });

    // A press in an input box empties it; losing the focus empty puts its
    // placeholder back.
    const struct {
        EditBox* box;
        const texts::WindowText* placeholder;
        const texts::WindowText* initial; // the hint the box starts with
    } inputs[] = {{c.search.song_name_box, &texts::song_name_placeholder, &texts::song_name_initial_text},
                  {c.search.singer_box, &texts::singer_placeholder, &texts::singer_initial_text},
                  {c.list.qq_box, &texts::qq_placeholder, &texts::qq_placeholder}};
    for (const auto& [box, placeholder, initial] : inputs) {
        QObject::connect(box, &EditBox::left_pressed, &window, [box = box] { set_text(*box, Text()); });
        // Arriving by keyboard clears the hint word as the press does; text
        // the user typed stays.
        QObject::connect(box, &EditBox::keyboard_focused, &window,
                         [box = box, placeholder = placeholder, initial = initial] {
                             clear_hint(*box, {*placeholder, *initial});
                         });
        QObject::connect(box, &EditBox::focus_lost, &window,
                         [box = box, placeholder = placeholder] { restore_placeholder(*box, *placeholder); });
    }
    QObject::connect(c.search.song_name_box, &QLineEdit::textChanged, &window,
                     [&c] { on_song_name_changed(c.search); });
    // At start the focus is in the song-name box, as if it had come by keyboard.
    QObject::connect(&window, &MainWindow::first_shown, &window,
                     [&c] { clear_hint(*c.search.song_name_box, {texts::song_name_initial_text}); });
    QObject::connect(c.search.singer_box, &QLineEdit::textChanged, &window, [&c] { on_singer_changed(c.search); });
}

void connect_player(MainWindow& window, WindowControls& c)
{
    QObject::connect(c.search.preview_button, &QPushButton::clicked, &window,
                     [&c] { toggle_preview(*c.media_player, *c.search.preview_button, *c.search.result_box); });
    QObject::connect(c.upload.upload_preview_button, &QPushButton::clicked, &window,
                     [&c] { toggle_preview(*c.media_player, *c.upload.upload_preview_button, *c.upload.link_box); });
    QObject::connect(c.list.pause_button, &QPushButton::clicked, &window,
                     [&c] { toggle_pause(*c.media_player, *c.list.pause_button); });
    QObject::connect(c.media_player, &desktop::MediaPlayer::problem_changed, &window,
                     [&c](const QString& problem) { show_player_problem(*c.player_problem_label, problem); });
}

void connect_search(MainWindow& window, WindowControls& c, HistoryLog& history)
{
    auto* verdict = new LinkVerdictLine(*c.search.verdict_line, *c.search.box, *c.search.result_box);
    QObject::connect(c.search.search_button, &QPushButton::clicked, &window,
                     [&c, verdict, &history] { on_search_clicked(c.search, *c.browser_view, *verdict, history); });
    QObject::connect(c.search.result_box, &QLineEdit::textChanged, &window,
                     [&c] { on_result_changed(c.search, [&c] { show_panel(c, Panel::upload); }); });
    // Ctrl+C in the box does what the double-click does.
    c.search.result_box->set_copy_reported(true);
    for (const auto signal : {&EditBox::double_clicked, &EditBox::copy_requested}) {
        QObject::connect(c.search.result_box, signal, &window, [&c] { on_result_double_clicked(c.search); });
    }
    // Enter in either box does what a click on 查询 does, when it can be clicked.
    for (EditBox* box : {c.search.song_name_box, c.search.singer_box}) {
        QObject::connect(box, &QLineEdit::returnPressed, &window, [&c] {
            if (!c.search.search_button->isHidden() && c.search.search_button->isEnabled()) {
                c.search.search_button->click();
            }
        });
    }
}

void connect_list(MainWindow& window, WindowControls& c, SongDownloads& downloads, HistoryLog& history)
{
    auto* verdict = new LinkVerdictLine(*c.list.verdict_line, *c.list.box, *c.list.picked_link_label);
    QObject::connect(c.list.lookup_button, &QPushButton::clicked, &window, [&c, &history] {
        on_lookup_clicked(c.list, *c.browser_view, c.window->frameGeometry().width(), history);
    });
    QObject::connect(c.list.qq_box, &QLineEdit::returnPressed, &window, [&c] { c.list.lookup_button->click(); });
    QObject::connect(c.browser_view, &desktop::BrowserView::new_window_requested, &window, [&c, verdict, &history] {
        on_new_window(c.list, *c.browser_view, *c.media_player, *verdict, history);
    });
    // The numbers looked up before are offered as the QQ box is typed in.
    auto* numbers = new QStringListModel(&window);
    auto* completer = new QCompleter(numbers, c.list.qq_box);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    c.list.qq_box->setCompleter(completer);
    QObject::connect(&history, &HistoryLog::numbers_changed, numbers,
                     [numbers, &history] { numbers->setStringList(history.numbers()); });
    downloads.set_history(&history);
    QObject::connect(c.list.clone_button, &QPushButton::clicked, &window, [&c] { on_clone_clicked(c.list); });
    // Ctrl+C on the picked link does what 克隆至空间 does.
    auto* copy_keys = new QShortcut(QKeySequence::Copy, c.list.picked_link_label, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(copy_keys, &QShortcut::activated, &window, [&c] { on_clone_clicked(c.list); });
    QObject::connect(c.list.download_button, &QPushButton::clicked, &window,
                     [&c, &downloads] { on_download_clicked(c.list, downloads); });
}

void connect_upload(MainWindow& window, WindowControls& c, upload::PortalSignIn* sign_in, HistoryLog& history)
{
    auto* verdict = new LinkVerdictLine(*c.upload.verdict_line, *c.upload.box, *c.upload.link_box);
    QObject::connect(c.upload.upload_button, &QPushButton::clicked, &window,
                     [&c, sign_in, verdict, &history] { on_upload_clicked(c.upload, sign_in, *verdict, history); });
    // A drop uploads from the upload panel, which shows first.
    QObject::connect(&window, &MainWindow::dropped, &window, [&c, sign_in, verdict, &history](const QList<QUrl>& urls) {
        if (c.upload.box->isHidden()) {
            show_panel(c, Panel::upload);
        }
        on_dropped(c.upload, urls, sign_in, *verdict, history);
    });
    c.upload.link_box->set_copy_reported(true);
    for (const auto signal : {&EditBox::double_clicked, &EditBox::copy_requested}) {
        QObject::connect(c.upload.link_box, signal, &window, [&c] { on_link_double_clicked(c.upload); });
    }
}

// The history window opens from its button and with Ctrl+H; what the user
// must hear about the history shows once at the window's foot, until the
// history window is opened.
void connect_history(MainWindow& window, WindowControls& c, HistoryLog& history)
{
    auto* history_window = new HistoryWindow(history, *c.media_player, &window);
    const auto open = [&c, history_window] {
        c.history_notice->hide();
        history_window->open();
    };
    QObject::connect(c.history_button, &QPushButton::clicked, &window, open);
    auto* keys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), &window);
    QObject::connect(keys, &QShortcut::activated, &window, open);
    QObject::connect(&history, &HistoryLog::problem, &window, [&c](const QString& text) {
        c.history_notice->setText(text);
        c.history_notice->show();
    });
}

// A close with transfers running asks first; once they were cancelled, the
// window closes as soon as they have ended.
void connect_closing(MainWindow& window, WindowControls& c, SongDownloads& downloads)
{
    window.set_close_guard([&window, &c, &downloads, cancelling = false](bool may_ask) mutable {
        if (may_close(c, downloads, may_ask, cancelling)) {
            return true;
        }
        if (cancelling) {
            QTimer::singleShot(10, &window, [&window] { window.close(); });
        }
        return false;
    });
}

} // namespace

std::unique_ptr<MainWindow> create_main_window(upload::PortalSignIn* sign_in)
{
    auto window = std::make_unique<MainWindow>();
    WindowControls& controls = window->controls();
    connect_window(*window, controls);
    connect_player(*window, controls);
    auto* history = new HistoryLog(window.get());
    connect_search(*window, controls, *history);
    connect_upload(*window, controls, sign_in, *history);
    // Running downloads end with the window: cancelled, partial files removed.
    auto* downloads = new SongDownloads(window.get());
    connect_list(*window, controls, *downloads, *history);
    connect_history(*window, controls, *history);
    connect_closing(*window, controls, *downloads);
    return window;
}

HistoryLog& history_of(MainWindow& window)
{
    return *window.findChild<HistoryLog*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace sonivane::ui
