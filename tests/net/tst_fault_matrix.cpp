// Every request path against every fault the stand-in can play: each ends
// within its time-out with its defined outcome, never a crash, a hang, a
// failure taken for success, or a partial file.
#include "net/web_request.h"
#include "platform/file_download.h"
#include "search/song_link_search.h"
#include "support/files.h"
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

constexpr int time_out_seconds = 2;

QString text_of(const Text& text)
{
    return codepage::qstring_from_text(text);
}

} // namespace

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
        if (where == QStringLiteral("refused")) {
            return "http://" + test::closed_address().toUtf8() + path;
        }
        const QString host = scheme == QStringLiteral("https") ? m_standin.https_address() : m_standin.http_address();
        return scheme.toUtf8() + "://" + host.toUtf8() + path;
    }
    QString engine(const QByteArray& url);
    QString search();
    QString download(const QByteArray& url);

    test::StandIn m_standin;
    QTemporaryDir m_dir;
};

void FaultMatrixTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
    search::set_search_timeout_for_tests(std::chrono::seconds(time_out_seconds));
}

void FaultMatrixTest::init()
{
    QVERIFY(m_standin.reset());
    QVERIFY(m_standin.script(QStringLiteral("/page"), 200, {}, QByteArray(1000, 'p')));
}

void FaultMatrixTest::cleanup()
{
    m_standin.redirect_services();
}

// The engine (sign-in, file check, upload): "time-out", "failure" (no
// reply: empty body, no header block), or "reply N".
QString FaultMatrixTest::engine(const QByteArray& url)
{
    const net::WebResponse response =
        net::web_request({.url = Text(url.toStdString()), .timeout_seconds = time_out_seconds});
    if (response.body == bytes_from_text(net::timeout_message)) {
        return QStringLiteral("time-out");
    }
    const QString block = QString::fromLatin1(response.header_block);
    if (!block.startsWith(QStringLiteral("HTTP/"))) {
        return response.body.empty() ? QStringLiteral("failure") : QStringLiteral("body without a reply");
    }
    return QStringLiteral("reply ") + block.section(QLatin1Char(' '), 1, 1);
}

// The song search: its failure reason, or "reply" when the service
// answered.
QString FaultMatrixTest::search()
{
    const search::SearchResult result = search::song_link_search(Text("a"), Text("b"));
    return result.failure.empty() ? QStringLiteral("reply") : text_of(result.failure);
}

// The list page and song downloads: how the transfer ended; a failure
// leaves neither the target nor its partial file.
QString FaultMatrixTest::download(const QByteArray& url)
{
    const QString target = m_dir.filePath(QStringLiteral("song.mp3"));
    QFile::remove(target);
    platform::TransferRequest request = platform::download_request(Text(url.toStdString()));
    request.timeout = std::chrono::seconds(time_out_seconds);
    const platform::TransferOutcome outcome = platform::download_to_file(request, target);
    if (!test::partial_files(m_dir.path()).isEmpty() ||
        (outcome.end != platform::TransferEnd::done && QFile::exists(target))) {
        return QStringLiteral("partial file left");
    }
    static const char* const names[] = {"done",           "status",         "cancelled",   "time-out", "stalled",
                                        "cannot connect", "name not found", "tls",         "no data",  "bad reply",
                                        "cut off",        "too large",      "write failed"};
    return QString::fromLatin1(names[static_cast<int>(outcome.end)]);
}

void FaultMatrixTest::every_path_every_fault_data()
{
    QTest::addColumn<QString>("fault"); // a stand-in fault mode, "untrusted" or "refused"
    QTest::addColumn<QString>("path");  // engine, search or download
    QTest::addColumn<QString>("outcome");

    // clang-format off
    const std::vector<std::array<const char*, 4>> table{
        // fault            engine (HTTPS)    search                 download
        {"silent",          "time-out",       "连接超时",            "time-out"},
        {"drip",            "time-out",       "连接超时",            "time-out"},
        {"truncate",        "failure",        "连接中断",            "cut off"},
        {"status",          "reply 500",      "服务器返回 500",      "status"},
        {"redirect-loop",   "reply 302",      "连接中断",            "cut off"},
        {"bigheaders",      "failure",        "reply",               "done"},
        {"untrusted",       "failure",        "",                    "tls"},
        {"refused",         "failure",        "无法连接服务器",      "cannot connect"},
    };
    // clang-format on
    const QStringList paths{QStringLiteral("engine"), QStringLiteral("search"), QStringLiteral("download")};
    for (const auto& row : table) {
        for (int i = 0; i < paths.size(); ++i) {
            const QString expected = QString::fromUtf8(row[static_cast<std::size_t>(i) + 1]);
            if (!expected.isEmpty()) {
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
    const bool standin_fault = fault != QStringLiteral("untrusted") && fault != QStringLiteral("refused");
    if (standin_fault) {
        QVERIFY(m_standin.set_fault(QStringLiteral("*"), fault, fault == QStringLiteral("drip") ? 0.5 : 0, 500));
    } else if (fault == QStringLiteral("untrusted")) {
        qunsetenv("SONIVANE_CA_FILE");
    } else if (path == QStringLiteral("search")) {
        qputenv("SONIVANE_SERVICE_HTTP", test::closed_address().toUtf8());
    }
    const QString where = fault == QStringLiteral("refused") ? fault : QString();
    const QString secure = fault == QStringLiteral("untrusted") || path == QStringLiteral("engine")
                               ? QStringLiteral("https")
                               : QStringLiteral("http");
    QElapsedTimer clock;
    clock.start();

    QString actual;
    if (path == QStringLiteral("engine")) {
        actual = engine(address(secure, where, "/page"));
    } else if (path == QStringLiteral("search")) {
        actual = search();
    } else {
        actual = download(address(secure, where, "/blob/1000.mp3"));
    }

    QCOMPARE(actual, outcome);
    QVERIFY2(clock.elapsed() < (time_out_seconds + 2) * 1000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(FaultMatrixTest)
#include "tst_fault_matrix.moc"
