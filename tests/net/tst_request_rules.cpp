/*
 * Checks the pure request-building and response-parsing helpers in net/request_rules, plus
 * platform::cookie_store_line, with no network involved. Each *_data slot fills a Qt Test table,
 * and the slot of the same name reads one row at a time with QFETCH. Raw QByteArray rows are
 * wrapped with as_text before each call, and results are turned back with bytes so QCOMPARE can
 * show both sides. The rows pin URL splitting, assembly of request header text, user-agent choice,
 * delimited substring search, request flags, Set-Cookie parsing, cookie-store line formatting, and
 * the header-line, host-name and header-block checks.
 */
#include "net/request_rules.h"
#include "platform/cookie_store.h"
#include "support/gbk.h"

#include <QTest>

using namespace sonivane;
using namespace sonivane::net;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::gbk;

namespace {

// Expected default lines that assemble_header_text adds when the caller gives none. The expected
// strings in header_text_data concatenate them in the order the function writes them: Accept, then
// Referer, then Accept-Language.
const QByteArray accept_line = "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
                               "application/x-shockwave-flash, application/vnd.ms-excel, "
                               "application/vnd.ms-powerpoint, application/msword, */*\r\n";
const QByteArray language_line = "Accept-Language: zh-cn\r\n";
const QByteArray form_line = "Content-Type: application/x-www-form-urlencoded\r\n";

} // namespace

class RequestRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void url_pieces_data();
    void url_pieces();
    void header_text_data();
    void header_text();
    void user_agent_data();
    void user_agent();
    void text_between_quoted_data();
    void text_between_quoted();
    void text_before_and_trim();
    void flags_data();
    void flags();
    void response_cookies_data();
    void response_cookies();
    void cookie_store_line_data();
    void cookie_store_line();
    void header_lines_and_hosts();
};

// The host comes back lower-cased ("Host" becomes "host"), and the path defaults to "/" when
// nothing follows the host. The port is the explicit number when one is given, otherwise 80 or
// 443.
void RequestRulesTest::url_pieces_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<int>("port");

    QTest::newRow("https with its own port")
        << QByteArray("https://host:8443/x") << QByteArray("host") << QByteArray("/x") << true << 8443;
    QTest::newRow("https default port") << QByteArray("https://Host/") << QByteArray("host") << QByteArray("/") << true
                                        << 443;
    QTest::newRow("http port and query") << QByteArray("http://Host:8080/a?b=1") << QByteArray("host")
                                         << QByteArray("/a?b=1") << false << 8080;
    // With no "/" after the host, the query stays part of the host text, so the path falls back to
    // "/" and the port to 80.
    QTest::newRow("query right after host")
        << QByteArray("http://host?x=1") << QByteArray("host?x=1") << QByteArray("/") << false << 80;
    QTest::newRow("https inside a plain url's query")
        << QByteArray("http://host:8080/r?u=https://b/") << QByteArray("host") << QByteArray("/r?u=https://b/") << true
        << 443;
    QTest::newRow("http inside the query") << QByteArray("http://a.com/?r=http://b.com/") << QByteArray("a.com")
                                           << QByteArray("/?r=http://b.com/") << false << 80;
    // Port text that is not a number gives 0; "80.9" in the next row keeps only its integer part,
    // 80.
    QTest::newRow("port not a number") << QByteArray("http://web:abc/") << QByteArray("web") << QByteArray("/") << false
                                       << 0;
    QTest::newRow("port with a fraction")
        << QByteArray("http://web:80.9/p") << QByteArray("web") << QByteArray("/p") << false << 80;
    QTest::newRow("port without a path") << QByteArray("http://web:8081") << QByteArray("web") << QByteArray("/")
                                         << false << 8081;
    QTest::newRow("upper-case scheme is not a scheme")
        << QByteArray("http://HTTP://h/x") << QByteArray("http") << QByteArray("//HTTP://h/x") << false << 0;
}

// request_port receives the row's expected secure flag rather than the computed one, so each row
// checks the port separately from scheme detection.
void RequestRulesTest::url_pieces()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, path);
    QFETCH(bool, secure);
    QFETCH(int, port);
    QCOMPARE(bytes(url_host(as_text(url))), host);
    QCOMPARE(bytes(url_path(as_text(url))), path);
    QCOMPARE(is_secure_request(as_text(url)), secure);
    QCOMPARE(request_port(as_text(url), secure), port);
}

// Caller text comes first, then whichever default lines the caller's text does not already cover.
// A POST with a body adds the form Content-Type, unless the caller gave one, and a Content-Length
// equal to the body size. Non-empty cookie text adds a Cookie line and the blank line that ends
// the headers.
void RequestRulesTest::header_text_data()
{
    QTest::addColumn<QByteArray>("caller");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("post_data");
    QTest::addColumn<QByteArray>("cookies");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray url = "http://h/p";
    const QByteArray referer = "Referer: http://h/p\r\n";
    const QByteArray multipart = "Content-Type: multipart/form-data; boundary=----moxieboundary1397047764656\r\n";

    QTest::newRow("plain GET") << QByteArray() << QByteArray("GET") << url << QByteArray() << QByteArray()
                               << accept_line + referer + language_line;
    // 57 bytes of body become "Content-Length: 57". The same POST with an empty body in the next
    // row gets neither the form type nor a length.
    QTest::newRow("form POST") << QByteArray() << QByteArray("POST") << url << QByteArray(57, 'x') << QByteArray()
                               << accept_line + referer + language_line + form_line + "Content-Length: 57\r\n";
    QTest::newRow("POST without a body") << QByteArray() << QByteArray("POST") << url << QByteArray() << QByteArray()
                                         << accept_line + referer + language_line;
    QTest::newRow("GET ignores post data") << QByteArray() << QByteArray("GET") << url << QByteArray("a=1")
                                           << QByteArray() << accept_line + referer + language_line;
    // The caller's multipart Content-Type takes the place of the form type, but Content-Length is
    // still added after the defaults.
    QTest::newRow("multipart POST") << multipart << QByteArray("POST") << url << QByteArray(10, 'x') << QByteArray()
                                    << multipart + accept_line + referer + language_line + "Content-Length: 10\r\n";
    // A caller's Accept-Language line drops both the default Accept line and the default language
    // line, while Referer is still added.
    QTest::newRow("caller's accept-language") << QByteArray("accept-language: en\r\n") << QByteArray("GET") << url
                                              << QByteArray() << QByteArray() << "accept-language: en\r\n" + referer;
    // The RefererNo marker suppresses the Referer line; its own text is removed but its line break
    // stays, which leaves the empty line in the expected output.
    QTest::newRow("RefererNo marker") << QByteArray("X: 1\r\nRefererNo\r\n") << QByteArray("GET") << url << QByteArray()
                                      << QByteArray() << "X: 1\r\n\r\n" + accept_line + language_line;
    QTest::newRow("caller's referer") << QByteArray("referer: http://a/\r\n") << QByteArray("GET") << url
                                      << QByteArray() << QByteArray()
                                      << "referer: http://a/\r\n" + accept_line + language_line;
    // The URL is written into the Referer line, and the presence check for "Accept-Language" then
    // finds it there, so the default language line is left out.
    QTest::newRow("Accept-Language inside the url")
        << QByteArray() << QByteArray("GET") << QByteArray("http://h/?q=Accept-Language") << QByteArray()
        << QByteArray() << accept_line + "Referer: http://h/?q=Accept-Language\r\n";
    QTest::newRow("cookies end the text")
        << QByteArray() << QByteArray("GET") << url << QByteArray() << QByteArray("a=1; b=2")
        << accept_line + referer + language_line + "Cookie: a=1; b=2\r\n\r\n";
    // Cookie text of only blanks is still sent as a Cookie line, unlike request_flags, which
    // treats it as no cookies.
    QTest::newRow("blank cookies still sent")
        << QByteArray() << QByteArray("GET") << url << QByteArray() << QByteArray("  ")
        << accept_line + referer + language_line + "Cookie:   \r\n\r\n";
    // Caller text without a trailing line break is not completed, so the Accept line runs on from
    // the same line.
    QTest::newRow("missing line break runs on") << QByteArray("X-A: 1") << QByteArray("GET") << url << QByteArray()
                                                << QByteArray() << "X-A: 1" + accept_line + referer + language_line;
}

void RequestRulesTest::header_text()
{
    QFETCH(QByteArray, caller);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, post_data);
    QFETCH(QByteArray, cookies);
    QFETCH(QByteArray, expected);
    // The argument order is caller, url, method, post data, cookies, which is not the table's
    // column order.
    const Text assembled =
        assemble_header_text(as_text(caller), as_text(url), as_text(method), post_data.toStdString(), as_text(cookies));
    QCOMPARE(bytes(assembled), expected);
}

// The agent is the trimmed text between "User-Agent:" (any case) and "\r\n". The fixed default
// applies only when no such header exists at all. A User-Agent header with no closing line break
// yields an empty agent rather than the default.
void RequestRulesTest::user_agent_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("caller's agent") << QByteArray("X: 1\r\nUser-Agent: Agent1\r\n") << QByteArray("Agent1");
    QTest::newRow("any case, trimmed") << QByteArray("user-agent:   Agent 2  \r\n") << QByteArray("Agent 2");
    QTest::newRow("no line break after it") << QByteArray("User-Agent: Agent3") << QByteArray();
    QTest::newRow("default") << QByteArray("Accept: */*\r\n")
                             << QByteArray(
                                    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; "
                                    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)");
}

void RequestRulesTest::user_agent()
{
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(user_agent_for(as_text(headers))), expected);
}

// Searches for left from start, then for right only after left's match, and returns the bytes in
// between, untrimmed. It returns empty when either delimiter is missing.
void RequestRulesTest::text_between_quoted_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("case_sensitive");
    QTest::addColumn<QByteArray>("expected");

    // The GBK marker in left and right matches the double quotes around x in the source, as the
    // expected "x" shows.
    QTest::newRow("quote word") << QByteArray("a name=\"x\" b") << gbk("name=#引号") << gbk("#引号") << 0 << true
                                << QByteArray("x");
    // With start 1 the "]" at offset 0 is passed over, so the result is "b" from "[b]".
    QTest::newRow("right searched after left")
        << QByteArray("]a[b]") << QByteArray("[") << QByteArray("]") << 1 << true << QByteArray("b");
    // Case-insensitive matching finds the upper-case header and keeps the leading space;
    // case-sensitive matching in the next row finds nothing.
    QTest::newRow("case ignored") << QByteArray("USER-AGENT: a\r\n") << QByteArray("User-Agent:") << QByteArray("\r\n")
                                  << 0 << false << QByteArray(" a");
    QTest::newRow("case kept") << QByteArray("USER-AGENT: a\r\n") << QByteArray("User-Agent:") << QByteArray("\r\n")
                               << 0 << true << QByteArray();
    QTest::newRow("start skips an early left")
        << QByteArray("[a] [b]") << QByteArray("[") << QByteArray("]") << 2 << true << QByteArray("b");
    QTest::newRow("right missing") << QByteArray("[a") << QByteArray("[") << QByteArray("]") << 0 << true
                                   << QByteArray();
}

void RequestRulesTest::text_between_quoted()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(int, start);
    QFETCH(bool, case_sensitive);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(net::text_between_quoted(as_text(source), as_text(left), as_text(right), start, case_sensitive)),
             expected);
}

// text_before returns the text ahead of the separator found from the given start position, and
// empty when there is no separator. In "x;y;z" a search from 3 finds the second ";", which gives
// "x;y". trim_blanks removes outer spaces only, and all-blank input becomes empty.
void RequestRulesTest::text_before_and_trim()
{
    QCOMPARE(bytes(text_before(Text("a=1; path=/"), Text(";"), 1, false)), QByteArray("a=1"));
    QCOMPARE(bytes(text_before(Text("b=2"), Text(";"), 1, false)), QByteArray());
    QCOMPARE(bytes(text_before(Text("x;y;z"), Text(";"), 3, false)), QByteArray("x;y"));
    QCOMPARE(bytes(text_before(Text("aXb"), Text("x"), 0, true)), QByteArray("a"));
    QCOMPARE(bytes(trim_blanks(Text("  a b  "))), QByteArray("a b"));
    QCOMPARE(bytes(trim_blanks(Text("   "))), QByteArray());
}

// request_flags maps a non-blank cookie text to no_cookies, a false redirect permission to
// no_auto_redirect, and passes secure through unchanged.
void RequestRulesTest::flags_data()
{
    QTest::addColumn<QByteArray>("cookies");
    QTest::addColumn<bool>("redirects");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<bool>("no_cookies");
    QTest::addColumn<bool>("no_auto_redirect");

    QTest::newRow("plain") << QByteArray() << true << false << false << false;
    QTest::newRow("everything") << QByteArray("a=1") << false << true << true << true;
    QTest::newRow("blank cookies are no cookies") << QByteArray("  ") << true << true << false << false;
}

void RequestRulesTest::flags()
{
    QFETCH(QByteArray, cookies);
    QFETCH(bool, redirects);
    QFETCH(bool, secure);
    QFETCH(bool, no_cookies);
    QFETCH(bool, no_auto_redirect);
    // RequestFlags is compared as a whole, with fields in the order no_cookies, no_auto_redirect,
    // secure.
    QVERIFY(request_flags(as_text(cookies), redirects, secure) == (RequestFlags{no_cookies, no_auto_redirect, secure}));
}

// Set-Cookie lines are matched in any case and split on CRLF or bare LF, and a last line with no
// terminator is still read. Each stored cookie splits at the first "=" into name and data. The
// chain appends, for each cookie, the text before its first ";" followed by ";".
void RequestRulesTest::response_cookies_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("chain");
    QTest::addColumn<QList<QByteArray>>("stored"); // name, data, name, data...

    // "a=1; path=/" adds "a=1;". "b=2" has no ";" before which to cut, so it adds only ";", giving
    // the chain "a=1;;".
    QTest::newRow("two cookies") << QByteArray("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n")
                                 << QByteArray("a=1;;") << QList<QByteArray>{"a", "1; path=/", "b", "2"};
    QTest::newRow("any case, bare line feeds, last line open")
        << QByteArray("HTTP/1.1 200 OK\nset-cookie: c=3; HttpOnly\nSET-COOKIE: d=4;") << QByteArray("c=3;d=4;")
        << QList<QByteArray>{"c", "3; HttpOnly", "d", "4;"};
    // Without an "=", the name is empty and the whole value is the data, while the chain still
    // gets "flag;".
    QTest::newRow("no equals sign") << QByteArray("Set-Cookie: flag; x\r\n") << QByteArray("flag;")
                                    << QList<QByteArray>{"", "flag; x"};
    QTest::newRow("none") << QByteArray("HTTP/1.1 200 OK\r\nServer: s\r\n") << QByteArray() << QList<QByteArray>{};
}

void RequestRulesTest::response_cookies()
{
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, chain);
    QFETCH(QList<QByteArray>, stored);
    const ResponseCookies parsed = parse_response_cookies(as_text(block));
    QCOMPARE(bytes(parsed.chain), chain);
    QList<QByteArray> flat;
    for (const ResponseCookie& cookie : parsed.cookies) {
        flat << bytes(cookie.name) << bytes(cookie.data);
    }
    QCOMPARE(flat, stored);
}

// Each line has seven tab-separated fields: domain, subdomain flag, path, secure flag, expiry
// seconds, name and value. Path defaults to "/" and expiry to 0. An empty name, a tab in the
// value, or a line break in the host gives an empty line.
void RequestRulesTest::cookie_store_line_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("host only") << QByteArray("portal.example") << QByteArray("a") << QByteArray("1; path=/")
                               << QByteArray("portal.example\tFALSE\t/\tFALSE\t0\ta\t1");
    // A Domain attribute is accepted when the host falls under it. It is lower-cased and sets the
    // subdomain flag to TRUE. The Secure and Path attributes fill their fields.
    QTest::newRow("own domain, secure, path")
        << QByteArray("www.example.com") << QByteArray("s") << QByteArray("v; Domain=.Example.com; Secure; Path=/x")
        << QByteArray(".example.com\tTRUE\t/x\tTRUE\t0\ts\tv");
    // A domain the host does not belong to is dropped, and the line falls back to the host itself.
    QTest::newRow("foreign domain ignored")
        << QByteArray("a.example") << QByteArray("s") << QByteArray("v; domain=other.example")
        << QByteArray("a.example\tFALSE\t/\tFALSE\t0\ts\tv");
    // The expires date becomes Unix seconds, here 2139722880.
    QTest::newRow("expires") << QByteArray("h") << QByteArray("e")
                             << QByteArray("1; expires=Wed, 21 Oct 2037 07:28:00 GMT")
                             << QByteArray("h\tFALSE\t/\tFALSE\t2139722880\te\t1");
    // Max-Age=0 is written as expiry 1, distinct from the 0 used when no expiry is given.
    QTest::newRow("expired by max-age") << QByteArray("h") << QByteArray("m") << QByteArray("1; Max-Age=0")
                                        << QByteArray("h\tFALSE\t/\tFALSE\t1\tm\t1");
    QTest::newRow("no name") << QByteArray("h") << QByteArray() << QByteArray("flag") << QByteArray();
    QTest::newRow("tab in value") << QByteArray("h") << QByteArray("t") << QByteArray("a\tb") << QByteArray();
    QTest::newRow("line break in host") << QByteArray("h\r\n.evil") << QByteArray("t") << QByteArray("1")
                                        << QByteArray();
    // A Max-Age too large for the clock is clamped to the largest signed 64-bit value rather than
    // wrapping.
    QTest::newRow("max-age beyond the clock's end")
        << QByteArray("h") << QByteArray("m") << QByteArray("1; Max-Age=99999999999999999999")
        << QByteArray("h\tFALSE\t/\tFALSE\t9223372036854775807\tm\t1");
}

void RequestRulesTest::cookie_store_line()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(platform::cookie_store_line(as_text(host), as_text(name), as_text(data))), expected);
}

// header_lines splits on CRLF, drops empty lines and keeps an unterminated last line. is_host_name
// accepts letters, digits, "-", "_" and "." but rejects empty text, "?", spaces and high bytes.
// is_true_header_block accepts up to max_header_block bytes with no NUL.
void RequestRulesTest::header_lines_and_hosts()
{
    const std::vector<std::string> lines = header_lines(Text("A: 1\r\n\r\nB: 2\r\nC: 3"));
    QCOMPARE(lines, (std::vector<std::string>{"A: 1", "B: 2", "C: 3"}));
    QVERIFY(header_lines(Text()).empty());

    QVERIFY(is_host_name(Text("music-files.example_1.com")));
    for (const char* host : {"", "host?x=1", "a b", "h\xB8\xE8"}) {
        QVERIFY2(!is_host_name(Text(host)), host);
    }

    QVERIFY(is_true_header_block(std::string(max_header_block, 'h')));
    QVERIFY(!is_true_header_block(std::string(max_header_block + 1, 'h')));
    // sizeof minus one drops only the array's terminator, so the NUL inside the "X" line stays in
    // the checked view.
    static constexpr char with_nul[] = "HTTP/1.1 200 OK\r\nX: a\0b\r\n";
    QVERIFY(!is_true_header_block(std::string_view(with_nul, sizeof with_nul - 1)));
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(RequestRulesTest)
#include "tst_request_rules.moc"
