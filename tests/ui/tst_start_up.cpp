#include "desktop/file_dialog.h"
#include "desktop/message_box.h"
#include "desktop/save_dialog.h"
#include "musiclist/list_lookup.h"
#include "search/song_link_search.h"
#include "support/files.h"
#include "support/standin.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/start_up.h"
#include "upload/portal_sign_in.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace sonivane;
using namespace sonivane::search;
using sonivane::test::header_value;

namespace {

// What a start-up looked like from the outside, sampled every 10 ms.
struct StartUpWatch {
    // Set when a main window exists but is not yet visible, that is, the program built it and held
    // it back.
    bool hidden_window_seen = false;
    bool modal_seen = false;
    // Milliseconds from the start of the run until the window first showed; -1 if it never did.
    qint64 visible_after_ms = -1;
    qint64 notice_after_ms = -1;          // the sign-in notice first seen
    bool notice_seen_with_window = false; // the notice still up once the window shows
    // Set if the notice ever carried the exact caption compared in the sampler; the slow-portal
    // test expects it never does.
    bool notice_had_window_caption = false;
};

QWidget* sign_in_notice()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The notice is found by object name, and a hidden one counts as absent.
        if (widget->objectName() == QStringLiteral("登录提示") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

ui::MainWindow* main_window()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Returns the first top-level widget that casts to ui::MainWindow, or nullptr before the
        // program has built one.
        if (auto* window = qobject_cast<ui::MainWindow*>(widget)) {
            return window;
        }
    }
    return nullptr;
}

// Runs the program until its window is visible, then hands the window to
// `once_visible`, which by default closes it after a moment.
StartUpWatch run_and_close(const std::function<void(ui::MainWindow&)>& once_visible = {})
{
    // watch, clock and sampler live in this stack frame and the lambda captures them by reference,
    // which holds because ui::run_program blocks here until the program ends.
    StartUpWatch watch;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // A modal widget seen at any single sample sets this for good.
        watch.modal_seen = watch.modal_seen || QApplication::activeModalWidget() != nullptr;
        if (QWidget* notice = sign_in_notice()) {
            if (watch.notice_after_ms < 0) {
                watch.notice_after_ms = clock.elapsed();
            }
            watch.notice_had_window_caption =
                watch.notice_had_window_caption || notice->windowTitle() == QStringLiteral("Sonivane  4.1");
        }
        ui::MainWindow* window = main_window();
        if (window == nullptr) {
            return;
        }
        if (!window->isVisible()) {
            watch.hidden_window_seen = true;
        } else if (watch.visible_after_ms < 0) {
            watch.visible_after_ms = clock.elapsed();
            watch.notice_seen_with_window = sign_in_notice() != nullptr;
            if (once_visible) {
                once_visible(*window);
            } else {
                // With the window as context, the single-shot timer is dropped if the window is
                // destroyed first.
                QTimer::singleShot(100, window, &QWidget::close);
            }
        }
    });
    sampler.start(10);
    // Blocks until the program has ended, so the checks after each run see its final state.
    ui::run_program();
    return watch;
}

QList<QWidget*> visible_top_levels()
{
    QList<QWidget*> visible;
    // Used after a run to show that the program left no window visible.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            visible.append(widget);
        }
    }
    return visible;
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void sign_in_request();
    void window_waits_for_a_slow_portal();
    void unreachable_portal_delays_nothing();
    void exit_routine_releases_the_texts();
    void close_during_a_search_stops_it();
    void skipping_the_sign_in_then_uploading();
    void told_to_end_during_a_download();
    void told_to_end_during_a_lookup();
    void told_to_end_during_the_sign_in();

private:
    test::StandIn m_standin;
};

void StartUpTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void StartUpTest::init()
{
    QVERIFY(m_standin.reset());
}

void StartUpTest::sign_in_request()
{
    const Bytes body = upload::sign_in_body();
    // The body is 54 bytes, begins with username= and ends with &remember=true; the Content-Length
    // header checked below must match this size.
    QCOMPARE(body.size(), std::size_t{54});
    QVERIFY(QByteArray::fromStdString(body).startsWith("username="));
    QVERIFY(QByteArray::fromStdString(body).endsWith("&remember=true"));

    const StartUpWatch watch = run_and_close();

    const QJsonArray requests = m_standin.requests();
    // A start-up with an immediate close makes exactly one request, the sign-in.
    QCOMPARE(requests.size(), 1);
    const QJsonObject request = requests.first().toObject();
    QCOMPARE(request.value(QStringLiteral("scheme")).toString(), QStringLiteral("https"));
    QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(request.value(QStringLiteral("path")).toString(), QStringLiteral("/signin"));
    // Compared without printing: the body holds the account's password.
    QVERIFY2(QByteArray::fromBase64(request.value(QStringLiteral("body_b64")).toString().toLatin1()) ==
                 QByteArray::fromStdString(body),
             "the sign-in body differs from the one built");
    QCOMPARE(header_value(request, QStringLiteral("Content-Type")),
             QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(header_value(request, QStringLiteral("Content-Length")), QStringLiteral("54"));
    QCOMPARE(header_value(request, QStringLiteral("Accept-Language")), QStringLiteral("zh-cn"));
    QVERIFY(header_value(request, QStringLiteral("Referer")).endsWith(QStringLiteral("/signin")));
    QVERIFY(watch.visible_after_ms >= 0);
    QVERIFY(!watch.modal_seen);
    // A quick portal: no notice at all.
    QCOMPARE(watch.notice_after_ms, qint64(-1));
}

void StartUpTest::window_waits_for_a_slow_portal()
{
    // Slows the sign-in route; with this delay the checks below expect the window only after 1000
    // ms or later.
    QVERIFY(m_standin.set_fault(QStringLiteral("signin"), QStringLiteral("slow"), 1.0));

    const StartUpWatch watch = run_and_close();

    // Some sample saw the window built but hidden, so it was kept back rather than built late.
    QVERIFY(watch.hidden_window_seen);
    QVERIFY2(watch.visible_after_ms >= 1000, qPrintable(QString::number(watch.visible_after_ms)));
    QCOMPARE(m_standin.requests().size(), 1);
    // The notice showed while the portal kept the window back, and went
    // before the window came.
    QVERIFY2(watch.notice_after_ms >= 300 && watch.notice_after_ms < watch.visible_after_ms,
             qPrintable(QString::number(watch.notice_after_ms)));
    QVERIFY(!watch.notice_seen_with_window);
    QVERIFY(!watch.notice_had_window_caption);
}

void StartUpTest::close_during_a_search_stops_it()
{
    // Slows the search route so the search is still waiting when the close comes at 200 ms.
    QVERIFY(m_standin.set_fault(QStringLiteral("search"), QStringLiteral("slow"), 5.0));
    QString result = QStringLiteral("unchanged");
    QElapsedTimer clock;
    run_and_close([&](ui::MainWindow& window) {
        ui::SearchPanel& panel = window.controls().search;
        panel.song_name_box->setText(QStringLiteral("晴天"));
        panel.singer_box->setText(QStringLiteral("乐队"));
        // The close request comes from the desktop while the search waits.
        QTimer::singleShot(200, &window, [&window, &clock] {
            // The clock starts at the close, so the elapsed check below measures only how long
            // ending took after it.
            clock.start();
            window.close();
        });
        // Queued at 0 ms, the click runs before the close. result is read only after the click
        // returns, and the test expects it empty: the stopped search wrote nothing to the box.
        QTimer::singleShot(0, &window, [&panel, &result] {
            panel.search_button->click();
            result = panel.result_box->text();
        });
    });
    // The search stopped at once and said nothing; then the program ended and
    // ran its exit routine.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(result, QString());
    // An empty query_url after the run shows that the exit routine cleared the search texts.
    QVERIFY(search_state().query_url.empty());
}

void StartUpTest::unreachable_portal_delays_nothing()
{
    // Points the HTTPS services at an address where nothing listens, so the sign-in cannot
    // connect.
    qputenv("SONIVANE_SERVICE_HTTPS", test::closed_address().toUtf8());

    const StartUpWatch watch = run_and_close();

    // Restored before any check, so a failing check cannot leave later tests pointed at the closed
    // address.
    m_standin.redirect_services();
    // A refused connection must not hold the window back: it shows within a second and without any
    // modal widget.
    QVERIFY2(watch.visible_after_ms >= 0 && watch.visible_after_ms < 1000,
             qPrintable(QString::number(watch.visible_after_ms)));
    QVERIFY(!watch.modal_seen);
}

void StartUpTest::exit_routine_releases_the_texts()
{
    // Fills the search state first, so emptiness after the run can come only from the exit
    // routine.
    song_link_search(Text("a"), Text("b"));
    QVERIFY(!search_state().query_url.empty());

    run_and_close();

    QVERIFY(search_state().query_url.empty());
    QVERIFY(search_state().mp3_server_base.empty());
}

void StartUpTest::skipping_the_sign_in_then_uploading()
{
    // Slows the sign-in beyond the 2 s at which the test expects the skip button.
    QVERIFY(m_standin.set_fault(QStringLiteral("signin"), QStringLiteral("slow"), 3.0));
    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("song.mp3"));
    QFile file(song);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, 's'));
    file.close();
    // Message boxes answer as scripted and the next file dialog returns song, so the upload runs
    // without anyone clicking.
    desktop::script_message_boxes(true);
    desktop::set_next_chosen_file(song);
    // The notice's 跳过, clicked as soon as it is offered.
    QElapsedTimer clock;
    clock.start();
    qint64 offered_after_ms = -1;
    QTimer skipper;
    QObject::connect(&skipper, &QTimer::timeout, [&] {
        QWidget* notice = sign_in_notice();
        // The button is looked up by object name inside the notice; it is nullptr until both
        // exist.
        auto* skip = notice != nullptr ? notice->findChild<QPushButton*>(QStringLiteral("跳过登录")) : nullptr;
        // offered_after_ms doubles as a guard, so the button is clicked only the first time it is
        // seen.
        if (offered_after_ms < 0 && skip != nullptr && skip->isVisible()) {
            offered_after_ms = clock.elapsed();
            skip->click();
        }
    });
    skipper.start(10);
    const auto routes = [this] {
        QStringList names;
        for (const QJsonValue& request : m_standin.requests()) {
            names << request.toObject().value(QStringLiteral("route")).toString();
        }
        return names;
    };
    QStringList routes_while_signing_in;
    QString status;

    const StartUpWatch watch = run_and_close([&](ui::MainWindow& window) {
        window.controls().upload_panel_button->click();
        // Taken 400 ms after the window shows, while the slow sign-in is still running, to record
        // which routes had been hit by then.
        QTimer::singleShot(400, [&] { routes_while_signing_in = routes(); });
        // The upload click runs from the event loop after once_visible returns; status is read
        // once the click returns, and the window closes right after.
        QTimer::singleShot(0, &window, [&window, &status] {
            window.controls().upload.upload_button->click();
            status = window.controls().upload.upload_status_label->text();
            window.close();
        });
    });

    // Reset so the scripted answers and the chosen file do not reach later tests.
    desktop::reset_message_boxes();
    desktop::reset_file_dialogs();
    // 跳过 came at 2 s and the window showed at once, before the portal answered.
    QVERIFY2(offered_after_ms >= 2000 && offered_after_ms < 2500, qPrintable(QString::number(offered_after_ms)));
    QVERIFY2(watch.visible_after_ms >= offered_after_ms && watch.visible_after_ms < 2800,
             qPrintable(QString::number(watch.visible_after_ms)));
    // The upload waited for the sign-in, then went as usual, its public link
    // checked last.
    QCOMPARE(routes_while_signing_in, QStringList{QStringLiteral("signin")});
    // After the sign-in, the file is checked, then uploaded, then its public link is fetched, in
    // that order.
    QCOMPARE(routes(), (QStringList{QStringLiteral("signin"), QStringLiteral("file-stat"), QStringLiteral("upload"),
                                    QStringLiteral("mp3")}));
    QCOMPARE(status, QStringLiteral("双击链接复制"));
}

void StartUpTest::told_to_end_during_a_download()
{
    // SIGTERM (a logout, kill) ends the program as a close answered Yes does.
    QVERIFY(m_standin.set_fault(QStringLiteral("blob"), QStringLiteral("drip"), 0.01));
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("song.mp3"));
    desktop::script_message_boxes(true);
    // The save dialog returns target, which must not exist after the run.
    desktop::set_next_save_path(target);
    run_and_close([&](ui::MainWindow& window) {
        window.controls().list.picked_link_label->setText(
            QStringLiteral("http://%1/blob/100000.mp3").arg(m_standin.http_address()));
        window.controls().list.download_button->click();
        // std::raise delivers SIGTERM to this process from the main thread's event loop, while the
        // download is under way.
        QTimer::singleShot(500, [] { std::raise(SIGTERM); });
    });
    desktop::reset_save_dialogs();
    // Nothing of the download is left, no window stays, the exit routine ran.
    QVERIFY(desktop::shown_messages().empty());
    desktop::reset_message_boxes();
    QVERIFY(!QFile::exists(target));
    // No partial download is left in the folder.
    QVERIFY(test::partial_files(folder.path()).isEmpty());
    QVERIFY(visible_top_levels().isEmpty());
    // An empty mp3_server_base shows that the exit routine ran.
    QVERIFY(search_state().mp3_server_base.empty());
}

void StartUpTest::told_to_end_during_a_lookup()
{
    QVERIFY(m_standin.set_fault(QStringLiteral("bgm-list"), QStringLiteral("drip"), 0.01));
    // Removing the page first means its presence after the run could come only from the
    // interrupted lookup.
    QFile::remove(musiclist::list_page_path());
    const QString folder = QFileInfo(musiclist::list_page_path()).absolutePath();
    // The folder may already hold partial files, so the check compares against this snapshot and
    // not against an empty list.
    const QStringList partial_before = test::partial_files(folder);
    run_and_close([&](ui::MainWindow& window) {
        window.controls().list.qq_box->setText(QStringLiteral("4827150"));
        QTimer::singleShot(500, [] { std::raise(SIGTERM); });
        // The lookup starts from the event loop after the callback; SIGTERM at 500 ms interrupts
        // it while the list route drips.
        QTimer::singleShot(0, &window, [&window] { window.controls().list.lookup_button->click(); });
    });
    QVERIFY(!QFile::exists(musiclist::list_page_path()));
    QCOMPARE(test::partial_files(folder), partial_before);
    QVERIFY(visible_top_levels().isEmpty());
}

void StartUpTest::told_to_end_during_the_sign_in()
{
    // The sign-in gets no answer, so start-up is still waiting when SIGTERM arrives.
    QVERIFY(m_standin.set_fault(QStringLiteral("signin"), QStringLiteral("silent")));
    // Armed before run_program, so it fires during the sign-in wait, before any window shows.
    QTimer::singleShot(500, [] { std::raise(SIGTERM); });
    QElapsedTimer clock;
    clock.start();

    const StartUpWatch watch = run_and_close();

    // The program must end within 2 s of the start despite the unanswered sign-in.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(watch.visible_after_ms, qint64(-1));
    QVERIFY(visible_top_levels().isEmpty());
}

QTEST_MAIN(StartUpTest)
#include "tst_start_up.moc"
