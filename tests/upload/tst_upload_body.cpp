/*
 * Checks the pieces of a song upload without sending anything: the storage key built from a moment
 * and a size, and the multipart body with its exact length. It also checks the file-check form and
 * the service addresses, and finding the boundary inside a file. Two more tests cover how a
 * finished transfer is read as an outcome and how the chosen file is read against a size taken
 * earlier. Most tests are data-driven, and the expected body lengths follow from one fixed byte
 * layout. Expected reasons are compared as GBK bytes built by the gbk helper.
 */
#include "config/endpoints.h"
#include "net/web_request.h"
#include "support/gbk.h"
#include "support/standin.h"
#include "upload/song_upload.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Registers TransferEnd with Qt's meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(sonivane::platform::TransferEnd)

using namespace sonivane;
using namespace sonivane::upload;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::gbk;

namespace {

// Its leading dashes are part of it, so the body carries it as it stands, and its 32 bytes enter
// the length sums below.
const QByteArray boundary = "------moxieboundary1397047764656";

// n bytes that include NUL and every other byte value.
QByteArray file_bytes(qsizetype n)
{
    return test::blob_bytes(n);
}

QByteArray as_qbytes(const Bytes& b)
{
    // Copies by size, not up to a NUL, because bodies and files hold NUL bytes.
    return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
}

} // namespace

class UploadBodyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storage_key_data();
    void storage_key();
    void body_bytes_for_a_small_file();
    void body_length_data();
    void body_length();
    void addresses_and_file_check_body();
    void boundary_in_the_file_data();
    void boundary_in_the_file();
    void upload_outcome_data();
    void upload_outcome();
    void reading_the_chosen_file();
};

void UploadBodyTest::storage_key_data()
{
    QTest::addColumn<QList<int>>("moment");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("key");
    // Fields are joined without zero padding: 2014, 4, 19, 8, 5, 3 and size 3456789 join to
    // 20144198533456789.mp3.
    QTest::newRow("one-digit fields") << QList<int>{2014, 4, 19, 8, 5, 3} << qint64(3456789)
                                      << QByteArray("20144198533456789.mp3");
    QTest::newRow("two-digit fields") << QList<int>{2014, 11, 12, 23, 59, 59} << qint64(10000000)
                                      << QByteArray("2014111223595910000000.mp3");
    // Each zero field adds one digit: 2014, 1, 1, then four zeros for hour, minute, second and
    // size, which gives 2014110000.
    QTest::newRow("midnight, empty file")
        << QList<int>{2014, 1, 1, 0, 0, 0} << qint64(0) << QByteArray("2014110000.mp3");
    // Two different moments share one key.
    QTest::newRow("11 January") << QList<int>{2014, 1, 11, 1, 2, 3} << qint64(77) << QByteArray("201411112377.mp3");
    // 2014|1|11|1|2|3|77 and 2014|11|1|1|2|3|77 both read 201411112377, since unpadded fields lose
    // their boundaries.
    QTest::newRow("1 November") << QList<int>{2014, 11, 1, 1, 2, 3} << qint64(77) << QByteArray("201411112377.mp3");
}

void UploadBodyTest::storage_key()
{
    QFETCH(QList<int>, moment);
    QFETCH(qint64, size);
    QFETCH(QByteArray, key);
    QCOMPARE(bytes(upload::storage_key(moment[0], moment[1], moment[2], moment[3], moment[4], moment[5], size)), key);
}

void UploadBodyTest::body_bytes_for_a_small_file()
{
    const QByteArray token(config::storage_upload_token.data(),
                           static_cast<qsizetype>(config::storage_upload_token.size()));
    // The token's 150 bytes are part of the 519 fixed bytes of the head.
    QCOMPARE(token.size(), 150);
    const QByteArray key = "20144198535.mp3";
    // The file holds NUL, CR LF and dashes, which the body must carry unchanged.
    const QByteArray file("ID3\x03\x00\x00\r\n--\xFF\xFB", 12);

    const QByteArray body = as_qbytes(multipart_body(as_text(key), Bytes(file.constData(), 12)));

    // The four parts come in the order name, token, key, file, and the key appears three times
    // (name, key and filename), hence 3 * key.size().
    const QByteArray head = boundary + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n" + key + "\r\n" +
                            boundary + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" + token + "\r\n" +
                            boundary + "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n" + key + "\r\n" +
                            boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + key +
                            "\"\r\nContent-Type: audio/mpeg\r\n\r\n";
    // For the 15-byte key here, the head is 519 + 45 = 564 bytes.
    QCOMPARE(head.size(), 519 + 3 * key.size());
    // Compared without printing: the body holds the upload token.
    QVERIFY2(body == head + file + "\r\n" + boundary + "--", "the body differs from the expected bytes");
}

void UploadBodyTest::body_length_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<qsizetype>("n");
    QTest::newRow("empty file") << QByteArray("20141100000.mp3") << qsizetype(0);
    QTest::newRow("one byte") << QByteArray("20141100001.mp3") << qsizetype(1);
    QTest::newRow("21-byte key, 3456789 bytes") << QByteArray("20144198533456789.mp3") << qsizetype(3456789);
    // 10485759 is one byte below 10485760; this row's key is 26 bytes.
    QTest::newRow("largest accepted") << QByteArray("2014111223595910485759.mp3") << qsizetype(10485759);
}

void UploadBodyTest::body_length()
{
    QFETCH(QByteArray, key);
    QFETCH(qsizetype, n);
    const QByteArray file = file_bytes(n);

    const QByteArray body = as_qbytes(multipart_body(as_text(key), Bytes(file.constData(), file.size())));

    const qsizetype k = key.size();
    // The body is the head (519 + 3k), then the file's n bytes, then CR LF, the boundary and -- (2
    // + 32 + 2 = 36), so 555 + 3k + n.
    QCOMPARE(body.size(), 555 + 3 * k + n);
    if (key == "20144198533456789.mp3") {
        // For this row, k = 21 and n = 3456789 give 555 + 63 + 3456789 = 3457407.
        QCOMPARE(body.size(), 3457407);
    }
    QVERIFY(body.startsWith(boundary + "\r\n"));
    // The file sits whole right after the head, and the closing delimiter
    // follows it with nothing after.
    QVERIFY(body.mid(519 + 3 * k, n) == file);
    QCOMPARE(body.mid(519 + 3 * k + n), "\r\n" + boundary + "--");
    // Five occurrences: one opening each of the four parts, and the closing delimiter.
    QCOMPARE(body.count(boundary), 5);
}

void UploadBodyTest::addresses_and_file_check_body()
{
    // The form is the fixed bucket, then the key.
    QCOMPARE(as_qbytes(file_check_body("20144198535.mp3")), QByteArray("bucket=qq4827150&key=20144198535.mp3"));

    // With both variables unset, addresses come from the configured hosts: the portal and the
    // upload endpoint over https, public links over http.
    qunsetenv(config::service_http_variable);
    qunsetenv(config::service_https_variable);
    const QByteArray portal(config::storage_portal_host.data());
    const QByteArray endpoint(config::upload_endpoint_host.data());
    const QByteArray download(config::public_download_host.data());
    QCOMPARE(bytes(file_check_address()), "https://" + portal + "/bucket/file-stat");
    QCOMPARE(bytes(upload_address()), "https://" + endpoint + "/");
    QCOMPARE(bytes(public_link("20144198535.mp3")), "http://" + download + "/20144198535.mp3");

    // When set, the https variable replaces both the portal and the upload endpoint hosts, and the
    // http variable replaces the public download host.
    qputenv(config::service_http_variable, "127.0.0.1:8080");
    qputenv(config::service_https_variable, "127.0.0.1:8443");
    QCOMPARE(bytes(file_check_address()), QByteArray("https://127.0.0.1:8443/bucket/file-stat"));
    QCOMPARE(bytes(upload_address()), QByteArray("https://127.0.0.1:8443/"));
    QCOMPARE(bytes(public_link("1.mp3")), QByteArray("http://127.0.0.1:8080/1.mp3"));
    // Unset again so later tests see the configured hosts.
    qunsetenv(config::service_http_variable);
    qunsetenv(config::service_https_variable);
}

void UploadBodyTest::boundary_in_the_file_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("holds");
    QTest::newRow("plain bytes") << file_bytes(5000) << false;
    // Only CR LF followed by the whole boundary counts; the rows with a bare LF or a boundary one
    // byte short do not.
    QTest::newRow("CR LF and the boundary line") << "abc\r\n" + boundary + "--xyz" << true;
    // A match at the very first byte of the file counts too.
    QTest::newRow("at the very start") << "\r\n" + boundary << true;
    QTest::newRow("the boundary line without CR LF") << "abc\n" + boundary << false;
    QTest::newRow("CR LF and the boundary cut short") << "abc\r\n" + boundary.chopped(1) << false;
}

void UploadBodyTest::boundary_in_the_file()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, holds);
    QCOMPARE(upload::holds_the_boundary(file.toStdString()), holds);
}

void UploadBodyTest::upload_outcome_data()
{
    using platform::TransferEnd;
    QTest::addColumn<TransferEnd>("end");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("stored") << TransferEnd::done << 200 << QByteArray(R"({"key": "1.mp3", "hash": "ab"})") << true
                            << QByteArray();
    QTest::newRow("2xx without body") << TransferEnd::done << 204 << QByteArray() << true << QByteArray();
    QTest::newRow("bad token") << TransferEnd::http_status << 401 << QByteArray(R"({"error": "bad token"})") << false
                               << gbk("服务器返回 401: bad token");
    QTest::newRow("key exists") << TransferEnd::http_status << 409 << QByteArray(R"({"error": "key exists"})") << false
                                << gbk("服务器返回 409: key exists");
    QTest::newRow("Chinese error text") << TransferEnd::http_status << 409
                                        << QByteArray(
                                               "{\"error\": \"\xE9\x94\xAE\xE5\xB7\xB2\xE5\xAD\x98\xE5\x9C\xA8\"}")
                                        << false << gbk("服务器返回 409: 键已存在");
    QTest::newRow("HTML error page") << TransferEnd::http_status << 503 << QByteArray("<html><body>busy</body></html>")
                                     << false << gbk("服务器返回 503");
    QTest::newRow("redirect not followed")
        << TransferEnd::http_status << 302 << QByteArray() << false << gbk("服务器返回 302");
    QTest::newRow("time-out") << TransferEnd::timed_out << 0 << bytes(net::timeout_message) << false << gbk("连接超时");
    QTest::newRow("no answer") << TransferEnd::cannot_connect << 0 << QByteArray() << false << gbk("无法连接服务器");
    // A cancelled transfer fails but gives no reason.
    QTest::newRow("stopped") << TransferEnd::cancelled << 0 << QByteArray() << false << QByteArray();
    QTest::newRow("untrusted certificate")
        << TransferEnd::tls << 0 << QByteArray() << false << gbk("证书或加密连接出错");
    // A service may well answer with the time-out's wording: its status decides.
    QTest::newRow("time-out text with 200")
        << TransferEnd::done << 200 << bytes(net::timeout_message) << true << QByteArray();
}

void UploadBodyTest::upload_outcome()
{
    QFETCH(platform::TransferEnd, end);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QByteArray, reason);
    net::WebResponse transfer;
    transfer.end = end;
    transfer.status = status;
    transfer.body = body.toStdString();
    // Only end, status and body are set; the other members of the response keep their defaults.
    const UploadOutcome outcome = upload::upload_outcome(transfer);
    QCOMPARE(outcome.ok, ok);
    QCOMPARE(bytes(outcome.reason), reason);
}

void UploadBodyTest::reading_the_chosen_file()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray content = file_bytes(4096);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    // file_size gives the byte count for a regular file and nothing for a directory or a missing
    // path.
    QCOMPARE(file_size(path).value_or(-1), 4096);
    QVERIFY(!file_size(dir.path()));
    QVERIFY(!file_size(dir.filePath(QStringLiteral("gone.mp3"))));

    // read_file takes the size found earlier and returns the bytes only if the file still has
    // exactly that many.
    const std::optional<Bytes> whole = read_file(path, 4096);
    QVERIFY(whole);
    QVERIFY(as_qbytes(*whole) == content);
    // A file that grew or shrank since its size was taken is not read.
    QVERIFY(!read_file(path, 4095));
    QVERIFY(!read_file(path, 4097));
    // A missing file gives nothing even when zero bytes are expected.
    QVERIFY(!read_file(dir.filePath(QStringLiteral("gone.mp3")), 0));
}

// Nothing here shows a widget, so no GUI application is created.
QTEST_GUILESS_MAIN(UploadBodyTest)
#include "tst_upload_body.moc"
