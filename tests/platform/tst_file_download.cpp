#include "platform/file_download.h"
#include "platform/program_directory.h"
#include "support/files.h"
#include "support/standin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace sonivane;
using platform::TransferEnd;

class FileDownloadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void success_replaces_the_file();
    void failure_keeps_the_earlier_file_data();
    void failure_keeps_the_earlier_file();
    void untrusted_certificate();
    void cancel_stops_at_once();
    void files_of_the_user_survive_data();
    void files_of_the_user_survive();
    void longest_name_is_downloaded_to();
    void program_directory_falls_back_to_the_cache();

private:
    Text http(const QByteArray& path) const
    {
        return Text(("http://" + m_standin.http_address().toUtf8() + path).toStdString());
    }
    // Fixed download target inside the temporary folder; init deletes it, so each test starts
    // without it.
    QString target() const { return m_dir.filePath(QStringLiteral("4827150.php.html")); }
    // Stands in for the result of an earlier download; failure tests expect to read "earlier list"
    // back afterwards. If open fails, QVERIFY records the failure but only returns from this
    // helper, so the calling test goes on.
    void write_earlier_file() const
    {
        QFile file(target());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier list");
    }
    // Answers "(missing)" when the file cannot be opened, so a missing file can never compare
    // equal to an expected body.
    QByteArray target_content() const
    {
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    test::StandIn m_standin;
    QTemporaryDir m_dir;
};

void FileDownloadTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void FileDownloadTest::init()
{
    QVERIFY(m_standin.reset());
    QFile::remove(target());
}

// A 100000-byte body is downloaded over an earlier file; the file must end up holding exactly that
// body, and the progress reports must never go backwards.
void FileDownloadTest::success_replaces_the_file()
{
    write_earlier_file();
    const QByteArray body(100000, 'x');
    QVERIFY(m_standin.script(QStringLiteral("/list"), 200, {{"Content-Type", "text/html"}}, body));
    // Starting at -1 means a first report of 0 received is not counted as going backwards.
    std::int64_t last_received = -1;
    bool went_backwards = false;
    // The query string rides on a path whose route is scripted as "/list"; the test expects the
    // scripted 200 reply.
    platform::TransferRequest request = platform::download_request(http("/list?qq=1"));
    request.progress = [&](const platform::TransferProgress& moved) {
        went_backwards = went_backwards || moved.received < last_received;
        last_received = moved.received;
    };

    const platform::TransferOutcome outcome = platform::download_to_file(request, target());

    QCOMPARE(platform::download_code(outcome), 0u);
    QCOMPARE(outcome.status, 200L);
    QCOMPARE(target_content(), body);
    // The last progress report must name every byte, here 100000.
    QCOMPARE(last_received, std::int64_t(body.size()));
    QVERIFY(!went_backwards);
    // A successful download leaves no partial file beside the target.
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
}

void FileDownloadTest::failure_keeps_the_earlier_file_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<int>("end");
    QTest::addColumn<quint32>("code");

    QTest::newRow("dropped connection") << "close" << QByteArray("/list") << false << int(TransferEnd::no_data)
                                        << quint32(0x800C0007);
    QTest::newRow("404") << "" << QByteArray("/no/such/page") << false << int(TransferEnd::http_status)
                         << quint32(0x800C0005);
    QTest::newRow("500") << "status" << QByteArray("/list") << false << int(TransferEnd::http_status)
                         << quint32(0x800C0008);
    QTest::newRow("body cut off") << "truncate" << QByteArray("/list") << false << int(TransferEnd::cut_off)
                                  << quint32(0x800C0008);
    QTest::newRow("nobody listening") << "" << QByteArray("/list") << true << int(TransferEnd::cannot_connect)
                                      << quint32(0x800C0004);
}

void FileDownloadTest::failure_keeps_the_earlier_file()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, path);
    QFETCH(bool, unreachable);
    QFETCH(int, end);
    QFETCH(quint32, code);
    write_earlier_file();
    // The route is scripted even for the 404 row, which asks for a different path and so gets no
    // scripted reply.
    QVERIFY(m_standin.script(QStringLiteral("/list"), 200, {}, QByteArray(5000, 'y')));
    if (!fault.isEmpty()) {
        QVERIFY(m_standin.set_fault(QStringLiteral("*"), fault, 0, 500));
    }
    const Text url =
        unreachable ? Text(("http://" + test::closed_address().toUtf8() + path).toStdString()) : http(path);

    const platform::TransferOutcome outcome = platform::download_to_file(platform::download_request(url), target());

    QCOMPARE(int(outcome.end), end);
    QCOMPARE(platform::download_code(outcome), code);
    // Whatever the ending, the earlier file's content must be untouched.
    QCOMPARE(target_content(), QByteArray("earlier list"));
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
}

void FileDownloadTest::untrusted_certificate()
{
    const QByteArray ca = qgetenv("SONIVANE_CA_FILE");
    qunsetenv("SONIVANE_CA_FILE");
    const Text url(("https://" + m_standin.https_address().toUtf8() + "/list").toStdString());
    const platform::TransferOutcome outcome = platform::download_to_file(platform::download_request(url), target());
    qputenv("SONIVANE_CA_FILE", ca);
    QCOMPARE(platform::download_code(outcome), 0x800C000Eu);
    // init removed the target, so a refused certificate must not create one.
    QVERIFY(!QFile::exists(target()));
}

// Runs the download on a worker thread over a slowly dripped body, waits until some bytes arrive,
// then cancels from the test thread; the worker must finish within 300 ms with a cancelled ending
// and leave no file at all.
void FileDownloadTest::cancel_stops_at_once()
{
    QVERIFY(m_standin.script(QStringLiteral("/slow"), 200, {}, QByteArray(1000, 'z')));
    QVERIFY(m_standin.set_fault(QStringLiteral("*"), QStringLiteral("drip"), 0.05));
    platform::TransferRequest request = platform::download_request(http("/slow"));
    // Atomic because the worker thread's progress callback writes it while
    // QTRY_VERIFY_WITH_TIMEOUT reads it here.
    std::atomic<bool> started{false};
    request.progress = [&](const platform::TransferProgress& moved) { started = started || moved.received > 0; };
    platform::TransferOutcome outcome;
    // Request and outcome are captured by reference; outcome is read only after join, once the
    // worker is done with it.
    std::thread worker([&] { outcome = platform::download_to_file(request, target()); });
    // Polls for up to 5000 ms and fails the test if no byte has arrived by then.
    QTRY_VERIFY_WITH_TIMEOUT(started, 5000);
    QElapsedTimer clock;
    clock.start();
    request.cancel.cancel();
    worker.join();
    // On failure, the message gives the elapsed milliseconds.
    QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(int(outcome.end), int(TransferEnd::cancelled));
    QCOMPARE(platform::download_code(outcome), 0x80004004u);
    QVERIFY(!QFile::exists(target()));
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
}

// Six rows: a plain "<target>.part" file or a symlink of that name, each crossed with a done,
// failed or cancelled download.
void FileDownloadTest::files_of_the_user_survive_data()
{
    QTest::addColumn<bool>("link");      // <target>.part is a link to another file of the user's
    QTest::addColumn<QString>("ending"); // done, failed or cancelled

    for (const bool link : {false, true}) {
        for (const char* ending : {"done", "failed", "cancelled"}) {
            QTest::addRow("%s, %s", link ? "link at <target>.part" : "<target>.part of the user's", ending)
                << link << QString::fromLatin1(ending);
        }
    }
}

// A download must neither overwrite nor remove a user's file named "<target>.part", nor the file
// that such a link points to, however the download ends.
void FileDownloadTest::files_of_the_user_survive()
{
    QFETCH(bool, link);
    QFETCH(QString, ending);
    // The user's own files: "keep.mp3.part" (or a link of that name to
    // "other.mp3"), beside the target the download writes.
    const QString target = m_dir.filePath(QStringLiteral("keep.mp3"));
    // The file whose bytes are checked afterwards: other.mp3 when the .part name is a link,
    // otherwise the .part file itself.
    const QString users = link ? m_dir.filePath(QStringLiteral("other.mp3")) : target + QStringLiteral(".part");
    QFile own(users);
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.write("the user's own bytes");
    own.close();
    if (link) {
        QVERIFY(QFile::link(users, target + QStringLiteral(".part")));
    }
    // "failed" is produced by a 500 status, and "cancelled" by cancelling before the download
    // starts.
    QVERIFY(m_standin.script(QStringLiteral("/song"), ending == QStringLiteral("failed") ? 500 : 200, {},
                             QByteArray(4000, 's')));
    platform::TransferRequest request = platform::download_request(http("/song"));
    if (ending == QStringLiteral("cancelled")) {
        request.cancel.cancel();
    }

    const platform::TransferOutcome outcome = platform::download_to_file(request, target);

    // Only the "done" rows may end in TransferEnd::done.
    QCOMPARE(outcome.end == TransferEnd::done, ending == QStringLiteral("done"));
    QFile again(users);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), QByteArray("the user's own bytes"));
    // The link must still be a link, and a plain .part file must not have been turned into one.
    QCOMPARE(QFileInfo(target + QStringLiteral(".part")).isSymLink(), link);
    QVERIFY(test::partial_files(m_dir.path()).isEmpty());
    // The target exists only after a finished download.
    QCOMPARE(QFile::exists(target), ending == QStringLiteral("done"));
    // Cleanup by hand, because this target differs from target(), which is the only file init
    // removes.
    QFile::remove(target);
    QFile::remove(target + QStringLiteral(".part"));
    QFile::remove(users);
}

void FileDownloadTest::longest_name_is_downloaded_to()
{
    // 255 bytes is the longest name a folder takes; the partial file's own
    // name is short, so it fits beside it.
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".mp3");
    // 251 'n' characters plus ".mp3" gives 255, the full length the name allows; the download must
    // still finish and write all 3000 bytes.
    const QString target = m_dir.filePath(name);
    QVERIFY(m_standin.script(QStringLiteral("/song"), 200, {}, QByteArray(3000, 'l')));

    const platform::TransferOutcome outcome =
        platform::download_to_file(platform::download_request(http("/song")), target);

    QCOMPARE(int(outcome.end), int(TransferEnd::done));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray(3000, 'l'));
}

void FileDownloadTest::program_directory_falls_back_to_the_cache()
{
    // A writable folder is chosen as it is.
    QCOMPARE(platform::choose_program_directory(m_dir.path()), m_dir.path());
    // No file can be made under /proc, whoever runs the test.
    const QString chosen = platform::choose_program_directory(QStringLiteral("/proc"));
    // Falls back to the cache location, which must also exist once chosen.
    QCOMPARE(chosen, QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    QVERIFY(QDir(chosen).exists());
}

QTEST_GUILESS_MAIN(FileDownloadTest)
#include "tst_file_download.moc"
