/*
 * Checks song_link_search and its helpers directly, without a window, against the StandIn server.
 * It covers the exact request sent, how the song id is cut out of the reply into a link, how
 * service failures are reported, and what search_state() holds after a search and after release.
 * Replies and faults are set on the server per test, and the variable naming the service address
 * is changed and restored around the cases that need another one. Name and singer go in as GBK
 * Text built from UTF-8 source through the gbk helpers.
 */
#include "search/song_link_search.h"
#include "support/gbk.h"
#include "support/standin.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <chrono>

using namespace sonivane;
using namespace sonivane::search;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::gbk;
using sonivane::test::header_value;

namespace {

// The fixed part of every search target. The encoded name and singer follow directly, then
// callback_suffix.
const QByteArray search_path = "/fcgi-bin/fcg_weixin_music_search.fcg?perpage=30&curpage=1&w=";
const QByteArray callback_suffix = "&jsonCallback=searchCallback&callback=searchCallback";

} // namespace

class SongLinkSearchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void sends_the_exact_query();
    void blank_goes_out_as_escape();
    void link_from_reply_data();
    void link_from_reply();
    void service_failures_are_told_apart_data();
    void service_failures_are_told_apart();
    void silent_service_times_out();
    void second_search_replaces_the_state();
    void state_is_released();

private:
    QByteArray mp3_base() const { return "http://" + m_standin.http_address().toUtf8() + "/"; }

    test::StandIn m_standin;
};

void SongLinkSearchTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void SongLinkSearchTest::init()
{
    QVERIFY(m_standin.reset());
}

void SongLinkSearchTest::sends_the_exact_query()
{
    // GBK bytes for name and singer, as the app passes them.
    const Text link = song_link_search(as_text(gbk("晴天")), as_text(gbk("乐队"))).link;

    QCOMPARE(bytes(link), mp3_base() + "97773.mp3");
    // A found link must not be taken for the no-result link.
    QVERIFY(!is_no_result_link(link));

    const QJsonArray requests = m_standin.requests();
    QCOMPARE(requests.size(), 1);
    const QJsonObject request = requests.first().toObject();
    QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(request.value(QStringLiteral("version")).toString(), QStringLiteral("HTTP/1.0"));
    // Name and singer are joined with no separator and sent fully percent-encoded; the expected
    // bytes are what the service receives for this pair.
    QCOMPARE(request.value(QStringLiteral("target")).toString().toUtf8(),
             search_path + "%E6%99%B4%E5%A4%A9%E4%B9%90%E9%98%9F" + callback_suffix);
    QCOMPARE(header_value(request, QStringLiteral("User-Agent")),
             QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"));
    QCOMPARE(header_value(request, QStringLiteral("Accept")), QStringLiteral("*/*"));
    // The Host header carries the server's host:port.
    QCOMPARE(header_value(request, QStringLiteral("Host")), m_standin.http_address());
}

void SongLinkSearchTest::blank_goes_out_as_escape()
{
    song_link_search(Text("Blue Sky"), Text("A-1"));
    // The space goes out as %20 and the hyphen as %2D, so more than reserved characters are
    // escaped.
    QCOMPARE(m_standin.last_request().value(QStringLiteral("target")).toString().toUtf8(),
             search_path + "Blue%20SkyA%2D1" + callback_suffix);
    // The state keeps the name as given, not encoded.
    QCOMPARE(bytes(search_state().encoded_name), QByteArray("Blue Sky"));

    // A control byte that percent-encode keeps still reaches the service.
    song_link_search(Text("a\x01"), Text("b"));
    QCOMPARE(m_standin.last_request().value(QStringLiteral("target")).toString().toUtf8(),
             search_path + "a%01b" + callback_suffix);
}

void SongLinkSearchTest::link_from_reply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("expected_id");
    QTest::addColumn<bool>("no_result");

    // Only the left marker ", list:[ {id:" and the right marker ",songname:" matter to the parser.
    // lead is the start of a real reply.
    const QByteArray lead = "searchCallback({code:0,data:{song:{curnum:1";
    // 180 bytes of filler push a marker past the 180-byte window the parser searches.
    const QByteArray padding(180, 'x');
    QTest::newRow("id found") << lead + ", list:[ {id:123,songname:\"a\"}]}})" << QByteArray("123") << false;
    QTest::newRow("right marker first gives an empty id")
        << QByteArray(",songname:\"a\", list:[ {id:5,") << QByteArray() << false;
    // With no left marker, the id part becomes the left not-found text, which is_no_result_link
    // recognises.
    QTest::newRow("empty reply") << QByteArray() << gbk("未找到左边内容") << true;
    QTest::newRow("left marker beyond 180 bytes")
        << padding + ", list:[ {id:1,songname:" << gbk("未找到左边内容") << true;
    QTest::newRow("right marker beyond 180 bytes")
        << ", list:[ {id:1" + padding + ",songname:" << gbk("未找到右边内容") << true;
    QTest::newRow("right marker cut by the window")
        << QByteArray(180 - 13 - 3 - 5, 'x') + ", list:[ {id:777,song" + "name:" << gbk("未找到右边内容") << true;
    QTest::newRow("NUL ends the reply text")
        << QByteArray("abc\0", 4) + ", list:[ {id:1,songname:" << gbk("未找到左边内容") << true;
    // GBK bytes between the markers are copied unchanged into the link.
    QTest::newRow("id with GBK bytes") << ", list:[ {id:" + gbk("晴") + ",songname:" << gbk("晴") << false;
}

void SongLinkSearchTest::link_from_reply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, expected_id);
    QFETCH(bool, no_result);
    QVERIFY(m_standin.set_search_reply(reply));

    const search::SearchResult result = song_link_search(Text("a"), Text("b"));

    // A missing marker is not a service failure: failure stays empty and the link itself says what
    // was missing.
    QVERIFY(result.failure.empty());
    const Text& link = result.link;
    QCOMPARE(bytes(link), mp3_base() + expected_id + ".mp3");
    QCOMPARE(is_no_result_link(link), no_result);
}

void SongLinkSearchTest::service_failures_are_told_apart_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");

    // An empty mode sets no fault, so the reply yields the no-result link and no failure.
    QTest::newRow("unknown song: no result") << QString() << 0 << QString();
    QTest::newRow("connection closed") << QStringLiteral("close") << 0 << QStringLiteral("服务器没有返回数据");
    QTest::newRow("error page") << QStringLiteral("status") << 500 << QStringLiteral("服务器返回 500");
    QTest::newRow("answer past the time-out") << QStringLiteral("slow") << 0 << QStringLiteral("连接超时");
    QTest::newRow("nobody listening") << QStringLiteral("down") << 0 << QStringLiteral("无法连接服务器");
}

void SongLinkSearchTest::service_failures_are_told_apart()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QString, failure);
    const QByteArray saved = qgetenv("SONIVANE_SERVICE_HTTP");
    if (mode == QStringLiteral("down")) {
        // 'down' points the service variable at a port with no listener.
        qputenv("SONIVANE_SERVICE_HTTP", test::closed_address().toUtf8());
    } else if (!mode.isEmpty()) {
        QVERIFY(m_standin.set_fault(QStringLiteral("search"), mode, 2, status));
    }
    // 500 ms, so the 2 s 'slow' fault ends as a time-out.
    set_search_timeout_for_tests(std::chrono::milliseconds(500));

    const search::SearchResult result = song_link_search(as_text(gbk("没有这首歌")), Text("nobody"));
    // Read before the restore, so 'down' rows build the base from the closed address; those rows
    // expect an empty link anyway.
    const QByteArray base = "http://" + qgetenv("SONIVANE_SERVICE_HTTP") + "/";
    qputenv("SONIVANE_SERVICE_HTTP", saved);
    set_search_timeout_for_tests(std::chrono::seconds(60));

    // failure holds the text without the 查询失败： prefix that the panel adds in front of it.
    QCOMPARE(codepage::qstring_from_text(result.failure), failure);
    // Only an answer from the service can say that the song does not exist.
    QCOMPARE(bytes(result.link), failure.isEmpty() ? base + gbk("未找到左边内容") + ".mp3" : QByteArray());
}

void SongLinkSearchTest::silent_service_times_out()
{
    QVERIFY(m_standin.set_fault(QStringLiteral("search"), QStringLiteral("silent")));
    // A search URL with the query "x", passed straight to query_request.
    const Text url(("http://" + m_standin.http_address().toUtf8() + search_path + "x").constData());
    QElapsedTimer clock;
    clock.start();

    platform::TransferRequest request = query_request(url);
    // An 800 ms time-out against a server that never answers. The 5 s bound below shows the
    // time-out, not the server, ended the transfer.
    request.timeout = std::chrono::milliseconds(800);
    const platform::TransferOutcome reply = platform::transfer(request);

    QVERIFY(reply.end == platform::TransferEnd::timed_out);
    QVERIFY(reply.body.empty());
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // The request did reach the server; only the answer was missing.
    QCOMPARE(m_standin.requests().size(), 1);
}

void SongLinkSearchTest::second_search_replaces_the_state()
{
    song_link_search(as_text(gbk("晴天")), as_text(gbk("乐队")));
    // Copied by value, because search_state() is overwritten by the next search.
    const SearchState first = search_state();
    QVERIFY(m_standin.set_search_reply(", list:[ {id:42,songname:"));

    // The same port under the name localhost, so every URL derived from the service address
    // differs from the first search's. redirect_services puts the original back afterwards.
    qputenv("SONIVANE_SERVICE_HTTP",
            (QStringLiteral("localhost:") + m_standin.http_address().section(QLatin1Char(':'), 1)).toUtf8());
    const Text link = song_link_search(Text("Hey Jude"), Text("Beatles")).link;
    m_standin.redirect_services();

    const QByteArray origin = "http://localhost:" + m_standin.http_address().section(QLatin1Char(':'), 1).toUtf8();
    const SearchState& second = search_state();
    QCOMPARE(bytes(second.search_base_url), origin + search_path);
    QCOMPARE(bytes(second.encoded_name), QByteArray("Hey Jude"));
    QCOMPARE(bytes(second.encoded_singer), QByteArray("Beatles"));
    QCOMPARE(bytes(second.callback_suffix), callback_suffix);
    // query_url joins the pieces unencoded, as in "Hey JudeBeatles", while the request on the wire
    // is percent-encoded.
    QCOMPARE(bytes(second.query_url), origin + search_path + "Hey JudeBeatles" + callback_suffix);
    QCOMPARE(bytes(second.mp3_server_base), origin + "/");
    QCOMPARE(bytes(second.mp3_suffix), QByteArray(".mp3"));
    // The link is mp3_server_base + id + mp3_suffix.
    QCOMPARE(bytes(link), origin + "/42.mp3");
    QVERIFY(first.search_base_url != second.search_base_url);
    QVERIFY(first.encoded_name != second.encoded_name);
    QVERIFY(first.mp3_server_base != second.mp3_server_base);
}

void SongLinkSearchTest::state_is_released()
{
    song_link_search(Text("a"), Text("b"));
    QVERIFY(!search_state().query_url.empty());
    // Afterwards, each of the seven text pieces must be empty.
    release_search_state();
    const SearchState& state = search_state();
    for (const Text* piece : {&state.search_base_url, &state.encoded_name, &state.encoded_singer,
                              &state.callback_suffix, &state.query_url, &state.mp3_server_base, &state.mp3_suffix}) {
        QVERIFY(piece->empty());
    }
}

// QTEST_GUILESS_MAIN runs with a QCoreApplication, since no widgets are used.
QTEST_GUILESS_MAIN(SongLinkSearchTest)
#include "tst_song_link_search.moc"
