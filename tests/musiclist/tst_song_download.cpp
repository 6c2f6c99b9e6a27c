// Saving the picked song: the save dialog and the overwrite question are
// answered through their seams; the transfers go to the stand-in.
#include "desktop/message_box.h"
#include "desktop/save_dialog.h"
#include "net/worker_pool.h"
#include "platform/file_download.h"
#include "support/files.h"
#include "support/gbk.h"
#include "support/gzip.h"
#include "support/standin.h"
#include "text/codepage.h"
#include "ui/handlers.h"
#include "ui/panels/list_panel.h"
#include "ui/panels/song_download.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace sonivane;
using sonivane::test::as_text;
using sonivane::test::header_value;

namespace {

// Returns a marker text when the file cannot be opened, so a missing file never equals expected
// bytes, not even empty ones.
QByteArray content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Turns a recorded message text back into a QString for comparison with Chinese literals.
QString text_of(const Text& text)
{
    return codepage::qstring_from_text(text);
}

// Only visible top-level widgets are searched, so a hidden or closed progress dialog counts as
// none; the first one found is returned.
QProgressDialog* progress_dialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

} // namespace

class SongDownloadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void saves_the_whole_song();
    void cancel_leaves_nothing();
    void program_end_stops_downloads();
    void second_download_to_one_file_is_refused();
    void closing_asks_first_data();
    void closing_asks_first();
    void failure_says_why_and_leaves_nothing_data();
    void failure_says_why_and_leaves_nothing();
    void replies_that_are_no_song_keep_the_earlier_file_data();
    void replies_that_are_no_song_keep_the_earlier_file();
    void gzip_encoded_song_is_saved_decoded();
    void offers_the_title_else_the_link_name_data();
    void offers_the_title_else_the_link_name();
    void no_to_replacing_asks_again_data();
    void no_to_replacing_asks_again();
    void existing_file_survives_a_failed_replacement();
    void overlong_link_is_refused();

private:
    // Full http URL of path on the address that m_standin reports.
    QString link(const QString& path) const
    {
        return QStringLiteral("http://%1%2").arg(m_standin.http_address(), path);
    }
    // Setting the label is how a link is picked here; the download acts on whatever the label
    // shows.
    void pick(const QString& address) { m_window->controls().list.picked_link_label->setText(address); }
    // What the pick keeps of the list page for the link now picked.
    void keep_title(const char* utf8) { ui::keep_picked_title(m_window->controls().list, as_text(test::gbk(utf8))); }
    void click_download() { m_window->controls().list.download_button->click(); }
    // Found as a child of the window, so the downloads object lives and dies with m_window.
    ui::SongDownloads& downloads() { return *m_window->findChild<ui::SongDownloads*>(); }
    // The default save target; init removes it before each test.
    QString target() const { return m_dir.filePath(QStringLiteral("song.mp3")); }
    // Waits for the next download to end; true when it saved the song.
    bool wait_for_end()
    {
        // The spy is created before waiting, so only an end after this call counts. Argument 1 of
        // finished is the success flag, and a 20 s timeout also gives false.
        QSignalSpy ended(&downloads(), &ui::SongDownloads::finished);
        if (!ended.wait(20000)) {
            return false;
        }
        return ended.first().at(1).toBool();
    }

    // Serves the /blob/ paths, accepts faults and scripted replies, and records the requests it
    // receives. It is started once and reset before each test.
    test::StandIn m_standin;
    // Folder for the save target and for the partial files that tests count.
    QTemporaryDir m_dir;
    // Created in init and destroyed in cleanup, so each test starts with a fresh window and no
    // downloads.
    std::unique_ptr<ui::MainWindow> m_window;
};

void SongDownloadTest::initTestCase()
{
    QString error;
    // If starting fails, the whole run stops with its error text.
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void SongDownloadTest::init()
{
    // Drops the faults and scripted replies left by the previous test.
    QVERIFY(m_standin.reset());
    QFile::remove(target());
    // Message boxes are answered from the queue filled by set_next_answer and are recorded for
    // shown_messages.
    desktop::script_message_boxes(true);
    m_window = ui::create_main_window();
}

void SongDownloadTest::cleanup()
{
    // The window goes first, and then the queued answers and save paths are cleared for the next
    // test.
    m_window.reset();
    desktop::reset_message_boxes();
    desktop::reset_save_dialogs();
}

void SongDownloadTest::saves_the_whole_song()
{
    // No title was kept, so the offered name is the link's last path segment.
    pick(link(QStringLiteral("/blob/300000.mp3")));
    desktop::set_next_save_path(target());
    click_download();
    QCOMPARE(desktop::offered_save_names(), std::vector<QString>{QStringLiteral("300000.mp3")});
    QVERIFY(progress_dialog() != nullptr);
    // Non-modal, so the window stays usable while the song arrives.
    QCOMPARE(progress_dialog()->windowModality(), Qt::NonModal);

    QVERIFY(wait_for_end());
    QCOMPARE(content(target()), test::blob_bytes(300000));
    // Once the song is in place, no partial file remains.
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
    QVERIFY(progress_dialog() == nullptr);
    // Exactly one message, the completion notice.
    QCOMPARE(desktop::shown_messages().size(), 1u);
    QVERIFY(text_of(desktop::shown_messages().front().text).startsWith(QStringLiteral("下载完成")));
}

void SongDownloadTest::cancel_leaves_nothing()
{
    // The drip fault slows the body, so the download is still running when the test acts on it.
    QVERIFY(m_standin.set_fault(QStringLiteral("blob"), QStringLiteral("drip"), 0.01));
    pick(link(QStringLiteral("/blob/100000.mp3")));
    desktop::set_next_save_path(target());
    click_download();
    QProgressDialog* dialog = progress_dialog();
    QVERIFY(dialog != nullptr);
    // Width and button position are taken before any progress text appears.
    const int width = dialog->width();
    const QPoint cancel_at = dialog->findChild<QPushButton*>()->mapTo(dialog, QPoint());
    // Progress follows the bytes that really arrived, against the total.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->labelText().contains(QStringLiteral(" / ")), 10000);
    // The longer text does not move 取消.
    QCOMPARE(dialog->width(), width);
    QCOMPARE(dialog->findChild<QPushButton*>()->mapTo(dialog, QPoint()), cancel_at);
    // While the transfer runs, its data sits in one partial file, not in the target.
    QCOMPARE(test::partial_files(m_dir.path()).size(), 1);

    QElapsedTimer clock;
    clock.start();
    QSignalSpy ended(&downloads(), &ui::SongDownloads::finished);
    dialog->findChild<QPushButton*>()->click();
    QVERIFY(ended.wait(5000));
    // Cancelling must end the transfer within 500 ms rather than wait for the slowed body.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!QFile::exists(target()));
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
    // A cancel shows no message.
    QCOMPARE(desktop::shown_messages().size(), 0u);
}

void SongDownloadTest::program_end_stops_downloads()
{
    // The program's end stops every worker of the request engine: the
    // downloads' transfers are among them.
    QVERIFY(m_standin.set_fault(QStringLiteral("blob"), QStringLiteral("drip"), 0.01));
    pick(link(QStringLiteral("/blob/100000.mp3")));
    desktop::set_next_save_path(target());
    click_download();
    // Waits until bytes have arrived, so the stop hits a transfer in progress.
    QTRY_VERIFY_WITH_TIMEOUT(progress_dialog()->labelText().contains(QStringLiteral("已接收")), 10000);

    QElapsedTimer clock;
    clock.start();
    QSignalSpy ended(&downloads(), &ui::SongDownloads::finished);
    net::stop_all_workers();
    // stop_all_workers itself must return within 500 ms; finished may come afterwards and must
    // report failure.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.first().at(1).toBool(), false);
    QVERIFY(!QFile::exists(target()));
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
    QCOMPARE(desktop::shown_messages().size(), 0u);
}

void SongDownloadTest::second_download_to_one_file_is_refused()
{
    QVERIFY(m_standin.set_fault(QStringLiteral("blob"), QStringLiteral("drip"), 0.01));
    pick(link(QStringLiteral("/blob/100000.mp3")));
    desktop::set_next_save_path(target());
    click_download();
    QTRY_VERIFY_WITH_TIMEOUT(progress_dialog()->labelText().contains(QStringLiteral("已接收")), 10000);

    // The same file again, by another path to it.
    desktop::set_next_save_path(m_dir.path() + QStringLiteral("/./song.mp3"));
    // The second click is refused before any request: one download still runs, one message is
    // shown, and the server has seen one request.
    click_download();
    QCOMPARE(downloads().running(), 1);
    QCOMPARE(desktop::shown_messages().size(), 1u);
    QCOMPARE(text_of(desktop::shown_messages().front().text), QStringLiteral("该文件正在下载，请等它完成或先取消。"));
    QCOMPARE(m_standin.requests().size(), 1);

    QSignalSpy ended(&downloads(), &ui::SongDownloads::finished);
    // Cancels the first download so no partial file is left behind.
    progress_dialog()->findChild<QPushButton*>()->click();
    QVERIFY(ended.wait(5000));
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
}

void SongDownloadTest::closing_asks_first_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No keeps everything") << int(desktop::result_no);
    QTest::newRow("Yes cancels and closes") << int(desktop::result_yes);
}

void SongDownloadTest::closing_asks_first()
{
    QFETCH(int, answer);
    // Keeps the application running after the window closes, so the later tests still have a
    // working event loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_standin.set_fault(QStringLiteral("blob"), QStringLiteral("drip"), 0.01));
    // The window is shown so that close() goes through the window's close handling.
    m_window->show();
    pick(link(QStringLiteral("/blob/100000.mp3")));
    desktop::set_next_save_path(target());
    click_download();
    QTRY_VERIFY_WITH_TIMEOUT(progress_dialog()->labelText().contains(QStringLiteral("已接收")), 10000);
    // Queued before close(), which asks the question.
    desktop::set_next_answer(answer);

    m_window->close();

    QCOMPARE(desktop::shown_messages().size(), 1u);
    // The number of running transfers is part of the text, and \r\n separates its two lines.
    QCOMPARE(text_of(desktop::shown_messages().front().text),
             QStringLiteral("还有 1 个传输正在进行，关闭窗口将取消它们。\r\n确定要关闭吗？"));
    QVERIFY(desktop::shown_messages().front().buttons == desktop::MessageButtons::yes_no);
    if (answer == desktop::result_no) {
        QVERIFY(m_window->isVisible());
        QCOMPARE(downloads().running(), 1);
        QVERIFY(progress_dialog() != nullptr);
        QCOMPARE(test::partial_files(m_dir.path()).size(), 1);
        // Cancelled here so that the download does not outlive the test.
        downloads().cancel_all();
        return;
    }
    // Nothing of the download outlives the window.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 2000);
    QCOMPARE(downloads().running(), 0);
    QVERIFY(progress_dialog() == nullptr);
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
    QVERIFY(!QFile::exists(target()));
    // The closing question stays the only message; cancelling this way adds none.
    QCOMPARE(desktop::shown_messages().size(), 1u);
}

void SongDownloadTest::failure_says_why_and_leaves_nothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");

    // An empty fault sets nothing; the 404 comes from a path that does not exist.
    QTest::newRow("404") << ""
                         << "/blob/none.mp3"
                         << "下载失败：服务器返回 404";
    QTest::newRow("dropped connection") << "close"
                                        << "/blob/1000.mp3"
                                        << "下载失败：服务器没有返回数据";
    QTest::newRow("cut off mid-body") << "truncate"
                                      << "/blob/100000.mp3"
                                      << "下载失败：连接中断，文件不完整";
}

void SongDownloadTest::failure_says_why_and_leaves_nothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, path);
    QFETCH(QString, message);
    if (!fault.isEmpty()) {
        QVERIFY(m_standin.set_fault(QStringLiteral("blob"), fault));
    }
    pick(link(path));
    desktop::set_next_save_path(target());
    click_download();
    // wait_for_end is false both for a failed end and for a timeout; the message and the files
    // tell them apart.
    QVERIFY(!wait_for_end());
    QCOMPARE(desktop::shown_messages().size(), 1u);
    QCOMPARE(text_of(desktop::shown_messages().front().text), message);
    QVERIFY(!QFile::exists(target()));
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
}

void SongDownloadTest::replies_that_are_no_song_keep_the_earlier_file_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // An empty 200 and a 204 both count as an empty reply.
    QTest::newRow("empty 200") << 200 << QByteArray() << "下载失败：服务器返回的内容是空的";
    QTest::newRow("204") << 204 << QByteArray() << "下载失败：服务器返回的内容是空的";
    // Leading blanks before the HTML do not hide it from the audio check.
    QTest::newRow("HTML error page with 200")
        << 200 << QByteArray("\n  <!DOCTYPE html><html><body>server busy</body></html>") << "下载失败：不是音频文件";
    // A byte-order mark before the XML does not hide it either.
    QTest::newRow("XML with a byte-order mark")
        << 200 << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?><error/>") << "下载失败：不是音频文件";
}

void SongDownloadTest::replies_that_are_no_song_keep_the_earlier_file()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // The earlier file at the target, which the failed download must leave alone.
    QFile file(target());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the earlier song");
    file.close();
    QVERIFY(m_standin.script(QStringLiteral("/blob/odd.mp3"), status, {}, body));
    pick(link(QStringLiteral("/blob/odd.mp3")));
    desktop::set_next_save_path(target());
    // Yes to replacing, so that the download really starts.
    desktop::set_next_answer(desktop::result_yes);

    click_download();

    QVERIFY(!wait_for_end());
    // back() is used because the replace question comes first and the failure message comes last.
    QCOMPARE(text_of(desktop::shown_messages().back().text), message);
    QCOMPARE(content(target()), QByteArray("the earlier song"));
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
}

void SongDownloadTest::gzip_encoded_song_is_saved_decoded()
{
    // The reply is gzip-packed and carries a matching Content-Encoding header.
    QVERIFY(m_standin.script(QStringLiteral("/blob/packed.mp3"), 200, {{"Content-Encoding", "gzip"}},
                             test::gzip(test::blob_bytes(50000))));
    pick(link(QStringLiteral("/blob/packed.mp3")));
    desktop::set_next_save_path(target());

    click_download();

    QVERIFY(wait_for_end());
    QCOMPARE(content(target()), test::blob_bytes(50000));
    // The request must have carried headers, and its Accept-Encoding must offer gzip.
    QVERIFY(m_standin.last_request().value(QStringLiteral("headers")).toArray().size() > 0);
    QVERIFY(header_value(m_standin.last_request(), QStringLiteral("Accept-Encoding")).contains(QStringLiteral("gzip")));
}

void SongDownloadTest::offers_the_title_else_the_link_name_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("kept_for"); // the link picked with the title
    QTest::addColumn<QString>("offered");

    // The link that the download is made from in every row.
    const QString picked = QStringLiteral("/x/acf8bfc4955e532.mp3");
    QTest::newRow("the page's title") << "老街" << picked << "老街.mp3";
    // Made safe by the same rules as title_file_name: / : ? become '_', and CON inside a longer
    // name is no device.
    QTest::newRow("a title made safe") << "AC/DC: CON?" << picked << "AC_DC_ CON_.mp3";
    QTest::newRow("no title") << "" << picked << "acf8bfc4955e532.mp3";
    // A title of blanks trims to nothing, so the link's name is offered.
    QTest::newRow("a title of blanks") << " 　 " << picked << "acf8bfc4955e532.mp3";
    // The label took another link without a pick: the title is another song's.
    QTest::newRow("the title of an earlier pick") << "老街"
                                                  << "/x/1.mp3"
                                                  << "acf8bfc4955e532.mp3";
}

void SongDownloadTest::offers_the_title_else_the_link_name()
{
    QFETCH(QString, title);
    QFETCH(QString, kept_for);
    QFETCH(QString, offered);
    // The title is kept for whatever link the label shows at that moment, and then the label moves
    // to the link that is downloaded.
    pick(link(kept_for));
    keep_title(title.toUtf8().constData());
    pick(link(QStringLiteral("/x/acf8bfc4955e532.mp3")));
    // The save dialog is cancelled, so only the offered name is checked and nothing starts.
    desktop::set_next_save_path(std::nullopt);

    click_download();

    QCOMPARE(desktop::offered_save_names(), std::vector<QString>{offered});
    QCOMPARE(downloads().running(), 0);
    QCOMPARE(desktop::shown_messages().size(), 0u);
}

// No to replacing an existing file goes back to the dialog, which offers the
// name just chosen in its folder; what is chosen then is asked about afresh.
void SongDownloadTest::no_to_replacing_asks_again_data()
{
    QTest::addColumn<QString>("second_choice"); // empty: cancelled
    QTest::addColumn<int>("second_answer");     // to replacing, when asked
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("saved");

    // -1 queues no second answer because no second question is expected.
    QTest::newRow("No, then Cancel") << "" << -1 << 2 << 1 << false;
    QTest::newRow("No, then the same file and Yes") << "song.mp3" << int(desktop::result_yes) << 2 << 2 << true;
    // The third dialog, offered the same name again, is cancelled.
    QTest::newRow("No, then the same file and No") << "song.mp3" << int(desktop::result_no) << 3 << 2 << false;
    QTest::newRow("No, then a new file") << "other.mp3" << -1 << 2 << 1 << true;
}

void SongDownloadTest::no_to_replacing_asks_again()
{
    QFETCH(QString, second_choice);
    QFETCH(int, second_answer);
    QFETCH(int, dialogs);
    QFETCH(int, questions);
    QFETCH(bool, saved);
    // Full path of the second choice, or empty when the second dialog is cancelled.
    const QString second = second_choice.isEmpty() ? QString() : m_dir.filePath(second_choice);
    // Clears other.mp3 from an earlier row, so the new-file row is not asked about replacing.
    QFile::remove(m_dir.filePath(QStringLiteral("other.mp3")));
    QFile file(target());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    pick(link(QStringLiteral("/blob/1000.mp3")));
    keep_title("老街");
    // Save paths are used in queue order: the first dialog returns the target, and the second
    // returns the second choice or cancels.
    desktop::set_next_save_path(target());
    desktop::set_next_save_path(second.isEmpty() ? std::nullopt : std::optional<QString>(second));
    // The first answer is always No to replacing the target.
    desktop::set_next_answer(desktop::result_no);
    if (second_answer >= 0) {
        desktop::set_next_answer(second_answer);
    }

    click_download();

    // The first dialog offers the kept title; every later one offers the full path just chosen.
    std::vector<QString> offered(static_cast<std::size_t>(dialogs), target());
    offered.front() = QStringLiteral("老街.mp3");
    QCOMPARE(desktop::offered_save_names(), offered);
    // The last dialog opens in the folder of the file chosen before it.
    QCOMPARE(desktop::offered_save_folders().back(), m_dir.path());
    QCOMPARE(desktop::shown_messages().size(), static_cast<std::size_t>(questions));
    for (const desktop::ShownMessage& shown : desktop::shown_messages()) {
        QCOMPARE(text_of(shown.text), QStringLiteral("文件已存在，是否替换？"));
    }
    if (saved) {
        QVERIFY(wait_for_end());
        QCOMPARE(content(second), test::blob_bytes(1000));
    } else {
        QCOMPARE(downloads().running(), 0);
        QCOMPARE(m_standin.requests().size(), 0);
    }
    // When the second choice is not the target, the target must still hold "kept".
    if (second != target()) {
        QCOMPARE(content(target()), QByteArray("kept"));
    }
}

void SongDownloadTest::existing_file_survives_a_failed_replacement()
{
    QFile file(target());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    // Makes the /blob/ reply fail with status 500, as the expected message shows.
    QVERIFY(m_standin.set_fault(QStringLiteral("blob"), QStringLiteral("status"), 0, 500));
    pick(link(QStringLiteral("/blob/1000.mp3")));
    desktop::set_next_save_path(target());
    desktop::set_next_answer(desktop::result_yes);
    click_download();
    QVERIFY(!wait_for_end());
    QCOMPARE(text_of(desktop::shown_messages().back().text), QStringLiteral("下载失败：服务器返回 500"));
    // Saying Yes to replacing does not lose the old file when the new download fails.
    QCOMPARE(content(target()), QByteArray("kept"));
}

void SongDownloadTest::overlong_link_is_refused()
{
    // Pads the link to exactly 1024 characters, which is refused with a warning before any save
    // dialog is offered.
    const QString base = link(QStringLiteral("/blob/10.mp3?pad="));
    pick(base + QString(1024 - base.size(), QLatin1Char('x')));
    click_download();
    QCOMPARE(desktop::shown_messages().size(), 1u);
    QCOMPARE(text_of(desktop::shown_messages().front().text), QStringLiteral("链接太长，无法下载！"));
    QCOMPARE(text_of(desktop::shown_messages().front().caption), QStringLiteral("警告"));
    QVERIFY(desktop::offered_save_names().empty());

    // One character shorter, 1023 in all, is accepted and downloads in full.
    pick(base + QString(1023 - base.size(), QLatin1Char('x')));
    desktop::set_next_save_path(target());
    click_download();
    QVERIFY(wait_for_end());
    QCOMPARE(content(target()), test::blob_bytes(10));
}

QTEST_MAIN(SongDownloadTest)
#include "tst_song_download.moc"
