/*
 * Data-driven Qt tests for the song-list text helpers: picking a stream link out of a status text,
 * building the list lookup URL, turning a link or a title into a file name, and finding a song
 * link's title on a list page. Each *_data method fills a table of inputs and expected results,
 * and its paired slot fetches one row, converts it with as_text, calls the musiclist function and
 * compares the result as bytes or as a QString. Chinese inputs are passed through gbk, and rows
 * that expect bytes compare them exactly, escapes and marker text included.
 */
#include "config/endpoints.h"
#include "musiclist/download_name.h"
#include "musiclist/list_lookup.h"
#include "musiclist/song_title.h"
#include "musiclist/stream_link.h"
#include "support/gbk.h"

#include <QTest>

using namespace sonivane;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::gbk;

namespace {

// The server-name piece the pick looks for, copied from the config view with its explicit size.
// The worked example below fixes its length: 24 + 17 + size + 7 + 38 + 29 = 133, so it is 18
// bytes.
const QByteArray fragment(config::stream_host_fragment.data(),
                          static_cast<qsizetype>(config::stream_host_fragment.size()));
// Host that the rebuilt links are expected on; it is passed to stream_link_pick as its second
// argument and reused by alternative() for the expected values.
const QByteArray alt_host("alt.example:8081");

// A song link whose "url=" value starts right after `prefix` and names the
// stream server with `path_piece`.
QByteArray stream_server_link(const QByteArray& prefix, const QByteArray& host, const QByteArray& path_piece)
{
    // Only ':' and '/' of the inner link are escaped, as %3A and %2F. The 29 bytes after the path
    // piece never change, so only the prefix and the piece decide where "%2F01" falls.
    return prefix + "url=http%3A%2F%2F" + host + ".com%2F" + path_piece + "%2F01%2Fsong.mp3&songname=abc";
}

// Expected result when the pick rebuilds the link on alt_host. Rows can pass the failure marker as
// both the piece and the name to model failed cuts.
QByteArray alternative(const QByteArray& path_piece, const QByteArray& name)
{
    return "http://" + alt_host + "/" + path_piece + "/4827150/" + name + ".mp3";
}

} // namespace

class MusicListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pick_data();
    void pick();
    void list_url_data();
    void list_url();
    void default_file_name_data();
    void default_file_name();
    void title_file_name_data();
    void title_file_name();
    void song_title_data();
    void song_title();
};

void MusicListTest::pick_data()
{
    QTest::addColumn<QByteArray>("status_text");
    QTest::addColumn<QByteArray>("picked");

    // 38 bytes: with "url=" at byte 25 this piece ends at byte 104, so "%2F01" starts at byte 105,
    // counting from 1.
    const QByteArray piece38("abcdefghijklmnopqrstuvwxyz0123456789AB");
    const QByteArray at25("http://127.0.0.1:4567/a?"); // 24 bytes: "url=" at byte 25
    const QByteArray worked = stream_server_link(at25, fragment, piece38);
    // Guards the offsets that every row relies on: if the fragment or the prefix changes length,
    // these fail first instead of the rows failing for no clear reason.
    QCOMPARE(worked.size(), 133);
    QCOMPARE(worked.indexOf("%2F01") + 1, 105);

    // With "url=" at 25 and "%2F01" at 105, the link is rebuilt on alt_host from the 38-byte
    // piece. The same 15-byte name appears in every rebuilt row, even as the piece shrinks.
    QTest::newRow("worked example") << worked << alternative(piece38, "abcdefghijklmno");
    // Marker text that the pick yields for a failed cut; the next row shows it filling both the
    // piece and the name.
    const QByteArray missing = gbk("未找到右边内容");
    // One more byte moves "%2F01" to byte 106, and the rebuilt link carries the marker in place of
    // both parts.
    QTest::newRow("one byte more in the path piece")
        << stream_server_link(at25, fragment, piece38 + "C") << alternative(missing, missing);
    // Each byte the prefix grows is taken off the piece, so "%2F01" stays at byte 105. Starts at
    // 26 and 27 still give a rebuilt link.
    QTest::newRow("url= at 26") << stream_server_link("http://127.0.0.1:4567/ab?", fragment, piece38.left(37))
                                << alternative(piece38.left(37), "abcdefghijklmno");
    QTest::newRow("url= at 27") << stream_server_link("http://127.0.0.1:4567/abc?", fragment, piece38.left(36))
                                << alternative(piece38.left(36), "abcdefghijklmno");
    // At 28, with "%2F01" still at 105, no link is rebuilt: the url= value is decoded as it
    // stands.
    QTest::newRow("url= at 28 decodes instead")
        << stream_server_link("http://127.0.0.1:4567/abcd?", fragment, piece38.left(35))
        << "http://" + fragment + ".com/" + piece38.left(35) + "/01/song.mp3";
    // An upper-cased fragment is not recognized, so the value is decoded instead of rebuilt.
    QTest::newRow("host in other letter case") << stream_server_link(at25, fragment.toUpper(), piece38)
                                               << "http://" + fragment.toUpper() + ".com/" + piece38 + "/01/song.mp3";
    // Decoding restores only %3A and %2F, so %3F survives. The value ends where "&songname"
    // begins.
    QTest::newRow("another host") << at25 + "url=http%3A%2F%2Fa%2Fb%3Fc=d%2Fe&songname=x"
                                  << QByteArray("http://a/b%3Fc=d/e");
    // Lower-case %2f and other escapes such as %7E are left as written.
    QTest::newRow("lower-case %2f stays")
        << at25 + "url=http%3A%2F%2Fh:80%2Fs%2fsong%7E1.mp3&songname=x" << QByteArray("http://h:80/s%2fsong%7E1.mp3");
    QTest::newRow("empty status text") << QByteArray() << "http://" + gbk("未找到左边内容");
    QTest::newRow("no &songname") << at25 + "url=http%3A%2F%2Fa%2Fb.mp3&x=1"
                                  << "http://" + missing;
}

void MusicListTest::pick()
{
    QFETCH(QByteArray, status_text);
    QFETCH(QByteArray, picked);
    // The result is compared as bytes so that marker text and leftover escapes must match exactly.
    QCOMPARE(bytes(musiclist::stream_link_pick(as_text(status_text), as_text(alt_host))), picked);
}

void MusicListTest::list_url_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("query");

    QTest::newRow("digits pass unchanged") << QByteArray("123456789") << QByteArray("123456789");
    // Blanks are not escaped; they reach the query as given.
    QTest::newRow("blanks stay for the wire") << QByteArray(" 12 ") << QByteArray(" 12 ");
    // &, = and # are escaped, so the number cannot end its value, add another key or start a
    // fragment.
    QTest::newRow("& and # cannot add keys") << QByteArray("1&type=x#y") << QByteArray("1%26type%3Dx%23y");
    // A GBK number comes out as escaped UTF-8 bytes.
    QTest::newRow("Chinese as UTF-8") << gbk("号码") << QByteArray("%E5%8F%B7%E7%A0%81");
}

void MusicListTest::list_url()
{
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, query);
    // Set before each call, so the expected URL below always starts with this address.
    qputenv("SONIVANE_SERVICE_HTTP", "127.0.0.1:8001");
    const Text url = musiclist::list_url(as_text(number));
    // The type= value is a fixed escaped string that always follows the number.
    QCOMPARE(bytes(url),
             "http://127.0.0.1:8001/qqmusic/getMusic.php?qq=" + query + "&type=%E8%83%8C%E6%99%AF%E9%9F%B3%E4%B9%90");
    // list_url also records the escaped number in the shared list state.
    QCOMPARE(bytes(musiclist::list_state().looked_up_number), query);
    // Releasing must empty the shared state, so one row leaves nothing behind for the next.
    musiclist::release_list_state();
    QVERIFY(musiclist::list_state().list_base_url.empty());
}

void MusicListTest::default_file_name_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain name") << QByteArray("http://h/a/song.mp3") << "song.mp3";
    // The query and fragment are cut off before the last segment is taken, so their slashes do not
    // count.
    QTest::newRow("query and fragment cut") << QByteArray("http://h/a/b.mp3?x=1/2#f/g") << "b.mp3";
    QTest::newRow("UTF-8 escapes") << QByteArray("http://h/%E6%99%B4%E5%A4%A9.mp3") << "晴天.mp3";
    // Escapes that are not valid UTF-8 are read as GBK and give the same name as the UTF-8 row.
    QTest::newRow("GBK escapes") << QByteArray("http://h/%C7%E7%CC%EC.mp3") << "晴天.mp3";
    QTest::newRow("GBK written raw") << gbk("http://h/晴天.mp3") << "晴天.mp3";
    // An escaped slash becomes '_' after decoding, like : * ? " < > | and backslash, so a name can
    // never reach into a folder.
    QTest::newRow("escaped slash and forbidden characters")
        << QByteArray("http://h/a%2Fb%3Ac*d%3F%22e%3C%3E%7C%5C.mp3") << "a_b_c_d__e____.mp3";
    // Bytes below 0x20, and 0x7F, become '_'.
    QTest::newRow("control characters") << QByteArray("http://h/a%01b%7F.mp3") << "a_b_.mp3";
    // A name without an extension, or with a bare trailing dot, gets ".mp3".
    QTest::newRow("no extension") << QByteArray("http://h/x/stream") << "stream.mp3";
    QTest::newRow("trailing dot") << QByteArray("http://h/x/name.") << "name.mp3";
    // When no usable name is left (no path, a trailing slash, only dots), a fixed fallback name
    // with ".mp3" is offered.
    QTest::newRow("empty path") << QByteArray("http://h") << "歌曲.mp3";
    QTest::newRow("path ending in a slash") << QByteArray("http://h/dir/") << "歌曲.mp3";
    QTest::newRow("only dots") << QByteArray("http://h/..") << "歌曲.mp3";
    // A '%' that is not followed by two hex digits is kept as written.
    QTest::newRow("invalid escapes stay") << QByteArray("http://h/a%zz.mp3") << "a%zz.mp3";
    // Names Windows keeps for devices get "_" in front, any extension.
    QTest::newRow("CON.mp3") << QByteArray("http://h/CON.mp3") << "_CON.mp3";
    // Device names match in any letter case, with or without an extension.
    QTest::newRow("nul, no extension") << QByteArray("http://h/nul") << "_nul.mp3";
    QTest::newRow("com1 with another extension") << QByteArray("http://h/com1.txt") << "_com1.txt";
    // Only exact device stems match, so COM10 and CONSOLE pass unchanged.
    QTest::newRow("COM10 is no device") << QByteArray("http://h/COM10.mp3") << "COM10.mp3";
    QTest::newRow("CONSOLE is no device") << QByteArray("http://h/CONSOLE.mp3") << "CONSOLE.mp3";
    // Marks that turn the text around go: "3pm.exe" shown as "exe.mp3".
    QTest::newRow("right-to-left override") << QByteArray("http://h/song%E2%80%AEexe.mp3") << "songexe.mp3";
    // Each embedding, override, isolate and direction mark is dropped outright, not replaced with
    // '_'.
    QTest::newRow("every direction mark")
        << QByteArray("http://h/a%E2%80%AAb%E2%80%ABc%E2%80%ACd%E2%80%ADe%E2%81%A6f%E2%81%A7g%E2%81%A8h%E2%81%A9i"
                      "%E2%80%8Ej%E2%80%8Fk.mp3")
        << "abcdefghijk.mp3";
    // A folder takes 255 bytes: the name is cut before its extension.
    QTest::newRow("270 letters") << "http://h/" + QByteArray(270, 'a') + ".mp3"
                                 << QString(251, QLatin1Char('a')) + QStringLiteral(".mp3");
    // The cut allows 255 bytes, ".mp3" included: 83 × 3 + 4 = 253, and an 84th character would
    // make 256, so the name stops at 83 whole characters.
    QTest::newRow("100 characters of 3 bytes, cut between two")
        << "http://h/" + QByteArray("%E6%99%B4").repeated(100) << QString(83, QChar(0x6674)) + QStringLiteral(".mp3");
    // The 200 b's after the last dot are too long to be an extension, so ".mp3" is added and the
    // rest is cut: 200 + 3 + 48 = 251, plus 4 is 255.
    QTest::newRow("an ending too long to be an extension")
        << "http://h/" + QByteArray(200, 'a') + "..." + QByteArray(200, 'b')
        << QString(200, QLatin1Char('a')) + QStringLiteral("...") + QString(48, QLatin1Char('b')) +
               QStringLiteral(".mp3");
    // A real extension is kept: 62 × 4 + 4 = 252 bytes, and a 63rd four-byte character would reach
    // 256.
    QTest::newRow("four-byte characters are not split")
        << "http://h/" + QByteArray("%F0%9F%8E%B5").repeated(70) + ".ogg"
        << QString::fromUtf8(QByteArray("\xF0\x9F\x8E\xB5").repeated(62)) + QStringLiteral(".ogg");
}

void MusicListTest::default_file_name()
{
    QFETCH(QByteArray, link);
    QFETCH(QString, name);
    // Compared as a QString, so the decoded name is checked rather than its bytes.
    QCOMPARE(musiclist::default_file_name(as_text(link)), name);
}

// A title is no file name: its dots start no extension, and ".mp3" always
// follows. Empty means the link's name is offered instead.
void MusicListTest::title_file_name_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("name");

    QTest::newRow("Chinese title") << gbk("老街") << "老街.mp3";
    // Half-width and full-width blanks at either end are trimmed before anything else.
    QTest::newRow("blanks around") << gbk(" 老街　 ") << "老街.mp3";
    // Even ".live" at the end stays part of the name.
    QTest::newRow("a dot inside is no extension") << QByteArray("Vol. 2.live") << "Vol. 2.live.mp3";
    QTest::newRow("slash, question mark, colon") << QByteArray("AC/DC: Who?") << "AC_DC_ Who_.mp3";
    QTest::newRow("every refused character") << QByteArray("a\\b*c\"d<e>f|g") << "a_b_c_d_e_f_g.mp3";
    QTest::newRow("only refused characters") << QByteArray("///") << "___.mp3";
    QTest::newRow("control characters") << QByteArray("a\x01"
                                                      "b\x7F")
                                        << "a_b_.mp3";
    // Trailing dots are dropped before ".mp3" is added, so no "..mp3" appears.
    QTest::newRow("dots at the end") << QByteArray("Hello...") << "Hello.mp3";
    QTest::newRow("CON") << QByteArray("CON") << "_CON.mp3";
    // A device stem still counts when a dot or a blank and more text follow it.
    QTest::newRow("nul.txt") << QByteArray("nul.txt") << "_nul.txt.mp3";
    QTest::newRow("lpt9 with a blank") << QByteArray("lpt9 .x") << "_lpt9 .x.mp3";
    QTest::newRow("COM10 is no device") << QByteArray("COM10") << "COM10.mp3";
    // A folder takes 255 bytes on disk, ".mp3" included.
    QTest::newRow("300 letters") << QByteArray(300, 'a') << QString(251, QLatin1Char('a')) + QStringLiteral(".mp3");
    // Measured in UTF-8 after the GBK title is converted: 83 × 3 + 4 = 253, and an 84th character
    // would make 256.
    QTest::newRow("300 Chinese characters, cut between two")
        << gbk("晴").repeated(300) << QString(83, QChar(0x6674)) + QStringLiteral(".mp3");
    // 250 + 4 leaves 1 byte, too few for a 3-byte character, so every Chinese character is
    // dropped.
    QTest::newRow("no room for a whole Chinese character")
        << QByteArray(250, 'a') + gbk("晴").repeated(50) << QString(250, QLatin1Char('a')) + QStringLiteral(".mp3");
    // An empty QString tells the caller to offer the link's name instead.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("blanks only") << gbk(" 　 ") << QString();
    QTest::newRow("dots only") << QByteArray("..") << QString();
}

void MusicListTest::title_file_name()
{
    QFETCH(QByteArray, title);
    QFETCH(QString, name);
    QCOMPARE(musiclist::title_file_name(as_text(title)), name);
}

QTEST_GUILESS_MAIN(MusicListTest)
// A song link's title as the list page shows it, found by the link's exact href.
void MusicListTest::song_title_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QByteArray>("title");

    // The href is matched as it is written in the page, with "&amp;" left undecoded.
    const QByteArray href = "song.php?url=a%2Fb&amp;n=1";
    QTest::newRow("plain") << gbk("<a class=\"song\" href=\"song.php?url=a%2Fb&amp;n=1\">远方的信</a>") << href
                           << gbk("远方的信");
    // Inner tags are removed, &amp; &#39; &lt; &gt; are decoded, and runs of blanks, tabs and
    // newlines fold to one blank with the ends trimmed.
    QTest::newRow("inner tags, references, blanks folded")
        << gbk("<a href=\"x\">\n  <b>Tom</b> &amp;\t Jerry&#39;s &lt;歌&gt;  </a>") << QByteArray("x")
        << gbk("Tom & Jerry's <歌>");
    QTest::newRow("single quotes") << QByteArray("<a href='y'>Night Drive</a>") << QByteArray("y")
                                   << QByteArray("Night Drive");
    QTest::newRow("the first link of that href")
        << QByteArray("<a href=\"z\">one</a><a href=\"z\">two</a>") << QByteArray("z") << QByteArray("one");
    // An href that only starts like the wanted one is skipped, because the match must be exact.
    QTest::newRow("an href that only begins the same")
        << QByteArray("<a href=\"zz\">no</a><a href=\"z\">yes</a>") << QByteArray("z") << QByteArray("yes");
    QTest::newRow("no such link") << QByteArray("<a href=\"q\">q</a>") << QByteArray("z") << QByteArray();
    // Without a closing </a>, no title is returned.
    QTest::newRow("a link never closed") << QByteArray("<a href=\"z\">cut") << QByteArray("z") << QByteArray();
    // An empty href finds nothing, even though a link with an empty href exists.
    QTest::newRow("empty href") << QByteArray("<a href=\"\">e</a>") << QByteArray() << QByteArray();
}

void MusicListTest::song_title()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, href);
    QFETCH(QByteArray, title);
    // The page goes in as std::string bytes and the title comes back in the page's own bytes,
    // which is why the expected titles are gbk bytes.
    QCOMPARE(bytes(musiclist::song_title(page.toStdString(), as_text(href))), title);
}

#include "tst_musiclist.moc"
