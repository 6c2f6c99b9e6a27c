// The list panel with the real browser engine (under Xvfb) against the
// stand-in: lookup, a real mouse click on each kind of song link, clone.
#include "desktop/browser_view.h"
#include "desktop/media_player.h"
#include "desktop/message_box.h"
#include "history/history_store.h"
#include "musiclist/list_lookup.h"
#include "support/files.h"
#include "support/standin.h"
#include "support/window_input.h"
#include "text/codepage.h"
#include "ui/handlers.h"
#include "ui/panel_switch.h"
#include "ui/panels/history_log.h"
#include "ui/panels/link_verdict.h"

#include <QClipboard>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace sonivane;

namespace {

// One anchor with class "song" as song_links() reads it from the page: centre lies 20 px in from
// the link's left edge and halfway down it, in view coordinates taken right after that link was
// scrolled into view.
struct SongLink {
    QString id;
    QString href;
    QPoint centre;
    QString title; // as the page shows it
};

// Turns the app's Text values (status text, address, message text and caption) into QString so
// QCOMPARE can check them against literals.
QString text_of(const Text& text)
{
    return codepage::qstring_from_text(text);
}

} // namespace

// Each test starts from init(): a reset m_standin, no list page file, scripted message boxes, a
// new main window on the list panel and an empty history database, all torn down again in
// cleanup().
class ListPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void warnings_before_a_pick();
    void lookup_shows_the_page();
    void click_on_each_song_link_data();
    void click_on_each_song_link();
    void failed_lookup_says_so_and_blanks_the_view();
    void panel_switch_hides_and_blanks_the_view();
    void enter_in_the_qq_box_looks_up();
    void escape_stops_a_slow_lookup();
    void page_scripts_cannot_pick();
    void endless_list_page_stops_at_8_mib();
    void new_pick_cancels_the_check_before();
    void keyboard_picks_as_a_click_does();

private:
    // Valid only between init() and cleanup(), because cleanup() destroys m_window and with it
    // every control reached here.
    ui::WindowControls& c() { return m_window->controls(); }
    desktop::BrowserView& view() { return *c().browser_view; }
    // The checks that follow each call, and the Escape timer that fires while
    // escape_stops_a_slow_lookup is inside it, show that the button click returns only once the
    // lookup has ended.
    void look_up(const QString& number)
    {
        c().list.qq_box->setText(number);
        c().list.lookup_button->click();
    }
    // song_links() and pick() read the page through script, so they need the load to have
    // finished; 20 s allows for the engine's first start.
    void wait_for_page() { QTRY_VERIFY_WITH_TIMEOUT(view().page_loaded(), 20000); }
    QList<SongLink> song_links();
    // Points at the song link `id` and clicks it.
    void pick(const QString& id)
    {
        for (const SongLink& link : song_links()) {
            if (link.id == id) {
                // Hovering first and waiting until the view's status text shows the link's href
                // proves the pointer is really over that link before the click is sent.
                QTest::mouseMove(view().input_widget(), link.centre);
                QTRY_COMPARE_WITH_TIMEOUT(text_of(view().status_text()), link.href, 5000);
                QTest::mouseClick(view().input_widget(), Qt::LeftButton, {}, link.centre);
                return;
            }
        }
        // QFAIL marks the test failed but only returns from pick(); the calling test keeps running
        // and fails on its next check.
        QFAIL("no such song link");
    }

    // Started once in initTestCase() and reset at the start of every test, so its request log and
    // faults never carry over from one test to the next.
    test::StandIn m_standin;
    // Holds history.sqlite, which init() deletes and reopens, so every test sees an empty history.
    QTemporaryDir m_history;
    std::unique_ptr<ui::MainWindow> m_window;
};

void ListPanelTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void ListPanelTest::init()
{
    // Resetting first clears faults, scripted replies and the request log left by the previous
    // test.
    QVERIFY(m_standin.reset());
    // Removing the list page means a test that compares it or checks it is absent starts with no
    // file.
    QFile::remove(musiclist::list_page_path());
    // Message boxes are scripted before the window exists, so even messages raised while building
    // it are recorded rather than shown.
    desktop::script_message_boxes(true);
    m_window = ui::create_main_window();
    // Deleting the file before opening the store is what lets click_on_each_song_link expect
    // exactly one entry.
    QFile::remove(m_history.filePath(QStringLiteral("history.sqlite")));
    ui::history_of(*m_window).attach(history::Store::open(m_history.filePath(QStringLiteral("history.sqlite"))));
    m_window->show();
    // The panel switch comes only after the window is exposed, so visibility checks later in the
    // tests reflect a real on-screen window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    ui::show_panel(c(), ui::Panel::list);
}

void ListPanelTest::cleanup()
{
    m_window.reset();
    desktop::reset_message_boxes();
}

QList<SongLink> ListPanelTest::song_links()
{
    // The runJavaScript callback can only run while the event loop turns; qWaitFor spins it for up
    // to 10 s and an empty list comes back if no answer arrives.
    auto* web = view().findChild<QWebEngineView*>();
    QVariant result;
    bool done = false;
    web->page()->runJavaScript(
        QStringLiteral("Array.from(document.querySelectorAll('a.song')).map(function (a) {"
                       "  a.scrollIntoView(); var r = a.getBoundingClientRect();"
                       "  return [a.id, a.getAttribute('href'), r.left + 20, r.top + r.height / 2, a.textContent]; })"),
        [&](const QVariant& value) {
            result = value;
            done = true;
        });
    QList<SongLink> links;
    if (!QTest::qWaitFor([&] { return done; }, 10000)) {
        return links;
    }
    for (const QVariant& entry : result.toList()) {
        const QVariantList fields = entry.toList();
        // The title is simplified to collapse the page's whitespace, so it can be compared with
        // the title the history records.
        links.append({fields.at(0).toString(), fields.at(1).toString(),
                      QPoint(fields.at(2).toInt(), fields.at(3).toInt()), fields.at(4).toString().simplified()});
    }
    return links;
}

void ListPanelTest::warnings_before_a_pick()
{
    // Seeding the clipboard shows that clone, with nothing picked, only warns and copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    c().list.clone_button->click();
    c().list.download_button->click();
    const std::vector<desktop::ShownMessage>& shown = desktop::shown_messages();
    // Exactly two messages, in click order: one for clone, then one for download.
    QCOMPARE(shown.size(), 2u);
    QCOMPARE(text_of(shown[0].text), QStringLiteral("请先点击试听,才能抓取克隆地址！"));
    QCOMPARE(text_of(shown[1].text), QStringLiteral("请先点击试听,才能下载该歌曲！"));
    QCOMPARE(text_of(shown[1].caption), QStringLiteral("警告"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void ListPanelTest::lookup_shows_the_page()
{
    // The browser engine is not created until the first lookup.
    QVERIFY(!view().engine_created());
    look_up(QStringLiteral("4827150"));

    QCOMPARE(desktop::shown_messages().size(), 0u);
    QCOMPARE(text_of(view().address()), musiclist::list_page_path());
    QVERIFY(view().isVisible());
    QCOMPARE(view().width(), m_window->frameGeometry().width());
    QVERIFY(c().list.pause_button->isVisible());
    QVERIFY(c().list.clone_button->isVisible());
    QVERIFY(c().list.download_button->isVisible());
    wait_for_page();
    QCOMPARE(song_links().size(), 7);

    // A second lookup changes only the page.
    view().resize(500, view().height());
    // Resizing the view and hiding a button before the second lookup shows that lookup leaves
    // layout and button visibility as they are.
    c().list.clone_button->hide();
    look_up(QStringLiteral("12345"));
    QCOMPARE(view().width(), 500);
    QVERIFY(c().list.clone_button->isHidden());
    const QJsonObject request = m_standin.last_request();
    QCOMPARE(request.value(QStringLiteral("query")).toString(),
             QStringLiteral("qq=12345&type=%E8%83%8C%E6%99%AF%E9%9F%B3%E4%B9%90"));
}

void ListPanelTest::click_on_each_song_link_data()
{
    QTest::addColumn<QString>("id");
    // Rows with an expected URL must match it exactly; for the rest only the host prefix and the
    // "/4827150/" path part are checked.
    QTest::addColumn<QString>("expected"); // empty: a link on the alternative stream server

    const QString host = m_standin.http_address();
    QTest::newRow("stream server, url= at 25") << "song-alt-25" << QString();
    QTest::newRow("stream server, url= at 26") << "song-alt-26" << QString();
    QTest::newRow("stream server, url= at 27") << "song-alt-27" << QString();
    QTest::newRow("window.open") << "song-open" << QString();
    QTest::newRow("another host") << "song-other" << QStringLiteral("http://%1/stream/bgm-far-letter.mp3").arg(host);
    QTest::newRow("lower-case escapes stay")
        << "song-lower" << QStringLiteral("http://%1/stream/sub%2fsong%7E7.mp3").arg(host);
}

void ListPanelTest::click_on_each_song_link()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    look_up(QStringLiteral("4827150"));
    wait_for_page();
    SongLink link;
    // If no link has this id, link.href stays empty and the QVERIFY below stops the row.
    for (const SongLink& candidate : song_links()) {
        if (candidate.id == id) {
            link = candidate;
        }
    }
    QVERIFY(!link.href.isEmpty());
    QWidget* input = view().input_widget();
    QVERIFY(input != nullptr);
    const int windows_before = static_cast<int>(QApplication::topLevelWidgets().size());
    // Resetting after the page has loaded leaves in requests() only what the click itself causes.
    QVERIFY(m_standin.reset());

    QTest::mouseMove(input, link.centre);
    QTRY_COMPARE_WITH_TIMEOUT(text_of(view().status_text()), link.href, 5000);
    QTest::mouseClick(input, Qt::LeftButton, {}, link.centre);

    QTRY_VERIFY_WITH_TIMEOUT(!c().list.picked_link_label->text().isEmpty(), 5000);
    const QString picked = c().list.picked_link_label->text();
    if (expected.isEmpty()) {
        const QString prefix = QStringLiteral("http://%1/").arg(m_standin.http_address());
        QVERIFY2(picked.startsWith(prefix) && picked.contains(QStringLiteral("/4827150/")), qPrintable(picked));
    } else {
        QCOMPARE(picked, expected);
    }
    // The player asks the stand-in for exactly that song, which it serves.
    QTRY_VERIFY_WITH_TIMEOUT(!m_standin.requests().isEmpty(), 10000);
    const QJsonObject fetched = m_standin.requests().first().toObject();
    // Dividing by 100 accepts any 2xx status; a 206 gives 2 and passes, a 404 gives 4 and fails.
    QVERIFY2(fetched.value(QStringLiteral("status")).toInt() / 100 == 2,
             qPrintable(fetched.value(QStringLiteral("target")).toString()));
    QCOMPARE(qobject_cast<QMediaPlayer*>(c().media_player->engine())->source().toString(QUrl::FullyEncoded).isEmpty(),
             false);
    // An unchanged count of top-level widgets shows the click opened no new window, whether the
    // link used target or window.open.
    QCOMPARE(static_cast<int>(QApplication::topLevelWidgets().size()), windows_before);
    // The link's verdict, from the bytes it serves.
    QLabel& verdict = *c().list.verdict_line;
    // Only the verdict's fixed prefix is compared; 6 s allows for the check to fetch and inspect
    // the served bytes.
    QTRY_VERIFY_WITH_TIMEOUT(verdict.text().startsWith(QStringLiteral("✓ 可播放 · MP3 128 kbps · ")), 6000);
    QVERIFY(verdict.isVisible());
    // The label's tooltip and accessible description must carry the same verdict text as the line
    // below it.
    QCOMPARE(c().list.picked_link_label->toolTip(), verdict.text());
    QCOMPARE(c().list.picked_link_label->accessibleDescription(), verdict.text());

    // Recorded: the number, the song's title as the page shows it, the
    // link and its verdict; the number is offered in the QQ box from now on.
    history::Store& store = *ui::history_of(*m_window).store();
    const std::vector<history::Entry> recorded = store.entries({}, 0, 10);
    // Exactly one entry, because init() deleted the database and only this click was recorded.
    QCOMPARE(recorded.size(), std::size_t(1));
    QCOMPARE(recorded.front().kind, history::Kind::pick);
    QCOMPARE(recorded.front().number, QStringLiteral("4827150"));
    QCOMPARE(recorded.front().title, link.title);
    QCOMPARE(recorded.front().link, picked);
    QCOMPARE(recorded.front().verdict, verdict.text());
    QCOMPARE(store.numbers(), QStringList{QStringLiteral("4827150")});
    QVERIFY(c().list.qq_box->completer() != nullptr);
    // Row 0 of the QQ box's completer must now offer the number just looked up.
    QCOMPARE(c().list.qq_box->completer()->model()->index(0, 0).data().toString(), QStringLiteral("4827150"));

    // Clone copies exactly the label's text.
    c().list.clone_button->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), picked);
    QCOMPARE(text_of(desktop::shown_messages().back().caption), QStringLiteral("连接已复制"));
    QCOMPARE(text_of(desktop::shown_messages().back().text), QStringLiteral("请粘贴到空间使用吧"));
    // Stopping playback keeps the player from running on into cleanup().
    c().media_player->stop();
}

void ListPanelTest::failed_lookup_says_so_and_blanks_the_view()
{
    look_up(QStringLiteral("4827150"));
    wait_for_page();
    // Empty if the file cannot be opened, which makes the final comparison fail unless the failed
    // lookup also left nothing.
    const QByteArray earlier = [] {
        QFile file(musiclist::list_page_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    look_up(QStringLiteral("10000"));

    QCOMPARE(desktop::shown_messages().size(), 1u);
    QCOMPARE(text_of(desktop::shown_messages().front().text), QStringLiteral("下载文件失败！错误代码；-2146697209"));
    QCOMPARE(text_of(desktop::shown_messages().front().caption), QStringLiteral("信息："));
    QCOMPARE(text_of(view().address()), QStringLiteral("about:blank"));
    QFile file(musiclist::list_page_path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte equality shows the failed download did not overwrite the last good list page.
    QCOMPARE(file.readAll(), earlier);
}

// Unlike the second lookup in lookup_shows_the_page, coming back to the panel leaves the view
// hidden and blank, and the next lookup restores its full width even after the 500 px resize.
void ListPanelTest::panel_switch_hides_and_blanks_the_view()
{
    look_up(QStringLiteral("4827150"));
    ui::show_panel(c(), ui::Panel::search);
    QVERIFY(view().isHidden());
    ui::show_panel(c(), ui::Panel::list);
    QVERIFY(view().isHidden());
    QCOMPARE(text_of(view().address()), QStringLiteral("about:blank"));
    view().resize(500, view().height());
    look_up(QStringLiteral("4827150"));
    QVERIFY(view().isVisible());
    QCOMPARE(view().width(), m_window->frameGeometry().width());
}

// Tab through the page's song links (the focused one shows a ring), Enter
// on one: the same pick as a click on it.
void ListPanelTest::keyboard_picks_as_a_click_does()
{
    // Tab moves focus through the page's links until the wanted one is focused; Enter on it must
    // pick the same link as a mouse click does.
    look_up(QStringLiteral("4827150"));
    wait_for_page();
    // The window must be active for the key presses sent by test::press_key to reach the view.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    const QList<SongLink> links = song_links();
    QVERIFY(links.size() >= 2);
    const SongLink wanted = links.at(1);
    QWidget* input = view().input_widget();
    input->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(input->hasFocus());
    // At most 12 Tabs, 100 ms apart, stopping early once the status text shows the wanted href;
    // the QTRY after the loop gives it 5 s more.
    for (int presses = 0; presses < 12 && text_of(view().status_text()) != wanted.href; ++presses) {
        test::press_key(*m_window, Qt::Key_Tab);
        QTest::qWait(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(text_of(view().status_text()), wanted.href, 5000);
    auto* web = view().findChild<QWebEngineView*>();
    QVariant ring;
    bool done = false;
    web->page()->runJavaScript(QStringLiteral("getComputedStyle(document.activeElement).outlineStyle"),
                               [&](const QVariant& value) {
                                   ring = value;
                                   done = true;
                               });
    QVERIFY(QTest::qWaitFor([&] { return done; }, 5000));
    // A solid outline on the focused element is the focus ring the page shows.
    QCOMPARE(ring.toString(), QStringLiteral("solid"));

    test::press_key(*m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!c().list.picked_link_label->text().isEmpty(), 5000);
    const QString by_keys = c().list.picked_link_label->text();
    c().media_player->stop();

    // Clearing the label lets the wait below tell the mouse pick's result apart from the keyboard
    // pick's.
    c().list.picked_link_label->clear();
    pick(wanted.id);
    QTRY_VERIFY_WITH_TIMEOUT(!c().list.picked_link_label->text().isEmpty(), 5000);
    QCOMPARE(c().list.picked_link_label->text(), by_keys);
    c().media_player->stop();
}

void ListPanelTest::enter_in_the_qq_box_looks_up()
{
    c().list.qq_box->setText(QStringLiteral("4827150"));
    c().list.qq_box->setFocus();
    QTest::keyClick(c().list.qq_box, Qt::Key_Return);
    // One request means Enter started exactly one lookup, and the number stays in the box.
    QCOMPARE(m_standin.requests().size(), 1);
    QVERIFY(view().isVisible());
    QCOMPARE(c().list.qq_box->text(), QStringLiteral("4827150"));
}

void ListPanelTest::escape_stops_a_slow_lookup()
{
    look_up(QStringLiteral("4827150"));
    wait_for_page();
    QFile page(musiclist::list_page_path());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray earlier = page.readAll();
    page.close();
    const QString folder = QFileInfo(musiclist::list_page_path()).absolutePath();
    const QStringList partial_before = test::partial_files(folder);
    // The list is then sent slowly, so the second lookup is still downloading when Escape arrives;
    // the 0.01 value is passed through as the fault's argument.
    QVERIFY(m_standin.set_fault(QStringLiteral("bgm-list"), QStringLiteral("drip"), 0.01));
    QElapsedTimer since_escape;
    // The timer fires 1200 ms in, while look_up() is still inside its click, and stamps the moment
    // Escape is pressed.
    QTimer::singleShot(1200, [&] {
        since_escape.start();
        test::press_escape(*m_window);
    });

    look_up(QStringLiteral("12345"));

    // isValid() fails the test if Escape never fired; otherwise look_up() must return within 300
    // ms of the key.
    QVERIFY2(since_escape.isValid() && since_escape.elapsed() < 300,
             qPrintable(QString::number(since_escape.elapsed())));
    // Stopped: no error code, the earlier list shown and kept as it was.
    QCOMPARE(desktop::shown_messages().size(), 0u);
    QCOMPARE(text_of(view().address()), musiclist::list_page_path());
    QVERIFY(page.open(QIODevice::ReadOnly));
    QCOMPARE(page.readAll(), earlier);
    // The same set of partial files as before shows the stopped download left nothing behind.
    QCOMPARE(test::partial_files(folder), partial_before);
}

void ListPanelTest::page_scripts_cannot_pick()
{
    // A page that forges a pick: its own link, events it makes itself, and a
    // window opened from a timer, with no user doing anything.
    const QByteArray forged = "http://evil.example/qqmusic?url=http%3A%2F%2Fevil.example%2Fforged.mp3&songname=x";
    // The scripted page holds one real song link; 300 ms after load its script adds its own link
    // and sends it synthetic mouseover, focusin and click events, then calls window.open 200 ms
    // later, with no real input involved.
    QVERIFY(
        m_standin.script(QStringLiteral("/qqmusic/getMusic.php"), 200, {{"Content-Type", "text/html"}},
                         "<!DOCTYPE html><html><body><a id=\"real\" class=\"song\" target=\"_blank\" href=\"http://" +
                             m_standin.http_address().toUtf8() +
                             "/stream/real.mp3\">real</a><script>"
                             "setTimeout(function () {"
                             "  var a = document.createElement('a'); a.href = '" +
                             forged +
                             "'; a.textContent = 'forged';"
                             "  document.body.appendChild(a);"
                             "  a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));"
                             "  a.dispatchEvent(new FocusEvent('focusin', {bubbles: true}));"
                             "  a.dispatchEvent(new MouseEvent('click', {bubbles: true}));"
                             "  setTimeout(function () { window.open(a.href); }, 200);"
                             "}, 300);"
                             "</script></body></html>"));
    look_up(QStringLiteral("4827150"));
    wait_for_page();
    // One second covers both timers (300 ms plus 200 ms) with room to spare.
    QTest::qWait(1000);

    QCOMPARE(c().list.picked_link_label->text(), QString());
    // No player engine means nothing the page script did started playback.
    QVERIFY(c().media_player->engine() == nullptr);
    QVERIFY(!text_of(view().status_text()).contains(QStringLiteral("evil")));
}

void ListPanelTest::endless_list_page_stops_at_8_mib()
{
    const QString folder = QFileInfo(musiclist::list_page_path()).absolutePath();
    const QStringList partial_before = test::partial_files(folder);
    // With the endless fault the list response never ends, so the lookup has to give up on its
    // own.
    QVERIFY(m_standin.set_fault(QStringLiteral("bgm-list"), QStringLiteral("endless")));

    look_up(QStringLiteral("4827150"));

    // As a failed lookup says it: the code, no list, no file left.
    QCOMPARE(desktop::shown_messages().size(), 1u);
    QCOMPARE(text_of(desktop::shown_messages().front().text), QStringLiteral("下载文件失败！错误代码；-2146697208"));
    // Unlike a stopped lookup, this failure leaves no list page at all, and no partial file
    // either.
    QVERIFY(!QFile::exists(musiclist::list_page_path()));
    QCOMPARE(test::partial_files(folder), partial_before);
}

void ListPanelTest::new_pick_cancels_the_check_before()
{
    look_up(QStringLiteral("4827150"));
    wait_for_page();
    // The spy goes on the LinkVerdictLine inside the verdict label, whose shown signal fires each
    // time a verdict is displayed.
    auto* line = c().list.verdict_line->findChild<ui::LinkVerdictLine*>();
    QVERIFY(line != nullptr);
    QSignalSpy shown(line, &ui::LinkVerdictLine::shown);
    // The first song's server answers after 6 s (time enough for the second
    // pick even under the sanitizers), when the second song has
    // its verdict.
    QVERIFY(m_standin.set_fault(QStringLiteral("alt-stream"), QStringLiteral("slow"), 6));
    pick(QStringLiteral("song-alt-25"));
    QTRY_COMPARE_WITH_TIMEOUT(c().list.verdict_line->text(), QStringLiteral("… 正在检查链接能否播放"), 5000);
    // Clearing the fault and scripting HTML served as audio/mpeg makes the second link's verdict
    // come from the bytes, not the content type.
    QVERIFY(m_standin.set_fault(QStringLiteral("alt-stream"), QStringLiteral("none")));
    QVERIFY(m_standin.script(QStringLiteral("/stream/bgm-far-letter.mp3"), 200, {{"Content-Type", "audio/mpeg"}},
                             QByteArray("<html><body>gone</body></html>")));
    pick(QStringLiteral("song-other"));
    QTRY_COMPARE_WITH_TIMEOUT(c().list.verdict_line->text(), QStringLiteral("✗ 不是音频（网页）"), 5000);
    // 6.5 s outlasts the first server's 6 s delay, so its late answer has arrived by the checks
    // below.
    QTest::qWait(6500);
    QCOMPARE(c().list.verdict_line->text(), QStringLiteral("✗ 不是音频（网页）"));
    // One shown signal and the unchanged text prove the first check was cancelled, not merely
    // overwritten afterwards.
    QCOMPARE(shown.size(), 1);
    c().media_player->stop();
}

QTEST_MAIN(ListPanelTest)
#include "tst_list_panel.moc"
