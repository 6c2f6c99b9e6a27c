/*
 * Drives the main window's search panel end to end against a StandIn HTTP server process that is
 * started once per run and whose addresses are put into the environment, so the app's searches and
 * link checks reach it. Each test gets a newly created, shown window after the server's request
 * log is cleared. Afterwards the window and the scripted message-box state are torn down. Tests
 * act through the panel's widgets with clicks, keys and double-clicks, then read back the widgets,
 * the message boxes recorded by desktop, the server's request log and search_state(). Faults and
 * replies set on the server steer each case.
 */
#include "desktop/browser_view.h"
#include "desktop/message_box.h"
#include "search/song_link_search.h"
#include "support/gbk.h"
#include "support/standin.h"
#include "support/window_input.h"
#include "ui/handlers.h"
#include "ui/panels/link_verdict.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtGui/qpa/qwindowsysteminterface.h>

using namespace sonivane;
using namespace sonivane::search;

// QtTest runs every private slot as a test and calls init before and cleanup after each one. A
// slot ending in _data supplies the rows for the slot of the same name without that suffix.
class SearchPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void found_link();
    void no_result_offers_the_upload_panel_data();
    void no_result_offers_the_upload_panel();
    void placeholder_stops_the_search_data();
    void placeholder_stops_the_search();
    void double_click_copies();
    void any_other_text_counts_as_found();
    void search_failure_is_told_apart_data();
    void search_failure_is_told_apart();
    void window_keeps_working_during_a_slow_search();
    void escape_stops_a_slow_search();
    void enter_searches_when_the_button_can_be_clicked_data();
    void enter_searches_when_the_button_can_be_clicked();
    void found_link_gets_a_verdict();
    void new_search_cancels_the_check_before();
    void keyboard_alone_searches_and_copies();

private:
    // Sets both boxes with setText, so no key events are involved;
    // keyboard_alone_searches_and_copies covers typing.
    void fill(const QString& name, const QString& singer)
    {
        m_window->controls().search.song_name_box->setText(name);
        m_window->controls().search.singer_box->setText(singer);
    }
    // A search reply whose one hit has the song id `id`: its link is the
    // MP3 server's base, the id and ".mp3".
    static QByteArray reply_with_id(const QByteArray& id)
    {
        return "searchCallback({code:0,data:{song:{curnum:1,curpage:1,totalnum:1, list:[ {id:" + id +
               ",songname:\"a\",singername:\"b\",albumname:\"c\",interval:200}]},keyword:\"ab\"}})";
    }
    QLabel& verdict_line() const { return *m_window->controls().search.verdict_line; }
    // Links are formed from the http address the server reported plus "/", so a found link
    // compares as mp3_base() + id + ".mp3".
    QString mp3_base() const { return QStringLiteral("http://") + m_standin.http_address() + QStringLiteral("/"); }

    // One server serves the whole test case, while the window is recreated per test so no widget
    // state crosses tests.
    test::StandIn m_standin;
    std::unique_ptr<ui::MainWindow> m_window;
};

void SearchPanelTest::initTestCase()
{
    QString error;
    // Without the server nothing else can pass, so start()'s error text is carried into the
    // report.
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void SearchPanelTest::init()
{
    // Clears the server's request log, so the request counts below start at zero. The test fails
    // if the server does not answer 200.
    QVERIFY(m_standin.reset());
    m_window = ui::create_main_window();
    m_window->show();
    // A window that is not yet exposed may not receive the mouse and key events the tests send.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void SearchPanelTest::cleanup()
{
    // The window goes first, then the message-box state, so no scripted answer or recorded message
    // from this test reaches the next.
    m_window.reset();
    desktop::reset_message_boxes();
}

void SearchPanelTest::found_link()
{
    // The browser view is shown before searching, so the check below proves that a found link
    // hides it.
    m_window->controls().browser_view->show();
    fill(QStringLiteral("晴天"), QStringLiteral("乐队"));
    // click() does nothing on a disabled QPushButton, so the search below depends on this.
    QVERIFY(m_window->controls().search.search_button->isEnabled());

    // click() returns only after the search has finished, so the result can be read at once; later
    // tests rely on the same.
    m_window->controls().search.search_button->click();

    QCOMPARE(m_window->controls().search.result_box->text(), mp3_base() + QStringLiteral("97773.mp3"));
    QCOMPARE(m_window->controls().search.status_label->text(), QStringLiteral("双击歌曲地址复制！"));
    QVERIFY(m_window->controls().search.result_box->isVisible());
    QVERIFY(m_window->controls().search.preview_button->isVisible());
    QVERIFY(m_window->controls().browser_view->isHidden());
    // Exactly one search request is sent; the link check goes to a different route, as
    // found_link_gets_a_verdict counts.
    QCOMPARE(m_standin.requests_to(QStringLiteral("search")), 1);
}

void SearchPanelTest::no_result_offers_the_upload_panel_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("upload_panel");
    // The int is the answer fed to the upload question; the bool says whether the upload panel
    // must be visible afterwards.
    QTest::newRow("yes switches") << desktop::result_yes << true;
    QTest::newRow("no stays") << desktop::result_no << false;
}

void SearchPanelTest::no_result_offers_the_upload_panel()
{
    QFETCH(int, answer);
    QFETCH(bool, upload_panel);
    // An empty reply body carries no id, so the search ends as no result rather than as a failure.
    QVERIFY(m_standin.set_search_reply(QByteArray()));
    fill(QStringLiteral("没有"), QStringLiteral("这首歌"));
    QString result_during_question;
    // The callback runs while the question is up and captures the result box then, so the test
    // proves the no-result text is written before the question, not after it closes.
    desktop::set_next_answer(answer, [&](const desktop::ShownMessage&) {
        result_during_question = m_window->controls().search.result_box->text();
    });

    m_window->controls().search.search_button->click();

    QCOMPARE(desktop::shown_messages().size(), 1u);
    const desktop::ShownMessage& question = desktop::shown_messages().front();
    QCOMPARE(codepage::qstring_from_text(question.text),
             QStringLiteral("无结果歌曲  \r\n可以从其他地方下载到本地\r\n再上传至云端  现在是否上传？"));
    QCOMPARE(codepage::qstring_from_text(question.caption), QStringLiteral("温馨提示"));
    QVERIFY(question.buttons == desktop::MessageButtons::yes_no);
    QCOMPARE(result_during_question, QStringLiteral("无结果,请检查歌名和歌手。"));
    QCOMPARE(m_window->controls().search.result_box->text(), QStringLiteral("无结果,请检查歌名和歌手。"));
    QCOMPARE(m_window->controls().search.status_label->text(), QStringLiteral("双击歌曲地址复制！"));
    // Yes shows the upload panel and hides the search panel; no leaves the search panel in place.
    QCOMPARE(!m_window->controls().upload.box->isHidden(), upload_panel);
    QCOMPARE(!m_window->controls().search.box->isHidden(), !upload_panel);
    // Shown afterwards in any case, if out of sight inside a hidden panel.
    QVERIFY(!m_window->controls().search.result_box->isHidden());
    QVERIFY(!m_window->controls().search.preview_button->isHidden());
}

void SearchPanelTest::placeholder_stops_the_search_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("singer");
    // 歌名 and 歌手 are the texts treated as unfilled. There is one row per box, and the other box
    // holds a real value.
    QTest::newRow("name placeholder") << "歌名"
                                      << "乐队";
    QTest::newRow("singer placeholder") << "晴天"
                                        << "歌手";
}

void SearchPanelTest::placeholder_stops_the_search()
{
    QFETCH(QString, name);
    QFETCH(QString, singer);
    // An earlier search leaves a known query_url, so the last check can show that the blocked
    // search left search_state() untouched.
    song_link_search(Text("keep"), Text("me"));
    const Text query_before = search_state().query_url;
    // Clears that earlier request from the log, so zero requests below means the click sent none.
    QVERIFY(m_standin.reset());
    m_window->controls().browser_view->show();
    // The button is shown and enabled, so a blocked search cannot be put down to an unclickable
    // button.
    m_window->controls().search.search_button->show();
    m_window->controls().search.search_button->setEnabled(true);
    fill(name, singer);
    desktop::script_message_boxes(true);

    m_window->controls().search.search_button->click();

    QCOMPARE(desktop::shown_messages().size(), 1u);
    const desktop::ShownMessage& warning = desktop::shown_messages().front();
    QCOMPARE(codepage::qstring_from_text(warning.text), QStringLiteral("请填写歌名与歌手"));
    QCOMPARE(codepage::qstring_from_text(warning.caption), QStringLiteral("警告"));
    QVERIFY(warning.buttons == desktop::MessageButtons::ok);
    QCOMPARE(m_standin.requests().size(), 0);
    // The browser view stays visible and the result box stays hidden, so a blocked search changes
    // no layout.
    QVERIFY(!m_window->controls().browser_view->isHidden());
    QVERIFY(m_window->controls().search.result_box->isHidden());
    QCOMPARE(search_state().query_url, query_before);
}

void SearchPanelTest::double_click_copies()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard starts with known content, so a copy that did not happen shows as the old text
    // still being there.
    clipboard->setText(QStringLiteral("before"));
    m_window->controls().search.result_box->show();
    // An empty result box copies nothing and sets no status.
    QTest::mouseDClick(m_window->controls().search.result_box, Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    QCOMPARE(m_window->controls().search.status_label->text(), QString());

    m_window->controls().search.result_box->setText(QStringLiteral("http://music.example/97773.mp3"));
    QTest::mouseDClick(m_window->controls().search.result_box, Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("http://music.example/97773.mp3"));
    QCOMPARE(m_window->controls().search.status_label->text(), QStringLiteral("歌曲链接以被复制！"));

    m_window->controls().search.result_box->setText(QStringLiteral("无结果,请检查歌名和歌手。"));
    QTest::mouseDClick(m_window->controls().search.result_box, Qt::LeftButton);
    // The no-result message is copied like any other text; only the clipboard is checked here.
    QCOMPARE(clipboard->text(), QStringLiteral("无结果,请检查歌名和歌手。"));
}

void SearchPanelTest::any_other_text_counts_as_found()
{
    // Setting the text without any search is enough: the panel reacts to the text change itself,
    // sets the copy hint and shows the box.
    m_window->controls().search.result_box->setText(QStringLiteral("typed"));
    QCOMPARE(m_window->controls().search.status_label->text(), QStringLiteral("双击歌曲地址复制！"));
    QVERIFY(!m_window->controls().search.result_box->isHidden());
}

void SearchPanelTest::search_failure_is_told_apart_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // mode picks the server fault, and status is sent only when above 0. message is the full
    // warning the panel shows.
    QTest::newRow("500") << "status" << 500 << "查询失败：服务器返回 500";
    QTest::newRow("connection dropped") << "close" << 0 << "查询失败：服务器没有返回数据";
    QTest::newRow("answer past the time-out") << "slow" << 0 << "查询失败：连接超时";
    // 'down' points the service address at a port nothing listens on, instead of setting a fault.
    QTest::newRow("nobody listening") << "down" << 0 << "查询失败：无法连接服务器";
}

void SearchPanelTest::search_failure_is_told_apart()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QString, message);
    // The restore happens right after the click, before any check can end the test early and leave
    // the variable changed.
    const QByteArray saved = qgetenv("SONIVANE_SERVICE_HTTP");
    if (mode == QStringLiteral("down")) {
        qputenv("SONIVANE_SERVICE_HTTP", test::closed_address().toUtf8());
    } else {
        // A 2 s delay, which with the 500 ms time-out below makes 'slow' answer too late.
        QVERIFY(m_standin.set_fault(QStringLiteral("search"), mode, 2, status));
    }
    // Lets the 'slow' row fail within 500 ms; the value is put back to 60 s right after the click.
    search::set_search_timeout_for_tests(std::chrono::milliseconds(500));
    // An earlier link sits in the box, so the check below shows that a failure clears it rather
    // than leaving a stale link.
    m_window->controls().search.result_box->setText(QStringLiteral("http://x/earlier.mp3"));
    fill(QStringLiteral("晴天"), QStringLiteral("乐队"));
    desktop::script_message_boxes(true);

    m_window->controls().search.search_button->click();
    qputenv("SONIVANE_SERVICE_HTTP", saved);
    search::set_search_timeout_for_tests(std::chrono::seconds(60));

    // One warning and no offer to upload a song that may well exist.
    QCOMPARE(desktop::shown_messages().size(), 1u);
    QCOMPARE(codepage::qstring_from_text(desktop::shown_messages().front().text), message);
    QCOMPARE(codepage::qstring_from_text(desktop::shown_messages().front().caption), QStringLiteral("警告"));
    QVERIFY(desktop::shown_messages().front().buttons == desktop::MessageButtons::ok);
    QCOMPARE(m_window->controls().search.result_box->text(), QString());
    QCOMPARE(m_window->controls().search.status_label->text(), QString());
    QVERIFY(m_window->controls().upload.box->isHidden());

    // Retried at once, it finds the song.
    QVERIFY(m_standin.set_fault(QStringLiteral("search"), QStringLiteral("none")));
    m_window->controls().search.search_button->click();
    QCOMPARE(m_window->controls().search.result_box->text(), mp3_base() + QStringLiteral("97773.mp3"));
}

void SearchPanelTest::window_keeps_working_during_a_slow_search()
{
    // One second of delay on the search route.
    QVERIFY(m_standin.set_fault(QStringLiteral("search"), QStringLiteral("slow"), 1.0));
    fill(QStringLiteral("晴天"), QStringLiteral("乐队"));
    // The timer ticks every 10 ms only while the event loop runs during the search. About 100
    // ticks fit into 1 s, and the bound of 40 leaves room for a slow machine.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    // A real click on 关于 arrives from the window system in the middle of
    // the wait; it must come after the result, not inside the search.
    QString result_when_clicked;
    desktop::set_next_answer(desktop::result_ok, [&](const desktop::ShownMessage&) {
        result_when_clicked = m_window->controls().search.result_box->text();
    });
    QPushButton* about = m_window->controls().about_button;
    // At 200 ms, mid-search, a press and a release on 关于 are queued through the window system as a
    // real click would be. The point (5,5) inside the button is mapped to window and then screen
    // coordinates.
    QTimer::singleShot(200, [&] {
        const QPointF local = about->mapTo(m_window.get(), QPointF(5, 5));
        QWindow* window = m_window->windowHandle();
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, window->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, local, window->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    });

    m_window->controls().search.search_button->click();
    const int ticks_during_search = ticks;
    QVERIFY2(ticks_during_search >= 40, qPrintable(QString::number(ticks_during_search)));
    // Right after click() returns, the about message has not appeared yet, so the queued click was
    // held back during the search.
    QCOMPARE(desktop::shown_messages().size(), 0u);
    // QTRY_COMPARE spins the event loop until the queued click opens the message box.
    QTRY_COMPARE(desktop::shown_messages().size(), 1u);
    // The message-box callback saw the found link, so the click was handled after the result was
    // written.
    QCOMPARE(result_when_clicked, mp3_base() + QStringLiteral("97773.mp3"));
    QCOMPARE(m_standin.requests_to(QStringLiteral("search")), 1);
}

void SearchPanelTest::escape_stops_a_slow_search()
{
    // Five seconds of delay, far longer than the test waits.
    QVERIFY(m_standin.set_fault(QStringLiteral("search"), QStringLiteral("slow"), 5.0));
    fill(QStringLiteral("晴天"), QStringLiteral("乐队"));
    m_window->controls().search.result_box->setText(QStringLiteral("http://x/earlier.mp3"));
    desktop::script_message_boxes(true);
    bool notice_shown = false;
    QElapsedTimer since_escape;
    // At 1.1 s, just past the point the notice should appear, the notice is checked and Escape is
    // pressed, starting the clock that the 300 ms bound reads.
    QTimer::singleShot(1100, [&] {
        // From 1 s on the window says, inside itself, how to stop the wait.
        const auto* notice = m_window->findChild<QLabel*>(QStringLiteral("等待提示"));
        // The notice must be a visible QLabel named 等待提示 inside the main window itself, not in a
        // separate window, and it must mention Esc.
        notice_shown = notice != nullptr && notice->isVisible() && notice->window() == m_window.get() &&
                       notice->text().contains(QStringLiteral("Esc"));
        since_escape.start();
        test::press_escape(*m_window);
    });

    m_window->controls().search.search_button->click();

    QVERIFY(notice_shown);
    // Escape must end the wait within 300 ms, long before the 5 s answer.
    QVERIFY2(since_escape.elapsed() < 300, qPrintable(QString::number(since_escape.elapsed())));
    // Stopped: no failure, no offer to upload, the earlier link as it was.
    QVERIFY(desktop::shown_messages().empty());
    QCOMPARE(m_window->controls().search.result_box->text(), QStringLiteral("http://x/earlier.mp3"));
    // The notice label is removed, not just hidden.
    QVERIFY(m_window->findChild<QLabel*>(QStringLiteral("等待提示")) == nullptr);
}

void SearchPanelTest::enter_searches_when_the_button_can_be_clicked_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("button_shown");

    // 编辑框4 and 编辑框5 are the object names of the song and singer boxes, as the expected texts at
    // the end show.
    QTest::newRow("song box, button shown") << "编辑框4" << true;
    QTest::newRow("singer box, button shown") << "编辑框5" << true;
    QTest::newRow("song box, button hidden") << "编辑框4" << false;
    QTest::newRow("singer box, button hidden") << "编辑框5" << false;
}

void SearchPanelTest::enter_searches_when_the_button_can_be_clicked()
{
    QFETCH(QString, box);
    QFETCH(bool, button_shown);
    fill(QStringLiteral("晴天"), QStringLiteral("乐队"));
    QPushButton* button = m_window->controls().search.search_button;
    // Return searches only when the button is visible. A hidden button means no request and an
    // empty result box.
    button->setVisible(button_shown);
    auto* edit = m_window->findChild<QLineEdit*>(box);
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key_Return);

    QCOMPARE(m_standin.requests_to(QStringLiteral("search")), button_shown ? 1 : 0);
    QCOMPARE(m_window->controls().search.result_box->text().isEmpty(), !button_shown);
    // Return leaves the focused box's text as it was.
    QCOMPARE(edit->text(), box == QStringLiteral("编辑框4") ? QStringLiteral("晴天") : QStringLiteral("乐队"));
}

void SearchPanelTest::found_link_gets_a_verdict()
{
    fill(QStringLiteral("晴天"), QStringLiteral("乐队"));
    m_window->controls().search.search_button->click();
    // The link is shown at once; its verdict follows from the background.
    QCOMPARE(m_window->controls().search.result_box->text(), mp3_base() + QStringLiteral("97773.mp3"));
    // QTRY_VERIFY waits, because the link check runs in the background after click() returns.
    QTRY_VERIFY(verdict_line().text().startsWith(QStringLiteral("✓ 可播放 · MP3 128 kbps · ")));
    // The part before " KB" is left unchecked; the start and end fix the format, the bitrate and
    // the 0:03 duration.
    QVERIFY2(verdict_line().text().endsWith(QStringLiteral(" KB · 约 0:03")), qPrintable(verdict_line().text()));
    QVERIFY(verdict_line().isVisible());
    // The tooltip and the accessible description carry the same verdict text as the line.
    QCOMPARE(m_window->controls().search.result_box->toolTip(), verdict_line().text());
    QCOMPARE(m_window->controls().search.result_box->accessibleDescription(), verdict_line().text());
    QCOMPARE(m_standin.requests_to(QStringLiteral("mp3")), 1);
    // The check asks for only the first 65536 bytes of the MP3, bytes 0 to 65535.
    QCOMPARE(test::header_value(m_standin.last_request(), QStringLiteral("Range")), QStringLiteral("bytes=0-65535"));

    // A page where the song should be.
    QVERIFY(m_standin.set_search_reply(reply_with_id("links/error-page")));
    m_window->controls().search.search_button->click();
    QTRY_COMPARE(verdict_line().text(), QStringLiteral("✗ 不是音频（网页）"));

    // No result: nothing to check, and the verdict before is gone.
    QVERIFY(m_standin.set_search_reply(QByteArray()));
    // Answering no to the upload question keeps the search panel in place.
    desktop::set_next_answer(desktop::result_no);
    m_window->controls().search.search_button->click();
    QCOMPARE(verdict_line().text(), QString());
    QVERIFY(verdict_line().isHidden());
    QCOMPARE(m_window->controls().search.result_box->toolTip(), QString());
    // Only the error-page link was fetched from the links route, so the no-result link was never
    // checked.
    QCOMPARE(m_standin.requests_to(QStringLiteral("links")), 1);
}

void SearchPanelTest::new_search_cancels_the_check_before()
{
    // The LinkVerdictLine child of the verdict label emits shown for each verdict it displays; the
    // spy counts them.
    auto* line = verdict_line().findChild<ui::LinkVerdictLine*>();
    QVERIFY(line != nullptr);
    QSignalSpy shown(line, &ui::LinkVerdictLine::shown);
    fill(QStringLiteral("晴天"), QStringLiteral("乐队"));
    // The first link answers after 2 s, when the second has its verdict.
    QVERIFY(m_standin.set_search_reply(reply_with_id("links/slow")));
    m_window->controls().search.search_button->click();
    // While the check runs, the line says it is checking.
    QCOMPARE(verdict_line().text(), QStringLiteral("… 正在检查链接能否播放"));
    // The slow check is still in flight when the second search starts.
    QTest::qWait(300);

    QVERIFY(m_standin.set_search_reply(reply_with_id("links/error-page")));
    m_window->controls().search.search_button->click();
    QTRY_COMPARE(verdict_line().text(), QStringLiteral("✗ 不是音频（网页）"));
    // 300 ms plus 2.5 s passes the 2 s at which the first check answers. The unchanged text and
    // the single shown signal prove the first check's result was dropped.
    QTest::qWait(2500);
    QCOMPARE(verdict_line().text(), QStringLiteral("✗ 不是音频（网页）"));
    QCOMPARE(shown.size(), 1);
}

// From the start, with the keyboard alone: 晴天 Tab 乐队 Enter finds the
// link, Tab on to the link box, and Ctrl+C copies it as a double-click does.
void SearchPanelTest::keyboard_alone_searches_and_copies()
{
    // Tab focus and key delivery need the window to be active.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    ui::SearchPanel& search = m_window->controls().search;
    // The song box must hold focus from the start, with no click.
    QCOMPARE(QApplication::focusWidget(), search.song_name_box);
    // Delivers the whole text in one key press to whichever widget has focus, as typed input.
    const auto type = [](const QString& text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    };
    type(QStringLiteral("晴天"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), search.singer_box);
    type(QStringLiteral("乐队"));
    QCOMPARE(search.song_name_box->text(), QStringLiteral("晴天"));
    QCOMPARE(search.singer_box->text(), QStringLiteral("乐队"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(search.result_box->text(), mp3_base() + QStringLiteral("97773.mp3"));

    // Tab: 查询, then the link.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), search.result_box);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Ctrl+C on the focused link box copies its whole text and sets the same status as a
    // double-click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), search.result_box->text());
    QCOMPARE(search.status_label->text(), QStringLiteral("歌曲链接以被复制！"));
}

// QTEST_MAIN creates the QApplication the widgets need.
QTEST_MAIN(SearchPanelTest)
#include "tst_search_panel.moc"
