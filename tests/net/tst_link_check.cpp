/*
 * Tests how a music link is judged. judge_link reads a transfer outcome's status, headers and
 * first bytes, link_expiry reads signing keys from the query, and ui::verdict_text turns the
 * verdict into a line for display. Table tests run these on synthetic MPEG frames, ID3 tags and
 * header blocks against a fixed now, so no result depends on the clock. Live tests against
 * m_standin check that the check, the song download and the player all send a link escaped once.
 * They also check that the check asks for a 64 KiB range and stops reading there, and that a slow
 * link either times out or stops at once when cancelled.
 */
#include "desktop/media_player.h"
#include "musiclist/song_file.h"
#include "net/link_check.h"
#include "platform/transfer.h"
#include "support/gbk.h"
#include "support/standin.h"
#include "text/codepage.h"
#include "text/percent_encode.h"
#include "ui/panels/link_verdict.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

#include <limits>
#include <thread>

using namespace sonivane;
using namespace sonivane::net;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::gbk;

// Both enums are read from data columns by QFETCH, so they must be metatypes.
Q_DECLARE_METATYPE(sonivane::platform::TransferEnd)
Q_DECLARE_METATYPE(sonivane::net::LinkState)

namespace {

// The moment every table is judged at: 2027-01-15 08:00:00 UTC.
constexpr std::int64_t now = 1'800'000'000;
// A QTest column cannot hold an empty optional, so the smallest qint64 stands in the rows for a
// seconds_left that is not known.
constexpr qint64 unknown = std::numeric_limits<qint64>::min();

// MPEG-1 Layer III, 128 kbps, 44.1 kHz, mono: 417 bytes a frame.
const QByteArray mpeg1_header("\xFF\xFB\x90\xC4", 4);
// MPEG-2 Layer III, 64 kbps, 22.05 kHz: 208 bytes a frame.
const QByteArray mpeg2_header("\xFF\xF3\x80\xC4", 4);

QByteArray frames(int count, const QByteArray& header = mpeg1_header, int length = 417)
{
    // Each frame is the header padded with zeros to the frame length; for example, frames(100) is
    // 100 × 417 = 41700 bytes.
    QByteArray frame = header + QByteArray(length - header.size(), '\0');
    return frame.repeated(count);
}

// A VBR file's first frame carries a Xing header after the side information.
QByteArray xing_frames(int count)
{
    QByteArray all = frames(count);
    // Offset 21 is the 4 header bytes plus 17 bytes of side information of a mono MPEG-1 frame;
    // only the first frame is changed.
    all.replace(4 + 17, 4, "Xing");
    return all;
}

QByteArray syncsafe(int size)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // Each byte keeps 7 bits, highest first; for example, 1000 gives 0, 0, 7, 104, since 7 ×
        // 128 + 104 = 1000.
        bytes[i] = static_cast<char>((size >> (21 - 7 * i)) & 0x7F);
    }
    return bytes;
}

// An ID3v2.4 tag whose frames take `size` bytes (10 more for the header);
// only `kept` of them when given, as a read cut short.
QByteArray id3(int size, int kept = -1)
{
    // The header is "ID3", version 4, revision 0, no flags, then the syncsafe size. For example,
    // id3(300000, 65526) is 10 + 65526 = 65536 bytes, a 64 KiB read that ends inside a tag
    // claiming 300000.
    return QByteArray("ID3\x04\x00\x00", 6) + syncsafe(size) + QByteArray(kept < 0 ? size : kept, '\0');
}

QByteArray header_block(const char* status_line, const char* lines = "")
{
    // The status line, then the given lines (each one ending in CRLF), then the blank line that
    // closes the block.
    return QByteArray(status_line) + "\r\n" + lines + "\r\n";
}

platform::TransferOutcome outcome(platform::TransferEnd end, long status, const QByteArray& headers,
                                  const QByteArray& body)
{
    platform::TransferOutcome result;
    result.end = end;
    result.status = status;
    result.header_block = headers.toStdString();
    result.body = body.toStdString();
    // received is the body size, as if every byte of the body had arrived.
    result.received = body.size();
    return result;
}

QString reason_of(const LinkVerdict& verdict)
{
    return codepage::qstring_from_text(verdict.reason);
}

} // namespace

class LinkCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void judge_data();
    void judge();
    void expiry_data();
    void expiry();
    void verdict_text_data();
    void verdict_text();
    void encoded_once_data();
    void encoded_once();
    void checks_on_the_wire_data();
    void checks_on_the_wire();
    void asks_for_64_kib_and_reads_no_more();
    void slow_link_times_out_or_is_cancelled();

private:
    // The server is started once and reset before every test, so scripts from one test never
    // answer another.
    test::StandIn m_standin;
};

void LinkCheckTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void LinkCheckTest::init()
{
    QVERIFY(m_standin.reset());
}

// What came back and the link → the verdict, judged by the bytes.
void LinkCheckTest::judge_data()
{
    using platform::TransferEnd;
    QTest::addColumn<TransferEnd>("end");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<LinkState>("state");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("signed_link");

    // A link with no query, so every row using it expects signed_link false.
    const QByteArray plain = "http://music.test/a.mp3";
    const QByteArray range_of_big =
        header_block("HTTP/1.1 206 Partial Content", "Content-Range: bytes 0-65535/3276800\r\n");
    const QByteArray ok = header_block("HTTP/1.1 200 OK");

    // (3276800 - 1010 bytes of tag) * 8 / 128000 = 204.7 s, about 205.
    QTest::newRow("a range of an MP3 after its tag")
        << TransferEnd::done << 206 << range_of_big << id3(1000) + frames(150) << plain << LinkState::plays << QString()
        << 128 << qint64(3276800) << qint64(205) << false;
    // The Content-Type says text/html, but the bytes are MPEG frames, and they decide: 41700 × 8 /
    // 128000 ≈ 2.6 s, which rounds to 3.
    QTest::newRow("a whole MP3 that calls itself a page")
        << TransferEnd::done << 200
        << header_block("HTTP/1.1 200 OK", "Content-Type: text/html\r\nContent-Length: 41700\r\n") << frames(100)
        << plain << LinkState::plays << QString() << 128 << qint64(41700) << qint64(3) << false;
    // With neither Content-Length nor Content-Range, both size and seconds stay -1, while the
    // bitrate still comes from the MPEG-2 header.
    QTest::newRow("MPEG-2 Layer III, size not said")
        << TransferEnd::done << 200 << ok << frames(20, mpeg2_header, 208) << plain << LinkState::plays << QString()
        << 64 << qint64(-1) << qint64(-1) << false;
    // The size is known, but a Xing frame keeps the playing time unknown instead of computing it
    // from the first frame's bitrate.
    QTest::newRow("VBR: no playing time from the first frame")
        << TransferEnd::done << 206 << range_of_big << xing_frames(20) << plain << LinkState::plays << QString() << 128
        << qint64(3276800) << qint64(-1) << false;
    // The read ends inside the tag, so no frame is reached and the bitrate is 0, yet the link
    // still plays.
    QTest::newRow("a tag (a cover picture) longer than what was read")
        << TransferEnd::done << 206 << range_of_big << id3(300000, 65526) << plain << LinkState::plays << QString() << 0
        << qint64(3276800) << qint64(-1) << false;
    // The vkey and Expires keys make the link signed; 3276800 × 8 / 128000 = 204.8 s, which rounds
    // to 205, since these frames carry no tag.
    QTest::newRow("a signed link that plays")
        << TransferEnd::done << 206 << range_of_big << frames(20)
        << QByteArray("http://music.test/a.mp3?vkey=9F3A&Expires=1800001200") << LinkState::plays << QString() << 128
        << qint64(3276800) << qint64(205) << true;

    // Sizes no server can mean are no size (a fuzz finding: a negative one,
    // and one whose playing time would overflow).
    QTest::newRow("a negative Content-Length")
        << TransferEnd::done << 200 << header_block("HTTP/1.1 200 OK", "Content-Length: -5\r\n") << frames(20) << plain
        << LinkState::plays << QString() << 128 << qint64(-1) << qint64(-1) << false;
    // The total is the largest qint64, so × 8 would overflow; the size is dropped to -1 rather
    // than kept.
    QTest::newRow("a size past any song")
        << TransferEnd::done << 206
        << header_block("HTTP/1.1 206 Partial Content", "Content-Range: bytes 0-65535/9223372036854775807\r\n")
        << frames(20) << plain << LinkState::plays << QString() << 128 << qint64(-1) << qint64(-1) << false;
    // The header says audio/mpeg, but a body that begins as a web page is judged not_audio.
    QTest::newRow("a page labelled audio/mpeg")
        << TransferEnd::done << 200 << header_block("HTTP/1.1 200 OK", "Content-Type: audio/mpeg\r\n")
        << QByteArray("<!DOCTYPE html><html><body>404</body></html>") << plain << LinkState::not_audio
        << QStringLiteral("网页") << 0 << qint64(-1) << qint64(-1) << false;
    QTest::newRow("a page after a byte-order mark and blanks")
        << TransferEnd::done << 200 << ok << QByteArray("\xEF\xBB\xBF\r\n  <html><head>") << plain
        << LinkState::not_audio << QStringLiteral("网页") << 0 << qint64(-1) << qint64(-1) << false;
    QTest::newRow("an XML error served as 200")
        << TransferEnd::done << 200 << ok << QByteArray("<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>")
        << plain << LinkState::not_audio << QStringLiteral("XML") << 0 << qint64(-1) << qint64(-1) << false;
    QTest::newRow("an empty body") << TransferEnd::done << 200 << ok << QByteArray() << plain << LinkState::not_audio
                                   << QStringLiteral("空的") << 0 << qint64(-1) << qint64(-1) << false;
    QTest::newRow("a WAV file") << TransferEnd::done << 200 << ok
                                << QByteArray("RIFF\x24\x08\x00\x00WAVEfmt ", 16) + QByteArray(4000, '\x11') << plain
                                << LinkState::not_audio << QStringLiteral("不是音频数据") << 0 << qint64(-1)
                                << qint64(-1) << false;
    // One frame sync followed by 2000 bytes of junk is not audio: a frame must be followed by
    // another.
    const QByteArray lone = frames(1) + QByteArray(2000, 'x');
    QTest::newRow("a frame sync with no frame after it")
        << TransferEnd::done << 200 << ok << lone << plain << LinkState::not_audio << QStringLiteral("不是音频数据")
        << 0 << qint64(-1) << qint64(-1) << false;
    QTest::newRow("a tag and then no audio")
        << TransferEnd::done << 200 << ok << id3(100) + QByteArray(2000, 'x') << plain << LinkState::not_audio
        << QStringLiteral("不是音频数据") << 0 << qint64(-1) << qint64(-1) << false;

    // An http_status end is broken whatever the body holds, as the next row shows with real frames
    // behind a 404.
    QTest::newRow("403 with an XML body")
        << TransferEnd::http_status << 403 << header_block("HTTP/1.1 403 Forbidden")
        << QByteArray("<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code></Error>") << plain << LinkState::broken
        << QStringLiteral("服务器返回 403") << 0 << qint64(-1) << qint64(-1) << false;
    QTest::newRow("404 with audio bytes")
        << TransferEnd::http_status << 404 << header_block("HTTP/1.1 404 Not Found") << frames(3) << plain
        << LinkState::broken << QStringLiteral("服务器返回 404") << 0 << qint64(-1) << qint64(-1) << false;
    // Transport failures carry no headers or body and are judged broken, each with its own reason.
    QTest::newRow("time-out") << TransferEnd::timed_out << 0 << QByteArray() << QByteArray() << plain
                              << LinkState::broken << QStringLiteral("连接超时") << 0 << qint64(-1) << qint64(-1)
                              << false;
    QTest::newRow("refused") << TransferEnd::cannot_connect << 0 << QByteArray() << QByteArray() << plain
                             << LinkState::broken << QStringLiteral("无法连接服务器") << 0 << qint64(-1) << qint64(-1)
                             << false;
    QTest::newRow("redirect loop") << TransferEnd::redirect_loop << 302 << QByteArray() << QByteArray() << plain
                                   << LinkState::broken << QStringLiteral("重定向次数过多") << 0 << qint64(-1)
                                   << qint64(-1) << false;
}

void LinkCheckTest::judge()
{
    QFETCH(platform::TransferEnd, end);
    QFETCH(int, status);
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, url);
    QFETCH(LinkState, state);
    QFETCH(QString, reason);
    QFETCH(int, kbps);
    QFETCH(qint64, size);
    QFETCH(qint64, seconds);
    QFETCH(bool, signed_link);

    // Judged at the fixed now, so expiry results never depend on when the test runs.
    const LinkVerdict verdict = judge_link(outcome(end, status, headers, body), as_text(url), now);
    QCOMPARE(verdict.state, state);
    QCOMPARE(reason_of(verdict), reason);
    QCOMPARE(verdict.audio.bitrate_kbps, kbps);
    QCOMPARE(verdict.size, size);
    QCOMPARE(verdict.seconds, seconds);
    QCOMPARE(verdict.expiry.signed_link, signed_link);
}

void LinkCheckTest::expiry_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("signed_link");
    QTest::addColumn<qint64>("seconds_left");

    QTest::newRow("no query") << QByteArray("http://h/a.mp3") << false << unknown;
    QTest::newRow("vkey, no moment") << QByteArray("http://h/a.mp3?guid=1&vkey=9F3A&fromtag=46") << true << unknown;
    QTest::newRow("empty vkey") << QByteArray("http://h/a.mp3?vkey=") << false << unknown;
    // 1800001200 − 1800000000 = 1200 seconds left.
    QTest::newRow("Expires in 20 minutes")
        << QByteArray("http://h/a.mp3?Expires=1800001200&Signature=x") << true << qint64(1200);
    // 1799999940 − now = −60: a moment already past gives a negative count, not an unknown one.
    QTest::newRow("e, a minute ago") << QByteArray("http://h/a.mp3?e=1799999940&s=abc") << true << qint64(-60);
    // An e value of 12 is no moment, so unlike a bare vkey it leaves the link unsigned.
    QTest::newRow("e that is no moment") << QByteArray("http://h/a.mp3?e=12") << false << unknown;
    QTest::newRow("upper-case key") << QByteArray("http://h/a.mp3?EXPIRES=1800003600") << true << qint64(3600);
    // Signed an hour before now with a 7200-second lifetime, which leaves 7200 − 3600 = 3600.
    QTest::newRow("X-Amz, signed an hour ago for two")
        << QByteArray("http://h/a.mp3?X-Amz-Date=20270115T070000Z&X-Amz-Expires=7200&X-Amz-Signature=f") << true
        << qint64(3600);
    QTest::newRow("X-Amz-Expires without its date")
        << QByteArray("http://h/a.mp3?X-Amz-Expires=600") << true << unknown;
    // A lifetime this large gives an unknown expiry instead of an overflowing sum.
    QTest::newRow("X-Amz-Expires past any lifetime")
        << QByteArray("http://h/a.mp3?X-Amz-Date=20270115T070000Z&X-Amz-Expires=9223372036854775807") << true
        << unknown;
    QTest::newRow("X-Amz-Date that is no date")
        << QByteArray("http://h/a.mp3?X-Amz-Date=20271345T070000Z&X-Amz-Expires=7200") << true << unknown;
    QTest::newRow("in the fragment, not the query")
        << QByteArray("http://h/a.mp3?x=1#Expires=1800001200") << false << unknown;
    // Keys are matched whole, so "time" does not count as a signing key.
    QTest::newRow("a key that only ends like one") << QByteArray("http://h/a.mp3?time=1800001200") << false << unknown;
}

void LinkCheckTest::expiry()
{
    QFETCH(QByteArray, url);
    QFETCH(bool, signed_link);
    QFETCH(qint64, seconds_left);

    const LinkExpiry found = link_expiry(as_text(url), now);
    QCOMPARE(found.signed_link, signed_link);
    // An empty optional turns into the unknown sentinel so it can be compared with the column.
    QCOMPARE(found.seconds_left.value_or(unknown), seconds_left);
}

void LinkCheckTest::verdict_text_data()
{
    QTest::addColumn<LinkState>("state");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("signed_link");
    QTest::addColumn<qint64>("seconds_left");
    QTest::addColumn<QString>("text");

    // 3276800 bytes = 3.125 MiB, shown as 3.1 MB, and 205 s is shown as 3:25.
    QTest::newRow("plays, all known") << LinkState::plays << QByteArray() << 128 << qint64(3276800) << qint64(205)
                                      << false << unknown
                                      << QStringLiteral("✓ 可播放 · MP3 128 kbps · 3.1 MB · 约 3:25");
    // 48000 / 1024 = 46.875, shown as 46.9 KB; parts with a size or a time of -1 are left out, as
    // the next row shows.
    QTest::newRow("plays, small") << LinkState::plays << QByteArray() << 128 << qint64(48000) << qint64(3) << false
                                  << unknown << QStringLiteral("✓ 可播放 · MP3 128 kbps · 46.9 KB · 约 0:03");
    QTest::newRow("plays, nothing known") << LinkState::plays << QByteArray() << 0 << qint64(-1) << qint64(-1) << false
                                          << unknown << QStringLiteral("✓ 可播放");
    // A signed link turns the mark from ✓ to ⚠ and appends the time left; 1200 s is given as 20
    // minutes.
    QTest::newRow("expires in 20 minutes")
        << LinkState::plays << QByteArray() << 128 << qint64(-1) << qint64(-1) << true << qint64(1200)
        << QStringLiteral("⚠ 可播放 · MP3 128 kbps · 链接带时效签名，约 20 分钟后失效");
    QTest::newRow("expires in 3 hours") << LinkState::plays << QByteArray() << 0 << qint64(-1) << qint64(-1) << true
                                        << qint64(3 * 3600)
                                        << QStringLiteral("⚠ 可播放 · 链接带时效签名，约 3 小时后失效");
    QTest::newRow("expires in 3 days") << LinkState::plays << QByteArray() << 0 << qint64(-1) << qint64(-1) << true
                                       << qint64(3 * 86400)
                                       << QStringLiteral("⚠ 可播放 · 链接带时效签名，约 3 天后失效");
    QTest::newRow("signed, moment unknown") << LinkState::plays << QByteArray() << 0 << qint64(-1) << qint64(-1) << true
                                            << unknown << QStringLiteral("⚠ 可播放 · 链接带时效签名，可能很快失效");
    QTest::newRow("signed, past its moment")
        << LinkState::plays << QByteArray() << 0 << qint64(-1) << qint64(-1) << true << qint64(-60)
        << QStringLiteral("⚠ 可播放 · 链接带时效签名，已经到期");
    // Reasons are handed in as gbk() bytes, since verdict.reason is Text in the program's
    // codepage.
    QTest::newRow("broken") << LinkState::broken << gbk("服务器返回 404") << 0 << qint64(-1) << qint64(-1) << false
                            << unknown << QStringLiteral("✗ 链接无效：服务器返回 404");
    QTest::newRow("a page") << LinkState::not_audio << gbk("网页") << 0 << qint64(-1) << qint64(-1) << false << unknown
                            << QStringLiteral("✗ 不是音频（网页）");
}

void LinkCheckTest::verdict_text()
{
    QFETCH(LinkState, state);
    QFETCH(QByteArray, reason);
    QFETCH(int, kbps);
    QFETCH(qint64, size);
    QFETCH(qint64, seconds);
    QFETCH(bool, signed_link);
    QFETCH(qint64, seconds_left);
    QFETCH(QString, text);

    LinkVerdict verdict;
    verdict.state = state;
    verdict.reason = as_text(reason);
    // Only the bitrate varies across rows, and 0 leaves the bitrate part out of the text.
    verdict.audio = AudioFrame{3, kbps, 44100, false};
    verdict.size = size;
    verdict.seconds = seconds;
    verdict.expiry.signed_link = signed_link;
    // The sentinel leaves seconds_left empty, which the formatter shows as an unknown moment.
    if (seconds_left != unknown) {
        verdict.expiry.seconds_left = seconds_left;
    }
    QCOMPARE(ui::verdict_text(verdict), text);
}

// A link's path as the box and the clipboard hold it → what the check, a
// song download and the player send: escaped once, never again.
void LinkCheckTest::encoded_once_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("blank") << QByteArray("/s/a b.mp3") << QByteArray("/s/a%20b.mp3");
    QTest::newRow("escaped blank") << QByteArray("/s/a%20b.mp3") << QByteArray("/s/a%20b.mp3");
    QTest::newRow("plus") << QByteArray("/s/a+b.mp3") << QByteArray("/s/a+b.mp3");
    QTest::newRow("already-escaped plus") << QByteArray("/s/a%2Bb.mp3") << QByteArray("/s/a%2Bb.mp3");
    QTest::newRow("ampersand in a name and a query")
        << QByteArray("/s/r&b.mp3?a=1&b=2") << QByteArray("/s/r&b.mp3?a=1&b=2");
    QTest::newRow("hash") << QByteArray("/s/no#1.mp3") << QByteArray("/s/no%231.mp3");
    QTest::newRow("escaped hash") << QByteArray("/s/no%231.mp3") << QByteArray("/s/no%231.mp3");
    QTest::newRow("escaped percent") << QByteArray("/s/100%25.mp3") << QByteArray("/s/100%25.mp3");
    // A % that is not followed by two hex digits is escaped to %25, while a valid escape such as
    // %25 or %2F passes unchanged.
    QTest::newRow("percent that begins no escape") << QByteArray("/s/100%.mp3") << QByteArray("/s/100%25.mp3");
    // The name goes in through gbk() and is expected out as percent escapes; its already-escaped
    // form, in the next row, must come out the same.
    QTest::newRow("Chinese") << gbk("/s/晴天.mp3") << QByteArray("/s/%E6%99%B4%E5%A4%A9.mp3");
    QTest::newRow("escaped Chinese") << QByteArray("/s/%E6%99%B4%E5%A4%A9.mp3")
                                     << QByteArray("/s/%E6%99%B4%E5%A4%A9.mp3");
    QTest::newRow("slash kept escaped") << QByteArray("/s/sub%2Fsong.mp3") << QByteArray("/s/sub%2Fsong.mp3");
}

void LinkCheckTest::encoded_once()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, wire);

    const QByteArray base = "http://" + m_standin.http_address().toLatin1();
    const Text link = as_text(base + path);
    const std::string expected = (base + wire).toStdString();
    // The wire form, the check request, the song request and the player's URL must all agree on
    // the same escaped-once string.
    QCOMPARE(text::link_wire_form(link), expected);
    QCOMPARE(link_check_request(link).url, expected);
    QCOMPARE(musiclist::song_request(link).url, expected);
    QCOMPARE(desktop::player_url(link).toEncoded(), base + wire);

    // What the server sees is the link as served: the song answers there.
    QVERIFY(m_standin.script(QString::fromLatin1(wire.split('?').first()), 200, {}, frames(5)));
    const LinkVerdict verdict = check_link(link);
    QCOMPARE(reason_of(verdict), QString());
    QCOMPARE(verdict.state, LinkState::plays);
    // The target the server last received must be the expected wire form itself.
    QCOMPARE(m_standin.last_request().value(QStringLiteral("target")).toString().toLatin1(), wire);
}

// The stand-in's links that look fine and are not, and the ones that are.
void LinkCheckTest::checks_on_the_wire_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<LinkState>("state");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a song") << QStringLiteral("/97773.mp3") << LinkState::plays << QString();
    QTest::newRow("an error page served as 200")
        << QStringLiteral("/links/error-page.mp3") << LinkState::not_audio << QStringLiteral("网页");
    QTest::newRow("403 with an XML body")
        << QStringLiteral("/links/forbidden.mp3") << LinkState::broken << QStringLiteral("服务器返回 403");
    QTest::newRow("a 0-byte song") << QStringLiteral("/links/empty.mp3") << LinkState::not_audio
                                   << QStringLiteral("空的");
    QTest::newRow("not found") << QStringLiteral("/nothing/here.mp3") << LinkState::broken
                               << QStringLiteral("服务器返回 404");
    QTest::newRow("bytes that are no audio")
        << QStringLiteral("/blob/1000000.mp3") << LinkState::not_audio << QStringLiteral("不是音频数据");
    QTest::newRow("a redirect to the song") << QStringLiteral("/moved.mp3") << LinkState::plays << QString();
    QTest::newRow("redirects without end")
        << QStringLiteral("/round.mp3") << LinkState::broken << QStringLiteral("重定向次数过多");
}

void LinkCheckTest::checks_on_the_wire()
{
    QFETCH(QString, path);
    QFETCH(LinkState, state);
    QFETCH(QString, reason);

    const QByteArray base = "http://" + m_standin.http_address().toLatin1();
    // /moved.mp3 redirects once to the song, while /round.mp3 redirects to itself, which is what
    // makes the redirect-loop row.
    QVERIFY(m_standin.script(QStringLiteral("/moved.mp3"), 302, {{"Location", base + "/97773.mp3"}}, {}));
    QVERIFY(m_standin.script(QStringLiteral("/round.mp3"), 302, {{"Location", base + "/round.mp3"}}, {}));
    const LinkVerdict verdict = check_link(as_text(base + path.toLatin1()));
    QCOMPARE(verdict.state, state);
    QCOMPARE(reason_of(verdict), reason);
    // Only links that play have audio details; here they must come out as 128 kbps and 3 seconds.
    if (state == LinkState::plays) {
        QCOMPARE(verdict.audio.bitrate_kbps, 128);
        QVERIFY(verdict.size > 0);
        QCOMPARE(verdict.seconds, 3);
    }
}

void LinkCheckTest::asks_for_64_kib_and_reads_no_more()
{
    // A server that ignores the range and sends a whole 4 MiB song.
    const QByteArray song = frames(10000);
    QVERIFY(m_standin.script(QStringLiteral("/whole.mp3"), 200, {}, song));
    // check_link uses the real clock here, not the fixed now, so the expiry is set 1200 seconds
    // past the current time.
    const Text link = as_text("http://" + m_standin.http_address().toLatin1() + "/whole.mp3?vkey=AB12&e=" +
                              QByteArray::number(QDateTime::currentSecsSinceEpoch() + 1200));
    // The request is run directly through platform::transfer so that the bytes it received can be
    // counted.
    const platform::TransferOutcome served = platform::transfer(link_check_request(link));
    QCOMPARE(served.end, platform::TransferEnd::done);
    // The server ignores the range and sends 10000 × 417 = 4,170,000 bytes, but fewer than twice
    // link_check_bytes may be read.
    QVERIFY2(served.received < 2 * link_check_bytes, QByteArray::number(qint64(served.received)));
    // The request asked for bytes 0 to 65535, that is, the first 65536 bytes.
    QCOMPARE(test::header_value(m_standin.last_request(), QStringLiteral("Range")), QStringLiteral("bytes=0-65535"));

    const LinkVerdict verdict = check_link(link);
    QCOMPARE(verdict.state, LinkState::plays);
    QCOMPARE(verdict.size, song.size());
    // Rounded to the nearest second: (4,170,000 × 8 + 64000) / 128000 = 261.
    QCOMPARE(verdict.seconds, (song.size() * 8 + 64000) / 128000);
    QVERIFY(verdict.expiry.signed_link);
    // Of the 1200 seconds given to the link, up to 100 may pass before the check.
    QVERIFY(verdict.expiry.seconds_left.value_or(0) > 1100);
}

void LinkCheckTest::slow_link_times_out_or_is_cancelled()
{
    const QByteArray base = "http://" + m_standin.http_address().toLatin1();
    QElapsedTimer clock;
    clock.start();
    const LinkVerdict late = check_link(as_text(base + "/links/slow.mp3?delay=8"));
    QCOMPARE(late.state, LinkState::broken);
    QCOMPARE(reason_of(late), QStringLiteral("连接超时"));
    // The verdict must arrive between 4.9 and 7 seconds, so the check gives up on its own time-out
    // instead of waiting for the slow link.
    QVERIFY2(clock.elapsed() >= 4900 && clock.elapsed() < 7000, QByteArray::number(clock.elapsed()));

    platform::CancelToken cancel;
    LinkVerdict stopped;
    clock.restart();
    // The lambda writes stopped and reads cancel by reference, so stopped is read only after join.
    std::thread check([&] { stopped = check_link(as_text(base + "/links/slow.mp3?delay=8"), cancel); });
    // 200 ms lets the request get under way before the cancellation.
    QTest::qWait(200);
    cancel.cancel();
    check.join();
    QVERIFY2(clock.elapsed() < 1500, QByteArray::number(clock.elapsed()));
    QCOMPARE(stopped.state, LinkState::broken);
    // A cancelled check is broken with no reason, unlike the time-out above.
    QCOMPARE(reason_of(stopped), QString());
}

QTEST_MAIN(LinkCheckTest)
#include "tst_link_check.moc"
