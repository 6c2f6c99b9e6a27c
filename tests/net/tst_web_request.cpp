/*
 * Drives web_request end to end against test::StandIn, a local server that logs each request it
 * receives as JSON (method, target, headers, base64 body) and can be given scripted replies or
 * faults. initTestCase starts the server once. init resets it before every test, so last_request
 * and requests() describe only the current test. The tests cover which header lines go out, POST
 * bodies, cookie-store persistence, redirect and origin rules, proxying, time-outs that keep the
 * event loop running, nested calls, body decoding, TLS refusal, worker-pool shutdown, broken
 * replies, and the split start/finish call.
 */
#include "net/web_request.h"
#include "net/worker_pool.h"
#include "platform/transfer.h"
#include "support/gbk.h"
#include "support/standin.h"
#include "text/codepage.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace sonivane;

using namespace sonivane::net;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::gbk;
using sonivane::test::header_names;
using sonivane::test::header_value;

namespace {

// The body is logged in base64, so binary bodies, NUL bytes included, come back byte for byte.
QByteArray body_of(const QJsonObject& request)
{
    return QByteArray::fromBase64(request.value(QStringLiteral("body_b64")).toString().toLatin1());
}

// Returns an empty string when the field is missing or not a string.
QString field(const QJsonObject& request, const char* name)
{
    return request.value(QLatin1String(name)).toString();
}

} // namespace

class WebRequestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void get_sends_the_default_lines();
    void post_over_https();
    void multipart_post_keeps_the_callers_content_type();
    void cookie_store_carries_cookies_across_calls();
    void given_cookies_replace_the_store();
    void long_header_block_keeps_its_cookies();
    void redirects_data();
    void redirects();
    void proxy_serves_plain_http();
    void time_out_keeps_the_window_alive();
    void zero_and_negative_time_outs_data();
    void zero_and_negative_time_outs();
    void nested_call_returns_first();
    void url_forms_data();
    void url_forms();
    void decoding_data();
    void decoding();
    void untrusted_certificate_is_refused();
    void program_end_stops_workers();
    void stop_during_a_transfer_ends_cleanly();
    void redirect_target_cannot_plant_cookies();
    void broken_replies_are_failures_data();
    void broken_replies_are_failures();
    void decoding_counts_against_the_time_out();
    void another_host_gets_the_origin_only();
    void a_post_body_goes_to_no_other_origin_data();
    void a_post_body_goes_to_no_other_origin();
    void hanging_name_lookup_holds_nothing();
    void started_request_runs_while_the_caller_works();

private:
    // Builds URLs from the server's "host:port" address; https uses the server's TLS address.
    Text http(const char* path) const { return as_text("http://" + m_standin.http_address().toUtf8() + path); }
    Text https(const char* path) const { return as_text("https://" + m_standin.https_address().toUtf8() + path); }

    test::StandIn m_standin;
};

// redirect_services is called again in untrusted_certificate_is_refused, where it makes HTTPS
// calls succeed after SONIVANE_CA_FILE has been unset.
void WebRequestTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

// The request counts checked in later tests depend on this reset clearing the log of earlier
// requests.
void WebRequestTest::init()
{
    QVERIFY(m_standin.reset());
}

// No cookies are given and none are set, so the request carries exactly Host, User-Agent and the
// three default lines, in that order. The Referer is the full URL, query included.
void WebRequestTest::get_sends_the_default_lines()
{
    QVERIFY(m_standin.script(QStringLiteral("/page"), 200, {{"Content-Type", "text/plain"}}, "hello"));
    const Text url = http("/page?x=1");

    const WebResponse response = web_request({.url = url});

    QCOMPARE(response.body, Bytes("hello"));
    QVERIFY(response.end == platform::TransferEnd::done);
    const QByteArray headers = QByteArray::fromStdString(response.header_block);
    QVERIFY(headers.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(headers.contains("\r\nContent-Type: text/plain\r\n"));
    QVERIFY(headers.endsWith("\r\n"));
    QCOMPARE(bytes(response.cookie_chain), QByteArray());

    const QJsonObject request = m_standin.last_request();
    QCOMPARE(field(request, "method"), QStringLiteral("GET"));
    QCOMPARE(field(request, "version"), QStringLiteral("HTTP/1.1"));
    QCOMPARE(field(request, "target"), QStringLiteral("/page?x=1"));
    QCOMPARE(header_names(request),
             (QStringList{QStringLiteral("Host"), QStringLiteral("User-Agent"), QStringLiteral("Accept"),
                          QStringLiteral("Referer"), QStringLiteral("Accept-Language")}));
    QCOMPARE(header_value(request, QStringLiteral("User-Agent")),
             QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
                            ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)"));
    QVERIFY(header_value(request, QStringLiteral("Accept")).endsWith(QStringLiteral("application/msword, */*")));
    QCOMPARE(header_value(request, QStringLiteral("Referer")), QString::fromUtf8(bytes(url)));
    QCOMPARE(header_value(request, QStringLiteral("Accept-Language")), QStringLiteral("zh-cn"));
}

void WebRequestTest::post_over_https()
{
    const Bytes form = "username=sv4827@mail.cn&password=1234567&remember=true";

    // Method 1 is POST; the form body is 54 bytes long, which the Content-Length check below
    // matches.
    web_request({.url = https("/signin"), .method = 1, .post_data = form});

    const QJsonObject request = m_standin.last_request();
    QCOMPARE(field(request, "scheme"), QStringLiteral("https"));
    QCOMPARE(field(request, "method"), QStringLiteral("POST"));
    QCOMPARE(body_of(request), QByteArray::fromStdString(form));
    QCOMPARE(header_value(request, QStringLiteral("Content-Type")),
             QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(header_value(request, QStringLiteral("Content-Length")), QStringLiteral("54"));
    // The transfer must not add an Expect header to the POST.
    QVERIFY(header_value(request, QStringLiteral("Expect")).isNull());
}

void WebRequestTest::multipart_post_keeps_the_callers_content_type()
{
    const Text content_type("Content-Type: multipart/form-data; boundary=----moxieboundary1397047764656\r\n");
    // 14 bytes, including an embedded NUL, which sizeof minus one keeps while dropping only the
    // terminator.
    const char raw[] = "--x\r\n\0binary\r\n";
    const Bytes body(raw, sizeof raw - 1);

    web_request(
        {.url = http("/upload"), .method = 1, .headers = content_type, .post_data = body, .timeout_seconds = 888});

    const QJsonObject request = m_standin.last_request();
    QCOMPARE(body_of(request), QByteArray::fromStdString(body));
    const QStringList names = header_names(request);
    // The caller's Content-Type replaces the form default rather than being sent next to it.
    QCOMPARE(names.count(QStringLiteral("Content-Type")), 1);
    QCOMPARE(header_value(request, QStringLiteral("Content-Type")),
             QStringLiteral("multipart/form-data; boundary=----moxieboundary1397047764656"));
    QCOMPARE(header_value(request, QStringLiteral("Content-Length")), QStringLiteral("14"));
}

// The login reply's two cookies reach the store. The chain follows the parse rules, so "user=sv"
// with no ";" adds only ";". The second call gives no cookies, so it sends the stored ones.
void WebRequestTest::cookie_store_carries_cookies_across_calls()
{
    QVERIFY(m_standin.script(QStringLiteral("/login"), 200,
                             {{"Set-Cookie", "sid=abc; path=/"}, {"Set-Cookie", "user=sv"}}, "ok"));
    const WebResponse login = web_request({.url = https("/login"), .method = 1, .post_data = Bytes("a=1")});
    QCOMPARE(bytes(login.cookie_chain), QByteArray("sid=abc;;"));

    web_request({.url = https("/bucket/file-stat"), .method = 1, .post_data = Bytes("bucket=b&key=k")});

    const QString cookie = header_value(m_standin.last_request(), QStringLiteral("Cookie"));
    QVERIFY2(cookie.contains(QStringLiteral("sid=abc")) && cookie.contains(QStringLiteral("user=sv")),
             qPrintable(cookie));
}

// Cookies given by the caller are sent alone, as one Cookie header, without the stored ones. The
// store is left intact, as the third call shows.
void WebRequestTest::given_cookies_replace_the_store()
{
    QVERIFY(m_standin.script(QStringLiteral("/seed"), 200, {{"Set-Cookie", "stored=1; path=/"}}, ""));
    web_request({.url = http("/seed")});

    web_request({.url = http("/own"), .cookies = Text("mine=2")});
    const QJsonObject own = m_standin.last_request();
    QCOMPARE(header_value(own, QStringLiteral("Cookie")), QStringLiteral("mine=2"));
    QCOMPARE(header_names(own).count(QStringLiteral("Cookie")), 1);

    web_request({.url = http("/plain")});
    QVERIFY(header_value(m_standin.last_request(), QStringLiteral("Cookie")).contains(QStringLiteral("stored=1")));
}

// Forty 70-byte filler lines push the header block past 2048 bytes. The Set-Cookie line at the end
// must still reach the block, the chain and the store.
void WebRequestTest::long_header_block_keeps_its_cookies()
{
    QList<std::pair<QByteArray, QByteArray>> lines;
    for (int i = 0; i < 40; ++i) {
        lines.append(std::pair<QByteArray, QByteArray>("X-Filler-" + QByteArray::number(i), QByteArray(70, 'f')));
    }
    lines.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "late=yes; path=/"));
    QVERIFY(m_standin.script(QStringLiteral("/long"), 200, lines, "body"));
    const WebResponse response = web_request({.url = http("/long")});

    QCOMPARE(response.body, Bytes("body"));
    QVERIFY(response.header_block.size() > 2048);
    QVERIFY(QByteArray::fromStdString(response.header_block).contains("Set-Cookie: late=yes; path=/\r\n"));
    QCOMPARE(bytes(response.cookie_chain), QByteArray("late=yes;"));
    web_request({.url = http("/next")});
    QVERIFY(header_value(m_standin.last_request(), QStringLiteral("Cookie")).contains(QStringLiteral("late=yes")));
}

void WebRequestTest::redirects_data()
{
    QTest::addColumn<std::optional<bool>>("allow");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("status_line");

    // An omitted allow_redirect behaves like true.
    QTest::newRow("omitted: followed") << std::optional<bool>() << QByteArray("final") << QByteArray("HTTP/1.1 200");
    QTest::newRow("true: followed") << std::optional<bool>(true) << QByteArray("final") << QByteArray("HTTP/1.1 200");
    // When redirects are not followed, the 302 reply's own status line and body are returned.
    QTest::newRow("false: not followed") << std::optional<bool>(false) << QByteArray("moved")
                                         << QByteArray("HTTP/1.1 302");
}

void WebRequestTest::redirects()
{
    QFETCH(std::optional<bool>, allow);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, status_line);
    QVERIFY(m_standin.script(QStringLiteral("/old"), 302, {{"Location", "/new"}}, "moved"));
    QVERIFY(m_standin.script(QStringLiteral("/new"), 200, {}, "final"));

    const WebResponse response = web_request({.url = http("/old"), .allow_redirect = allow});

    QCOMPARE(QByteArray::fromStdString(response.body), body);
    const QByteArray headers = QByteArray::fromStdString(response.header_block);
    QVERIFY2(headers.startsWith(status_line), headers.constData());
}

// The host uses a reserved name that never resolves, so a reply can only come through the proxy,
// which sees the absolute URL as its request target.
void WebRequestTest::proxy_serves_plain_http()
{
    QVERIFY(m_standin.script(QStringLiteral("/via"), 200, {}, "proxied"));
    const WebResponse response = web_request(
        {.url = Text("http://music.invalid:8000/via?q=1"), .proxy = as_text(m_standin.http_address().toUtf8())});

    QCOMPARE(response.body, Bytes("proxied"));
    const QJsonObject request = m_standin.last_request();
    QVERIFY(request.value(QStringLiteral("proxied")).toBool());
    QCOMPARE(field(request, "target"), QStringLiteral("http://music.invalid:8000/via?q=1"));
}

// The silent fault never answers. A 10 ms timer must keep firing during the one-second wait, and
// at least 50 ticks show the event loop running. The call ends between 990 and 1500 ms with the
// time-out message as its body and an empty header block and chain.
void WebRequestTest::time_out_keeps_the_window_alive()
{
    QVERIFY(m_standin.set_fault(QStringLiteral("*"), QStringLiteral("silent")));
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer clock;
    clock.start();

    const WebResponse response = web_request({.url = http("/silent"), .timeout_seconds = 1});

    const qint64 elapsed = clock.elapsed();
    QCOMPARE(response.body, bytes_from_text(timeout_message));
    QVERIFY(response.end == platform::TransferEnd::timed_out);
    QVERIFY2(elapsed >= 990 && elapsed < 1500, qPrintable(QString::number(elapsed)));
    QVERIFY2(ticks >= 50, qPrintable(QString::number(ticks)));
    QVERIFY(response.header_block.empty());
    QVERIFY(response.cookie_chain.empty());
    QCOMPARE(bytes(timeout_message),
             gbk("超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。"));
}

void WebRequestTest::zero_and_negative_time_outs_data()
{
    QTest::addColumn<int>("seconds");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -5;
}

// A time-out of zero or below returns the time-out message at once, even though the route would
// answer.
void WebRequestTest::zero_and_negative_time_outs()
{
    QFETCH(int, seconds);
    QVERIFY(m_standin.script(QStringLiteral("/quick"), 200, {}, "fast"));
    QElapsedTimer clock;
    clock.start();

    const WebResponse response = web_request({.url = http("/quick"), .timeout_seconds = seconds});

    QCOMPARE(response.body, bytes_from_text(timeout_message));
    QVERIFY(clock.elapsed() < 500);
}

// Unscripted routes answer after 0.6 s. The 100 ms timer fires inside the outer call's wait and
// makes a second call, which must finish first. Both requests reach the server.
void WebRequestTest::nested_call_returns_first()
{
    QVERIFY(m_standin.set_fault(QStringLiteral("notfound"), QStringLiteral("slow"), 0.6));
    QVERIFY(m_standin.script(QStringLiteral("/inner"), 200, {}, "inner"));
    QStringList order;
    Bytes inner_result;
    QTimer::singleShot(100, this, [&] {
        inner_result = web_request({.url = http("/inner")}).body;
        order << QStringLiteral("inner");
    });

    web_request({.url = http("/outer-slow")});
    order << QStringLiteral("outer");

    QCOMPARE(order, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
    QCOMPARE(inner_result, Bytes("inner"));
    QCOMPARE(m_standin.requests().size(), 2);
}

void WebRequestTest::url_forms_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("becomes");
    QTest::addColumn<int>("requests");

    const QByteArray address = qgetenv("SONIVANE_SERVICE_HTTP");
    QTest::newRow("blank") << QByteArray("   ") << QByteArray("   ") << 0;
    QTest::newRow("host and path") << address + "/form"
                                   << "http://" + address + "/form" << 1;
    QTest::newRow("upper-case scheme") << "HTTP://" + address + "/form"
                                       << "http://HTTP://" + address + "/form" << 0;
    QTest::newRow("https kept") << "https://" + qgetenv("SONIVANE_SERVICE_HTTPS") + "/form"
                                << "https://" + qgetenv("SONIVANE_SERVICE_HTTPS") + "/form" << 1;
}

void WebRequestTest::url_forms()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, becomes);
    QFETCH(int, requests);
    const WebResponse response = web_request({.url = as_text(given)});

    QCOMPARE(bytes(response.url), becomes);
    QCOMPARE(m_standin.requests().size(), requests);
}

// Mode 0 passes bytes through. Mode 1 reads UTF-8 up to the first NUL. Mode 2 reads Big5 and
// converts to simplified forms. Results are compared as GBK bytes.
void WebRequestTest::decoding_data()
{
    QTest::addColumn<int>("decoding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray big5 = "\xBBP\xC5\xE9"; // 與體
    QTest::newRow("none") << 0 << big5 << big5;
    // The explicit length of 11 keeps the NUL and the tail in the body, so the row shows that
    // decoding stops at the NUL.
    QTest::newRow("utf-8, stops at NUL") << 1 << QByteArray("\xE6\x99\xB4\xE5\xA4\xA9\0tail", 11) << gbk("晴天");
    QTest::newRow("big5, simplified") << 2 << big5 << gbk("与体");
}

void WebRequestTest::decoding()
{
    QFETCH(int, decoding);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QVERIFY(m_standin.script(QStringLiteral("/encoded"), 200, {}, body));
    const WebResponse response = web_request({.url = http("/encoded"), .decoding = decoding});

    QCOMPARE(QByteArray::fromStdString(response.body), expected);
}

// With SONIVANE_CA_FILE unset, the server's certificate is refused: the end is tls, the body is
// empty, and no request reaches the server.
void WebRequestTest::untrusted_certificate_is_refused()
{
    QVERIFY(m_standin.script(QStringLiteral("/secret"), 200, {}, "secret"));
    qunsetenv("SONIVANE_CA_FILE");
    const WebResponse refused = web_request({.url = https("/secret")});

    m_standin.redirect_services();
    QCOMPARE(refused.body, Bytes());
    QVERIFY(refused.end == platform::TransferEnd::tls);
    QCOMPARE(m_standin.requests().size(), 0);
    QCOMPARE(web_request({.url = https("/secret")}).body, Bytes("secret"));
}

// Each time-out of 0 leaves a worker blocked on a silent exchange; stopping all three must still
// take under a second.
void WebRequestTest::program_end_stops_workers()
{
    QVERIFY(m_standin.set_fault(QStringLiteral("*"), QStringLiteral("silent")));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(web_request({.url = http("/hang"), .timeout_seconds = 0}).body, bytes_from_text(timeout_message));
    }
    QElapsedTimer clock;
    clock.start();
    net::stop_all_workers();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void WebRequestTest::stop_during_a_transfer_ends_cleanly()
{
    // The exit routine stops every worker while a call still waits for one.
    QVERIFY(m_standin.set_fault(QStringLiteral("*"), QStringLiteral("silent")));
    // Stops the workers 200 ms into a 10-second wait; the waiting call must end well before its
    // limit, as cancelled with an empty body.
    QTimer::singleShot(200, [] { net::stop_all_workers(); });
    QElapsedTimer clock;
    clock.start();
    const WebResponse stopped = web_request({.url = http("/hang"), .timeout_seconds = 10});
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(stopped.body.empty());
    QVERIFY(stopped.end == platform::TransferEnd::cancelled);

    // The engine works on afterwards.
    QVERIFY(m_standin.reset());
    QVERIFY(m_standin.script(QStringLiteral("/page"), 200, {}, "after"));
    QCOMPARE(web_request({.url = http("/page")}).body, Bytes("after"));
}

void WebRequestTest::redirect_target_cannot_plant_cookies()
{
    // 127.0.0.1 redirects to localhost, which sets a cookie: it belongs to
    // localhost, never to 127.0.0.1.
    const QByteArray port = m_standin.http_address().section(QLatin1Char(':'), 1).toUtf8();
    QVERIFY(m_standin.script(QStringLiteral("/hop"), 302, {{"Location", "http://localhost:" + port + "/land"}}, ""));
    QVERIFY(m_standin.script(QStringLiteral("/land"), 200, {{"Set-Cookie", "planted=1; path=/"}}, "landed"));
    QCOMPARE(web_request({.url = http("/hop")}).body, Bytes("landed"));

    QVERIFY(m_standin.script(QStringLiteral("/check"), 200, {}, "checked"));
    web_request({.url = http("/check")});
    QVERIFY(!header_value(m_standin.last_request(), QStringLiteral("Cookie")).contains(QStringLiteral("planted")));
    // The cookie is sent when the same server is reached under the localhost name.
    web_request({.url = Text(("http://localhost:" + port + "/check").constData())});
    QVERIFY(header_value(m_standin.last_request(), QStringLiteral("Cookie")).contains(QStringLiteral("planted=1")));
}

// Truncate cuts the body short. Bigheaders sends a 64 KiB header block. The blob path asks for one
// byte more than 64 MiB. Each must end with no body, no header block, and replied() false.
void WebRequestTest::broken_replies_are_failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("body cut off") << "truncate" << QByteArray("/page");
    QTest::newRow("64 KiB header block") << "bigheaders" << QByteArray("/page");
    QTest::newRow("body over 64 MiB") << "" << QByteArray("/blob/67108865.mp3");
}

void WebRequestTest::broken_replies_are_failures()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, path);
    QVERIFY(m_standin.script(QStringLiteral("/page"), 200, {}, QByteArray(20000, 'b')));
    if (!fault.isEmpty()) {
        QVERIFY(m_standin.set_fault(QStringLiteral("*"), fault));
    }
    const WebResponse response = web_request({.url = http(path.constData())});
    // The failure ending: no body, and no response header block.
    QVERIFY(response.body.empty());
    QVERIFY(response.header_block.empty());
    QVERIFY(!response.replied());
}

void WebRequestTest::decoding_counts_against_the_time_out()
{
    // 24 MiB of Big5 to decode and simplify take longer than a 1 s limit;
    // the call returns at the limit, not after the decoding, and the
    // decoding stops soon after.
    QVERIFY(m_standin.script(QStringLiteral("/big5"), 200, {}, QByteArray(24 * 1024 * 1024, 'x')));
    QElapsedTimer clock;
    clock.start();
    const WebResponse response = web_request({.url = http("/big5"), .timeout_seconds = 1, .decoding = 2});
    QVERIFY2(clock.elapsed() < 1800, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(response.body, bytes_from_text(timeout_message));
}

void WebRequestTest::another_host_gets_the_origin_only()
{
    const QByteArray port = m_standin.http_address().section(QLatin1Char(':'), 1).toUtf8();
    QVERIFY(m_standin.script(QStringLiteral("/away"), 302, {{"Location", "http://localhost:" + port + "/land"}}, ""));
    QVERIFY(m_standin.script(QStringLiteral("/near"), 302, {{"Location", "/land"}}, ""));
    QVERIFY(m_standin.script(QStringLiteral("/land"), 200, {}, "landed"));

    // A POST with a cookie text of its own, sent on to another host.
    QCOMPARE(
        web_request({.url = http("/away?secret=1"), .method = 1, .post_data = Bytes("a=1"), .cookies = Text("mine=1")})
            .body,
        Bytes("landed"));
    QJsonObject landed = m_standin.last_request();
    QCOMPARE(header_value(landed, QStringLiteral("Referer")),
             QStringLiteral("http://127.0.0.1:%1/").arg(QString::fromLatin1(port)));
    QCOMPARE(header_value(landed, QStringLiteral("Cookie")), QString());
    QCOMPARE(landed.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(header_value(landed, QStringLiteral("Content-Length")), QString());

    // The same host still sees the whole address it came from.
    const Text near = http("/near?x=2");
    QCOMPARE(web_request({.url = near}).body, Bytes("landed"));
    landed = m_standin.last_request();
    QCOMPARE(header_value(landed, QStringLiteral("Referer")), QString::fromLatin1(bytes(near)));
}

// 307 and 308 to another origin are refused, and the POST is sent only to the first server. A 307
// to the same origin repeats the POST with its body. A 302 or 303 becomes a GET with an empty
// body, logged as "GET ".
void WebRequestTest::a_post_body_goes_to_no_other_origin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<QString>("landed"); // how the request reached /land, or nothing
    QTest::newRow("307 elsewhere: refused") << 307 << true << QString();
    QTest::newRow("308 elsewhere: refused") << 308 << true << QString();
    QTest::newRow("307 to the same origin: the POST again") << 307 << false << "POST a=1";
    QTest::newRow("302 elsewhere: a GET without the body") << 302 << true << "GET ";
    QTest::newRow("303 elsewhere: a GET without the body") << 303 << true << "GET ";
}

void WebRequestTest::a_post_body_goes_to_no_other_origin()
{
    QFETCH(int, status);
    QFETCH(bool, elsewhere);
    QFETCH(QString, landed);
    const QByteArray port = m_standin.http_address().section(QLatin1Char(':'), 1).toUtf8();
    // A relative Location keeps the same origin; the absolute localhost URL is a different one.
    const QByteArray target = elsewhere ? "http://localhost:" + port + "/land" : QByteArray("/land");
    QVERIFY(m_standin.script(QStringLiteral("/form"), status, {{"Location", target}}, ""));
    QVERIFY(m_standin.script(QStringLiteral("/land"), 200, {}, "landed"));

    const WebResponse response = web_request({.url = http("/form"), .method = 1, .post_data = Bytes("a=1")});

    const QJsonArray sent = m_standin.requests();
    if (landed.isEmpty()) {
        // Refused: the body went to the first origin only, and the call says why.
        QCOMPARE(sent.size(), 1);
        QVERIFY(response.end == platform::TransferEnd::redirect_refused);
        QVERIFY(response.body.empty());
        return;
    }
    QCOMPARE(sent.size(), 2);
    const QJsonObject last = sent.last().toObject();
    QCOMPARE(field(last, "method") + QLatin1Char(' ') + QString::fromLatin1(body_of(last)), landed);
    QCOMPARE(response.body, Bytes("landed"));
}

// The name lookup for this host must not hold the call past its one-second limit, and stopping the
// workers afterwards must take under a second.
void WebRequestTest::hanging_name_lookup_holds_nothing()
{
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(web_request({.url = Text("http://never.hang.test/"), .timeout_seconds = 1}).body,
             bytes_from_text(timeout_message));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    // The program's end stops the worker without waiting for the lookup.
    clock.restart();
    net::stop_all_workers();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

// Unscripted routes answer 404 after 0.5 s. The thread sleeps 700 ms without dispatching events,
// so finish_web_request can return at once only if the exchange ran on its own. The total stays
// under a second, and the server sees one request.
void WebRequestTest::started_request_runs_while_the_caller_works()
{
    QVERIFY(m_standin.set_fault(QStringLiteral("notfound"), QStringLiteral("slow"), 0.5));
    QElapsedTimer clock;
    clock.start();
    net::PendingRequest request = net::start_web_request({.url = http("/slow-page")});
    // The caller stays busy for longer than the exchange takes, dispatching
    // nothing: the exchange goes on without it.
    QThread::msleep(700);
    const WebResponse response = net::finish_web_request(request);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(response.status, 404L);
    QCOMPARE(m_standin.requests().size(), 1);
    // A finished request has nothing more to give.
    QCOMPARE(net::finish_web_request(request).body, Bytes());
}

// Runs the slots under a QCoreApplication, with no GUI; the waits inside web_request dispatch its
// events.
QTEST_GUILESS_MAIN(WebRequestTest)
#include "tst_web_request.moc"
