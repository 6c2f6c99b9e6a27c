// The transfer core against the stand-in: how each kind of ending is told,
// which header lines go out, and the one failure vocabulary over them.
#include "net/failure_reason.h"
#include "platform/transfer.h"
#include "support/gbk.h"
#include "support/gzip.h"
#include "support/standin.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace sonivane;
using platform::TransferEnd;
using sonivane::test::gbk;
using sonivane::test::header_names;
using sonivane::test::header_value;

// Lets TransferEnd serve as a column type in the data tables and be read back with QFETCH.
Q_DECLARE_METATYPE(sonivane::platform::TransferEnd)

namespace {} // namespace

class TransferTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void endings_data();
    void endings();
    void header_lines_go_out_as_given();
    void failure_reasons_data();
    void failure_reasons();

private:
    std::string http(const char* path) const { return "http://" + m_standin.http_address().toStdString() + path; }

    test::StandIn m_standin;
};

void TransferTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void TransferTest::init()
{
    QVERIFY(m_standin.reset());
}

void TransferTest::endings_data()
{
    QTest::addColumn<QString>("fault");  // a stand-in fault for every route, or none
    QTest::addColumn<QString>("where");  // a path, or "refused", "missing", "untrusted", "full disk"
    QTest::addColumn<int>("time_limit"); // ms; 0: none
    QTest::addColumn<int>("stall_limit");
    QTest::addColumn<TransferEnd>("end");
    QTest::addColumn<int>("status");

    QTest::newRow("2xx") << ""
                         << "/blob/3000.mp3" << 0 << 0 << TransferEnd::done << 200;
    QTest::newRow("404") << ""
                         << "/no/such/file" << 0 << 0 << TransferEnd::http_status << 404;
    QTest::newRow("500") << "status"
                         << "/blob/3000.mp3" << 0 << 0 << TransferEnd::http_status << 500;
    QTest::newRow("nobody listening") << ""
                                      << "refused" << 0 << 0 << TransferEnd::cannot_connect << 0;
    QTest::newRow("no such host") << ""
                                  << "missing" << 0 << 0 << TransferEnd::name_not_found << 0;
    QTest::newRow("untrusted certificate") << ""
                                           << "untrusted" << 0 << 0 << TransferEnd::tls << 0;
    QTest::newRow("closed without an answer") << "close"
                                              << "/blob/3000.mp3" << 0 << 0 << TransferEnd::no_data << 0;
    QTest::newRow("body cut off") << "truncate"
                                  << "/blob/3000.mp3" << 0 << 0 << TransferEnd::cut_off << 200;
    // With follow_redirects set to 5 in endings, a redirect that never ends must stop as
    // redirect_loop while keeping the last 302.
    QTest::newRow("redirects without end") << "redirect-loop"
                                           << "/blob/3000.mp3" << 0 << 0 << TransferEnd::redirect_loop << 302;
    QTest::newRow("redirect to file:") << ""
                                       << "to file" << 0 << 0 << TransferEnd::redirect_refused << 302;
    QTest::newRow("body over 64 MiB") << ""
                                      << "/blob/67108865.mp3" << 0 << 0 << TransferEnd::too_large << 200;
    QTest::newRow("no answer in time") << "silent"
                                       << "/blob/3000.mp3" << 300 << 0 << TransferEnd::timed_out << 0;
    QTest::newRow("answer stalls") << "drip"
                                   << "/blob/3000.mp3" << 0 << 1 << TransferEnd::stalled << 200;
    QTest::newRow("file cannot be written") << ""
                                            << "full disk" << 0 << 0 << TransferEnd::write_failed << 200;
    QTest::newRow("body past its limit into a file") << "endless"
                                                     << "limited" << 0 << 0 << TransferEnd::too_large << 200;
    QTest::newRow("gzip, decoded") << ""
                                   << "gzip" << 0 << 0 << TransferEnd::done << 200;
}

// Builds one request per row from its fault and keyword, runs transfer, and checks the ending, the
// status and, for a finished transfer, the body, head and header block.
void TransferTest::endings()
{
    QFETCH(QString, fault);
    QFETCH(QString, where);
    QFETCH(int, time_limit);
    QFETCH(int, stall_limit);
    QFETCH(TransferEnd, end);
    QFETCH(int, status);
    if (!fault.isEmpty()) {
        QVERIFY(m_standin.set_fault(QStringLiteral("*"), fault, 3, 500));
    }
    platform::TransferRequest request;
    // Default URL from the row's path; the keyword branches below replace it.
    request.url = http(where.toUtf8().constData());
    request.follow_redirects = 5;
    // Declared outside the branch so the file outlives the transfer while request.file points at
    // it. Every write to /dev/full fails, which gives the write_failed row.
    QFile full_disk(QStringLiteral("/dev/full"));
    if (where == QStringLiteral("refused")) {
        request.url = "http://" + test::closed_address().toStdString() + "/";
    } else if (where == QStringLiteral("missing")) {
        request.url = "http://music.missing.test/";
    } else if (where == QStringLiteral("untrusted")) {
        qunsetenv("SONIVANE_CA_FILE");
        request.url = "https://" + m_standin.https_address().toStdString() + "/blob/3000.mp3";
    } else if (where == QStringLiteral("full disk")) {
        QVERIFY(full_disk.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        request.file = &full_disk;
        request.url = http("/blob/300000.mp3");
    } else if (where == QStringLiteral("to file")) {
        // A redirect to a file: URL must be refused rather than followed.
        QVERIFY(m_standin.script(QStringLiteral("/away"), 302, {{"Location", "file:///etc/passwd"}}, ""));
        request.url = http("/away");
    } else if (where == QStringLiteral("gzip")) {
        QVERIFY(m_standin.script(QStringLiteral("/packed"), 200, {{"Content-Encoding", "gzip"}},
                                 test::gzip(test::blob_bytes(3000))));
        request.url = http("/packed");
        // Without decode_content, the body would stay gzip bytes and the done check against 3000
        // blob bytes would fail.
        request.decode_content = true;
    }
    // An endless body stops at the limit, in a file as in memory.
    QBuffer file;
    // An endless body written into a QBuffer with a 1 MiB limit must stop as too_large, with at
    // most 1048576 bytes written.
    if (where == QStringLiteral("limited")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        request.file = &file;
        request.body_limit = 1024 * 1024;
        request.url = http("/blob/3000.mp3");
    }
    if (time_limit > 0) {
        request.timeout = std::chrono::milliseconds(time_limit);
    }
    // Set for every row: 0 seconds for most rows and 1 second for the drip row, which must end as
    // stalled.
    request.stall_limit = std::chrono::seconds(stall_limit);

    const platform::TransferOutcome outcome = platform::transfer(request);
    m_standin.redirect_services();

    QCOMPARE(outcome.end, end);
    QCOMPARE(outcome.status, long(status));
    // replied() must be true exactly when the server answered: done or http_status.
    QCOMPARE(outcome.replied(), end == TransferEnd::done || end == TransferEnd::http_status);
    if (end == TransferEnd::done) {
        QCOMPARE(QByteArray::fromStdString(outcome.body), test::blob_bytes(3000));
        QCOMPARE(outcome.received, 3000);
        // head holds the first head_size bytes of the body.
        QCOMPARE(QByteArray::fromStdString(outcome.head), test::blob_bytes(3000).left(int(platform::head_size)));
        QVERIFY(QByteArray::fromStdString(outcome.header_block).startsWith("HTTP/1.1 200 OK\r\n"));
    }
    if (where == QStringLiteral("limited")) {
        QVERIFY(file.size() <= request.body_limit);
    }
}

// Checks the exact header names and their order on the wire, first without the client's own lines
// and then with them.
void TransferTest::header_lines_go_out_as_given()
{
    // Without the client's own lines: only what the request names, Host
    // and the body's length.
    platform::TransferRequest post;
    post.method = platform::Method::post;
    post.url = http("/form");
    post.user_agent = "Agent1";
    post.header_lines = {"X-First: 1", "Referer: here"};
    post.client_headers = false;
    post.body = "a=1";
    platform::transfer(post);
    QJsonObject sent = m_standin.last_request();
    QCOMPARE(header_names(sent),
             (QStringList{QStringLiteral("Host"), QStringLiteral("User-Agent"), QStringLiteral("X-First"),
                          QStringLiteral("Referer"), QStringLiteral("Content-Length")}));
    // The body "a=1" is 3 bytes long.
    QCOMPARE(header_value(sent, QStringLiteral("Content-Length")), QStringLiteral("3"));

    // With them: the client's Accept line, and no User-Agent when none is given.
    platform::TransferRequest get;
    get.url = http("/page");
    platform::transfer(get);
    sent = m_standin.last_request();
    QCOMPARE(header_names(sent), (QStringList{QStringLiteral("Host"), QStringLiteral("Accept")}));
    QCOMPARE(header_value(sent, QStringLiteral("Accept")), QStringLiteral("*/*"));
}

// Each expected reason is the GBK encoding of the text given. to_file picks the file wording,
// which is visible in the two cut_off rows; done and cancelled give an empty reason.
void TransferTest::failure_reasons_data()
{
    QTest::addColumn<TransferEnd>("end");
    QTest::addColumn<bool>("to_file");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("done") << TransferEnd::done << false << QByteArray();
    QTest::newRow("cancelled") << TransferEnd::cancelled << true << QByteArray();
    QTest::newRow("another status") << TransferEnd::http_status << false << gbk("服务器返回 404");
    QTest::newRow("time-out") << TransferEnd::timed_out << false << gbk("连接超时");
    // The 60 in this text comes from the outcome's stall_limit, which failure_reasons sets to 60
    // seconds.
    QTest::newRow("stalled") << TransferEnd::stalled << true << gbk("连接超时：60 秒没有收到数据");
    QTest::newRow("cannot connect") << TransferEnd::cannot_connect << false << gbk("无法连接服务器");
    QTest::newRow("name not found") << TransferEnd::name_not_found << false << gbk("找不到服务器");
    QTest::newRow("tls") << TransferEnd::tls << false << gbk("证书或加密连接出错");
    QTest::newRow("no data") << TransferEnd::no_data << false << gbk("服务器没有返回数据");
    QTest::newRow("bad reply") << TransferEnd::bad_reply << false << gbk("服务器的回复无法识别");
    QTest::newRow("cut off") << TransferEnd::cut_off << false << gbk("连接中断");
    QTest::newRow("cut off into a file") << TransferEnd::cut_off << true << gbk("连接中断，文件不完整");
    QTest::newRow("too large") << TransferEnd::too_large << false << gbk("服务器返回的数据过大");
    QTest::newRow("write failed") << TransferEnd::write_failed << true << gbk("无法写入文件");
    QTest::newRow("redirect loop") << TransferEnd::redirect_loop << true << gbk("重定向次数过多");
    QTest::newRow("redirect refused") << TransferEnd::redirect_refused << false << gbk("服务器转向了不允许的地址");
    QTest::newRow("no content") << TransferEnd::no_content << true << gbk("服务器返回的内容是空的");
    QTest::newRow("not audio") << TransferEnd::not_audio << true << gbk("不是音频文件");
}

// Builds an outcome by hand without any transfer. Status 404 and a 60-second stall limit are
// fixed, so the http_status and stalled rows have those numbers in their text.
void TransferTest::failure_reasons()
{
    QFETCH(TransferEnd, end);
    QFETCH(bool, to_file);
    QFETCH(QByteArray, reason);
    platform::TransferOutcome outcome;
    outcome.end = end;
    outcome.status = 404;
    outcome.stall_limit = std::chrono::seconds(60);
    outcome.to_file = to_file;
    QCOMPARE(test::bytes(net::failure_reason(outcome)), reason);
}

QTEST_GUILESS_MAIN(TransferTest)
#include "tst_transfer.moc"
