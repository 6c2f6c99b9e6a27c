/*
 * Checks percent_encode, which turns GBK text into percent-escaped UTF-8, and
 * escape_url_unsafe_bytes, which escapes the bytes that cannot stand in an address as they are.
 * Each data function feeds rows of input and expected bytes to the slot of the same name. That
 * slot compares through the gbk.h helpers as_text and bytes. escaped_set_is_exact sweeps every
 * seven-bit byte from 1 up against a rule written out in the test itself.
 */
#include "support/gbk.h"
#include "text/percent_encode.h"

#include <QTest>

using namespace sonivane;
using namespace sonivane::text;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::gbk;

class PercentEncodeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void percent_encode_data();
    void percent_encode();
    void escaped_set_is_exact();
    void unsafe_url_bytes_data();
    void unsafe_url_bytes();
};

void PercentEncodeTest::percent_encode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("blank stays") << QByteArray("a b") << QByteArray("a b");
    QTest::newRow("percent sign") << QByteArray("100%") << QByteArray("100%25");
    QTest::newRow("unreserved are escaped too") << QByteArray("a.b-c_d~") << QByteArray("a%2Eb%2Dc%5Fd%7E");
    QTest::newRow("query punctuation") << QByteArray("A&B=C+D") << QByteArray("A%26B%3DC%2BD");
    QTest::newRow("apostrophes") << QByteArray("Rock'n'Roll") << QByteArray("Rock%27n%27Roll");
    QTest::newRow("tab") << QByteArray("Tab\there") << QByteArray("Tab%09here");
    QTest::newRow("line feed and carriage return") << QByteArray("a\nb\rc") << QByteArray("a%0Ab%0Dc");
    // Of the control bytes only tab, line feed and carriage return are escaped, so 0x01 and 0x7F
    // pass through unchanged.
    QTest::newRow("other control bytes stay") << QByteArray("a\x01\x7F") << QByteArray("a\x01\x7F");
    // The output is the UTF-8 form of the character, not its GBK bytes: two GBK bytes go in and
    // three escaped UTF-8 bytes come out.
    QTest::newRow("one ideograph") << gbk("歌") << QByteArray("%E6%AD%8C");
    QTest::newRow("two ideographs") << gbk("乐队") << QByteArray("%E4%B9%90%E9%98%9F");
    QTest::newRow("mixed with blank") << gbk("乐队 晴天") << QByteArray("%E4%B9%90%E9%98%9F %E6%99%B4%E5%A4%A9");
    QTest::newRow("full-width comma") << gbk("，") << QByteArray("%EF%BC%8C");
    // 丄 is 81 41: its ASCII trail byte belongs to the character.
    QTest::newRow("ASCII trail byte") << gbk("丄") << QByteArray("%E4%B8%84");
    // A lead byte with nothing after it becomes U+FFFD, and its UTF-8 bytes EF BF BD are then
    // escaped.
    QTest::newRow("lone lead byte at the end") << QByteArray("a\xC7") << QByteArray("a%EF%BF%BD");
    // An invalid pair is converted on its own: the replacement character,
    // then the blank it swallowed comes out escaped.
    QTest::newRow("invalid pair") << QByteArray("\x81 x") << QByteArray("%EF%BF%BD%20x");
}

void PercentEncodeTest::percent_encode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(sonivane::text::percent_encode(as_text(input))), expected);
}

void PercentEncodeTest::escaped_set_is_exact()
{
    int escaped = 0;
    // Byte 0 is left out of the sweep, and bytes from 0x80 up are covered by the GBK rows of
    // percent_encode_data.
    for (int byte = 1; byte < 0x80; ++byte) {
        const char c = static_cast<char>(byte);
        const QByteArray out = bytes(sonivane::text::percent_encode(Text(std::string_view(&c, 1))));
        const bool alnum_or_blank =
            (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == ' ';
        // The printable range 0x21 to 0x7E holds 94 bytes, of which 62 are digits and letters.
        // That leaves 32, and with tab, line feed and carriage return it makes the 35 checked at
        // the end.
        const bool should_escape =
            (byte >= 0x21 && byte <= 0x7E && !alnum_or_blank) || byte == 0x09 || byte == 0x0A || byte == 0x0D;
        // An escape is the percent sign and two upper-case hex digits, padded, so tab (9) must
        // give %09.
        QCOMPARE(out, should_escape ? "%" + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0')
                                    : QByteArray(1, c));
        escaped += should_escape ? 1 : 0;
    }
    QCOMPARE(escaped, 35);
}

void PercentEncodeTest::unsafe_url_bytes_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("expected");

    // Escapes already present and the query's & and = are kept as they are.
    QTest::newRow("clean stays") << QByteArray("http://h:80/a?b=%E6&c=d") << QByteArray("http://h:80/a?b=%E6&c=d");
    QTest::newRow("blank") << QByteArray("/a b") << QByteArray("/a%20b");
    QTest::newRow("controls") << QByteArray("/\x01\t\x7F") << QByteArray("/%01%09%7F");
    // Eight-bit bytes are escaped as they stand, with no conversion: the GBK bytes B8 E8 come out
    // as %B8%E8, where percent_encode would give UTF-8.
    QTest::newRow("eight-bit") << gbk("/歌") << QByteArray("/%B8%E8");
    // A # is escaped rather than kept as the start of a fragment.
    QTest::newRow("hash") << QByteArray("/a#b") << QByteArray("/a%23b");
}

void PercentEncodeTest::unsafe_url_bytes()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(escape_url_unsafe_bytes(address.toStdString())), expected);
}

QTEST_GUILESS_MAIN(PercentEncodeTest)
#include "tst_percent_encode.moc"
