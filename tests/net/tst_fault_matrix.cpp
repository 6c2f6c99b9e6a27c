// Every request path against every fault the stand-in can play and every
// odd reply a server may give: each ends within its time-out with its
// defined outcome, never a crash, a hang, a failure taken for success, or a
// partial file.
#include "musiclist/song_file.h"
#include "net/failure_reason.h"
#include "net/web_request.h"
#include "platform/file_download.h"
#include "search/song_link_search.h"
#include "support/files.h"
#include "support/gzip.h"
#include "support/standin.h"
#include "text/codepage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <vector>

using namespace sonivane;

namespace {

// One time-out serves the engine, the search and the downloads, so every row can be held to the
// same elapsed-time bound.
constexpr int time_out_seconds = 2;

// Outcomes come back as Text in the program's codepage and are turned into QString, so they
// compare with the UTF-8 literals of the table.
QString text_of(const Text& text)
{
    return codepage::qstring_from_text(text);
}

} // namespace

// Every row runs in a fresh StandIn state: init resets it, every_path_every_fault sets up the
// row's fault, and cleanup restores the service redirection.
class FaultMatrixTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void every_path_every_fault_data();
    void every_path_every_fault();

private:
    // The address of `path` on the stand-in, on nothing (refused) or over
    // HTTPS.
    QByteArray address(const QString& scheme, const QString& where, const QByteArray& path) const
    {
        // The refused case ignores the scheme and uses plain HTTP to an address nothing listens
        // on.
        if (where == QStringLiteral("refused")) {
            return "http://" + test::closed_address().toUtf8() + path;
        }
        const QString host = scheme == QStringLiteral("https") ? m_standin.https_address() : m_standin.http_address();
        return scheme.toUtf8() + "://" + host.toUtf8() + path;
    }
    // Sets up one odd reply (see the table) on every path's address; false
    // for a stand-in fault or a situation of the test's own.
    bool script_reply(const QString& reply);
    QString engine(const QByteArray& url);
    QString search();
    QString download(const QByteArray& url, bool song);

    // m_standin is shared by all rows and reset before each one; m_dir holds the single download
    // target whose leftovers the download helper inspects.
    test::StandIn m_standin;
    QTemporaryDir m_dir;
};

void FaultMatrixTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
    // The search has its own time-out, set here to the same two seconds so that a search row ends
    // within the bound checked at the end of each row.
    search::set_search_timeout_for_tests(std::chrono::seconds(time_out_seconds));
}

void FaultMatrixTest::init()
{
    QVERIFY(m_standin.reset());
    // The engine always requests /page, so rows that script no reply still find a 1000-byte 200
    // answer there, and the row's fault acts on that answer.
    QVERIFY(m_standin.script(QStringLiteral("/page"), 200, {}, QByteArray(1000, 'p')));
}

void FaultMatrixTest::cleanup()
{
    // The refused search row points SONIVANE_SERVICE_HTTP at a closed address, so the redirection
    // is set up again after every row.
    m_standin.redirect_services();
}

bool FaultMatrixTest::script_reply(const QString& reply)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int status = 200;
    const QByteArray port = m_standin.http_address().section(QLatin1Char(':'), 1).toUtf8();
    // An empty 200 keeps the defaults: status 200, no headers and an empty body.
    if (reply == QStringLiteral("empty 200")) {
    } else if (reply == QStringLiteral("204")) {
        status = 204;
    } else if (reply == QStringLiteral("gzip")) {
        headers = {{"Content-Encoding", "gzip"}};
        body = test::gzip(test::blob_bytes(1000));
    } else if (reply == QStringLiteral("HTML as a song")) {
        headers = {{"Content-Type", "text/html"}};
        body = "<!DOCTYPE html><html><body>busy</body></html>";
    } else if (reply == QStringLiteral("307 elsewhere") || reply == QStringLiteral("308 elsewhere")) {
        status = reply.startsWith(QStringLiteral("307")) ? 307 : 308;
        headers = {{"Location", "http://localhost:" + port + "/land"}};
    } else if (reply == QStringLiteral("redirect to file:")) {
        status = 302;
        headers = {{"Location", "file:///etc/passwd"}};
    } else {
        return false;
    }
    // The same reply goes on the engine's page, the song file and the search service path, so each
    // request path meets it whichever one the row uses.
    for (const char* path : {"/page", "/blob/1000.mp3", "/fcgi-bin/fcg_weixin_music_search.fcg"}) {
        if (!m_standin.script(QString::fromLatin1(path), status, headers, body)) {
            return false;
        }
    }
    // /land serves the 1000-byte blob, so a redirect that is followed ends in the song bytes; that
    // is why "307 elsewhere" expects done for a song.
    return m_standin.script(QStringLiteral("/land"), 200, {}, test::blob_bytes(1000));
}

// The engine as the sign-in and the upload use it (a POST): "time-out",
// "reply N", or the reason of its failure.
QString FaultMatrixTest::engine(const QByteArray& url)
{
    const net::WebResponse response = net::web_request(
        {.url = Text(url.toStdString()), .method = 1, .post_data = Bytes("a=1"), .timeout_seconds = time_out_seconds});
    // A time-out is recognised by the body being exactly net::timeout_message, before any header
    // check.
    if (response.body == bytes_from_text(net::timeout_message)) {
        return QStringLiteral("time-out");
    }
    const QString block = QString::fromLatin1(response.header_block);
    // Without a status line there was no reply. The row then shows the failure reason, unless a
    // body arrived anyway, which is reported as a failure of its own.
    if (!block.startsWith(QStringLiteral("HTTP/"))) {
        return response.body.empty() ? text_of(net::failure_reason(response)) : QStringLiteral("body without a reply");
    }
    // The second space-separated field of the status line; for example, "HTTP/1.1 500 Internal
    // Server Error" gives "reply 500".
    return QStringLiteral("reply ") + block.section(QLatin1Char(' '), 1, 1);
}

// The song search: its failure reason, or "reply" when the service
// answered.
QString FaultMatrixTest::search()
{
    const search::SearchResult result = search::song_link_search(Text("a"), Text("b"));
    return result.failure.empty() ? QStringLiteral("reply") : text_of(result.failure);
}

// The list page (`song` false) and song downloads: "done", or the reason
// of the failure; a failure leaves neither the target nor a partial file,
// and a song is saved decoded.
QString FaultMatrixTest::download(const QByteArray& url, bool song)
{
    const QString target = m_dir.filePath(QStringLiteral("song.mp3"));
    // An earlier row's file is removed first, so a target found later can only come from this row.
    QFile::remove(target);
    platform::TransferRequest request =
        song ? musiclist::song_request(Text(url.toStdString())) : platform::download_request(Text(url.toStdString()));
    request.timeout = std::chrono::seconds(time_out_seconds);
    // A song download runs musiclist::song_check on the result, while the list page uses the
    // default DownloadCheck.
    const platform::TransferOutcome outcome =
        platform::download_to_file(request, target, song ? &musiclist::song_check : platform::DownloadCheck());
    // Leftovers are looked for before the outcome is read, so a partial file or a target kept
    // after a failure is caught even when the failure reason itself is right.
    if (!test::partial_files(m_dir.path()).isEmpty() ||
        (outcome.end != platform::TransferEnd::done && QFile::exists(target))) {
        return QStringLiteral("partial file left");
    }
    if (outcome.end != platform::TransferEnd::done) {
        return text_of(net::failure_reason(outcome));
    }
    QFile saved(target);
    // The gzip row serves compressed bytes, so this comparison with the uncompressed blob is what
    // shows that a song is saved decoded.
    if (song && (!saved.open(QIODevice::ReadOnly) || saved.readAll() != test::blob_bytes(1000))) {
        return QStringLiteral("saved other bytes than the song's");
    }
    return QStringLiteral("done");
}

void FaultMatrixTest::every_path_every_fault_data()
{
    QTest::addColumn<QString>("fault"); // a stand-in fault mode, an odd reply, "untrusted" or "refused"
    QTest::addColumn<QString>("path");  // engine, search, download (the list page) or song
    QTest::addColumn<QString>("outcome");

    // clang-format off
    const std::vector<std::array<const char*, 5>> table{
        // fault                engine (HTTPS POST)         search                  download                  song
        {"silent",              "time-out",                 "连接超时",             "连接超时",               "连接超时"},
        {"drip",                "time-out",                 "连接超时",             "连接超时",               "连接超时"},
        {"truncate",            "连接中断",                 "连接中断",             "连接中断，文件不完整",   "连接中断，文件不完整"},
        {"status",              "reply 500",                "服务器返回 500",       "服务器返回 500",         "服务器返回 500"},
        {"redirect-loop",       "reply 302",                "重定向次数过多",       "重定向次数过多",         "重定向次数过多"},
        {"bigheaders",          "服务器的回复无法识别",     "reply",                "done",                   ""},
        {"endless",             "服务器返回的数据过大",     "服务器返回的数据过大", "连接超时",               "连接超时"},
        {"untrusted",           "证书或加密连接出错",       "",                     "证书或加密连接出错",     ""},
        {"refused",             "无法连接服务器",           "无法连接服务器",       "无法连接服务器",         ""},
        {"empty 200",           "reply 200",                "reply",                "done",                   "服务器返回的内容是空的"},
        {"204",                 "reply 204",                "reply",                "done",                   "服务器返回的内容是空的"},
        {"gzip",                "reply 200",                "reply",                "done",                   "done"},
        {"HTML as a song",      "reply 200",                "reply",                "done",                   "不是音频文件"},
        {"307 elsewhere",       "服务器转向了不允许的地址", "reply",                "done",                   "done"},
        {"308 elsewhere",       "服务器转向了不允许的地址", "",                     "done",                   ""},
        {"redirect to file:",   "reply 302",                "服务器转向了不允许的地址", "服务器转向了不允许的地址", "服务器转向了不允许的地址"},
    };
    // clang-format on
    const QStringList paths{QStringLiteral("engine"), QStringLiteral("search"), QStringLiteral("download"),
                            QStringLiteral("song")};
    // Column 0 is the fault, and columns 1 to 4 match the paths in order, hence the index i + 1;
    // an empty cell adds no row.
    for (const auto& row : table) {
        for (int i = 0; i < paths.size(); ++i) {
            const QString expected = QString::fromUtf8(row[static_cast<std::size_t>(i) + 1]);
            if (!expected.isEmpty()) {
                // Rows are named like "silent, engine", so a failing case names both its fault and
                // its path.
                QTest::addRow("%s, %s", row[0], qPrintable(paths[i]))
                    << QString::fromUtf8(row[0]) << paths[i] << expected;
            }
        }
    }
}

void FaultMatrixTest::every_path_every_fault()
{
    QFETCH(QString, fault);
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    // script_reply returns false for a fault mode, "untrusted" or "refused"; only the first of
    // these needs set_fault below.
    const bool scripted = script_reply(fault);
    if (fault == QStringLiteral("untrusted")) {
        // With SONIVANE_CA_FILE unset, the HTTPS request is expected to fail with the certificate
        // error given in the table.
        qunsetenv("SONIVANE_CA_FILE");
    } else if (fault == QStringLiteral("refused")) {
        if (path == QStringLiteral("search")) {
            // The search takes its address from SONIVANE_SERVICE_HTTP, not from address(), so a
            // refused search is made by pointing that variable at the closed address.
            qputenv("SONIVANE_SERVICE_HTTP", test::closed_address().toUtf8());
        }
    } else if (!scripted) {
        // The fault is placed on every path ("*"); drip is the one mode given a non-zero value for
        // the third argument.
        QVERIFY(m_standin.set_fault(QStringLiteral("*"), fault, fault == QStringLiteral("drip") ? 0.5 : 0, 500));
    }
    const QString where = fault == QStringLiteral("refused") ? fault : QString();
    // The engine always goes over HTTPS, as the table's header says, and "untrusted" forces HTTPS
    // for the downloads as well.
    const QString secure = fault == QStringLiteral("untrusted") || path == QStringLiteral("engine")
                               ? QStringLiteral("https")
                               : QStringLiteral("http");
    // Scripted replies sit on the plain-HTTP address; the engine reaches
    // them there too.
    const QString scheme = scripted ? QStringLiteral("http") : secure;
    // The clock starts after all setup, so only the request itself is timed.
    QElapsedTimer clock;
    clock.start();

    QString actual;
    if (path == QStringLiteral("engine")) {
        actual = engine(address(scheme, where, "/page"));
    } else if (path == QStringLiteral("search")) {
        actual = search();
    } else {
        actual = download(address(scheme, where, "/blob/1000.mp3"), path == QStringLiteral("song"));
    }

    QCOMPARE(actual, outcome);
    // The bound is time_out_seconds + 2 = 4 seconds, so for example a silent server must give its
    // time-out well before 4000 ms, and no row may hang.
    QVERIFY2(clock.elapsed() < (time_out_seconds + 2) * 1000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(FaultMatrixTest)
#include "tst_fault_matrix.moc"
