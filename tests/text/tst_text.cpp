/*
 * Checks the byte-level text toolkit on ASCII and GBK strings. It covers find with its one-based
 * positions, the left, right and middle slices, single byte codes and decimal text, NUL-ended
 * bytes, ASCII-only prefix matching, the GBK, UTF-16 and UTF-8 conversions, and the two failure
 * texts from text_between.h. find respects GBK character boundaries, so a match never starts on a
 * trail byte, while the slices count raw bytes and may cut a character in half. Data rows name the
 * case and give the expected result, and slices chooses the operation from a string column.
 */
#include "support/gbk.h"
#include "text/text.h"
#include "text/text_between.h"

#include <QTest>

#include <limits>

using namespace sonivane;
using namespace sonivane::text;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::gbk;

class TextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void find_data();
    void find();
    void slices_data();
    void slices();
    void character_code_and_decimal();
    void bytes_to_text_stops_at_nul();
    void prefix_ignoring_case();
    void codepage_conversions_data();
    void codepage_conversions();
    void broken_gbk_decodes_to_replacement();
    // Slots run in the order they are declared, so conversions_take_any_length runs before
    // failure_texts_are_gbk although it is defined after it.
    void conversions_take_any_length();
    void failure_texts_are_gbk();
};

void TextTest::find_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("sought");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("ignore_case");
    QTest::addColumn<int>("expected");

    // Positions are one-based and -1 means not found: in "abcabc" the first c is byte 3.
    QTest::newRow("first occurrence") << QByteArray("abcabc") << QByteArray("c") << 1 << false << 3;
    QTest::newRow("from start") << QByteArray("abcabc") << QByteArray("c") << 4 << false << 6;
    QTest::newRow("start on the match") << QByteArray("abcabc") << QByteArray("abc") << 4 << false << 4;
    // Any start below 1 is treated as 1.
    QTest::newRow("start below 1 counts as 1") << QByteArray("abcabc") << QByteArray("a") << -7 << false << 1;
    QTest::newRow("start past the end") << QByteArray("abc") << QByteArray("c") << 4 << false << -1;
    QTest::newRow("absent") << QByteArray("abc") << QByteArray("d") << 1 << false << -1;
    QTest::newRow("longer than source") << QByteArray("ab") << QByteArray("abc") << 1 << false << -1;
    // An empty sought text is found at the start position, but in an empty source -1 comes back.
    QTest::newRow("empty sought") << QByteArray("abc") << QByteArray() << 1 << false << 1;
    QTest::newRow("empty sought, empty source") << QByteArray() << QByteArray() << 1 << false << -1;
    QTest::newRow("empty source") << QByteArray() << QByteArray("a") << 1 << false << -1;
    QTest::newRow("exact case") << QByteArray("Hello") << QByteArray("LL") << 1 << false << -1;
    QTest::newRow("ignore case") << QByteArray("Hello") << QByteArray("LL") << 1 << true << 3;
    // Case folding touches ASCII letters only: [ and { differ by 0x20 as a and A do, yet they do
    // not match.
    QTest::newRow("ignore case, non-letters exact") << QByteArray("a[b") << QByteArray("{") << 1 << true << -1;
    // 晴天 is four bytes, C7 E7 CC EC, so the x that follows is at byte 5.
    QTest::newRow("after a two-byte character") << gbk("晴天x") << QByteArray("x") << 1 << false << 5;
    QTest::newRow("two-byte sought") << gbk("晴天") << gbk("天") << 1 << false << 3;
    // E7 CC is the trail byte of 晴 followed by the lead byte of 天, so it never matches although
    // the bytes are there.
    QTest::newRow("never across two characters") << gbk("晴天") << QByteArray("\xE7\xCC") << 1 << false << -1;
    QTest::newRow("never on a trail byte") << gbk("晴天") << QByteArray("\xEC") << 1 << false << -1;
    // 丄 is 81 41: its trail byte is the letter A.
    QTest::newRow("ASCII trail byte is not a letter") << gbk("丄") << QByteArray("A") << 1 << false << -1;
    // With ignore_case, 81 61 would equal 81 41 if trail bytes were folded, but they are not.
    QTest::newRow("trail byte not folded") << gbk("丄")
                                           << QByteArray("\x81"
                                                         "a")
                                           << 1 << true << -1;
    // A start on the trail byte of 晴 moves on to the next character, so the x is still found at 5.
    QTest::newRow("start inside a character") << gbk("晴天x") << QByteArray("x") << 2 << false << 5;
    QTest::newRow("start inside, next character") << gbk("晴天") << gbk("天") << 2 << false << 3;
}

void TextTest::find()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, sought);
    QFETCH(int, start);
    QFETCH(bool, ignore_case);
    QFETCH(int, expected);
    QCOMPARE(sonivane::text::find(as_text(source), as_text(sought), start, ignore_case), expected);
}

void TextTest::slices_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QByteArray>("expected");

    // left and right take a byte count, and middle takes a one-based start and a count. Counts
    // past the end are cut off, and zero or negative counts give nothing.
    const QByteArray abc("abcdef");
    QTest::newRow("left") << abc << QStringLiteral("left") << 2 << 0 << QByteArray("ab");
    QTest::newRow("left beyond") << abc << QStringLiteral("left") << 99 << 0 << abc;
    QTest::newRow("left zero") << abc << QStringLiteral("left") << 0 << 0 << QByteArray();
    QTest::newRow("left negative") << abc << QStringLiteral("left") << -1 << 0 << QByteArray();
    QTest::newRow("right") << abc << QStringLiteral("right") << 2 << 0 << QByteArray("ef");
    QTest::newRow("right beyond") << abc << QStringLiteral("right") << 99 << 0 << abc;
    QTest::newRow("right negative") << abc << QStringLiteral("right") << -3 << 0 << QByteArray();
    QTest::newRow("middle") << abc << QStringLiteral("middle") << 2 << 3 << QByteArray("bcd");
    // Start 5 with count 9 in six bytes leaves only bytes 5 and 6.
    QTest::newRow("middle cut at end") << abc << QStringLiteral("middle") << 5 << 9 << QByteArray("ef");
    QTest::newRow("middle last byte") << abc << QStringLiteral("middle") << 6 << 1 << QByteArray("f");
    // Start 0 gives nothing from middle, unlike find, which treats a start below 1 as 1.
    QTest::newRow("middle start 0") << abc << QStringLiteral("middle") << 0 << 3 << QByteArray();
    QTest::newRow("middle past end") << abc << QStringLiteral("middle") << 7 << 1 << QByteArray();
    QTest::newRow("middle zero count") << abc << QStringLiteral("middle") << 2 << 0 << QByteArray();
    // Slices count bytes, not characters: one byte of 晴天 is the lone lead byte C7.
    QTest::newRow("left cuts a character") << gbk("晴天") << QStringLiteral("left") << 1 << 0 << QByteArray("\xC7");
    QTest::newRow("right cuts a character")
        << gbk("晴天") << QStringLiteral("right") << 3 << 0 << QByteArray("\xE7\xCC\xEC");
    QTest::newRow("middle cuts a character")
        << gbk("晴天") << QStringLiteral("middle") << 2 << 2 << QByteArray("\xE7\xCC");
}

void TextTest::slices()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, operation);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QByteArray, expected);
    Text result;
    if (operation == QStringLiteral("left")) {
        result = left(as_text(source), a);
    } else if (operation == QStringLiteral("right")) {
        result = right(as_text(source), a);
    } else {
        result = middle(as_text(source), a, b);
    }
    QCOMPARE(bytes(result), expected);
}

void TextTest::character_code_and_decimal()
{
    // The bytes are A, 0x80 and 0xFF, and each position is one-based.
    const Text sample("A\x80\xFF");
    QCOMPARE(character_code(sample, 1), 65);
    // 0x80 comes back as -128 and 0xFF as -1, so the byte is read as a signed char.
    QCOMPARE(character_code(sample, 2), -128);
    QCOMPARE(character_code(sample, 3), -1);
    // Position 0 and positions past the end give 0.
    QCOMPARE(character_code(sample, 4), 0);
    QCOMPARE(character_code(sample, 0), 0);

    QCOMPARE(bytes(decimal_text(0)), QByteArray("0"));
    QCOMPARE(bytes(decimal_text(2014)), QByteArray("2014"));
    QCOMPARE(bytes(decimal_text(-5)), QByteArray("-5"));
    // The lowest int64 value, whose negation does not fit in int64, must still print in full.
    QCOMPARE(bytes(decimal_text(std::numeric_limits<std::int64_t>::min())), QByteArray("-9223372036854775808"));
}

void TextTest::bytes_to_text_stops_at_nul()
{
    // Five bytes with a NUL at index 2: text_from_bytes keeps what comes before it, and the source
    // keeps its length.
    const Bytes raw("ab\0cd", 5);
    QCOMPARE(text_from_bytes(raw), Text("ab"));
    QCOMPARE(raw.size(), std::size_t{5});
    QCOMPARE(bytes_from_text(Text("xyz")), Bytes("xyz"));
}

void TextTest::prefix_ignoring_case()
{
    QVERIFY(starts_with_ignoring_case("content-TYPE: x", "Content-Type:"));
    QVERIFY(starts_with_ignoring_case("HTTPS://h/", "https://"));
    QVERIFY(starts_with_ignoring_case("anything", ""));
    QVERIFY(!starts_with_ignoring_case("Content", "Content-Type:"));
    // Referrer: and Referer: part at the sixth byte, r against e.
    QVERIFY(!starts_with_ignoring_case("Referrer:", "Referer:"));
    // Only ASCII letters fold: 0xC1 is not 0xE1.
    QVERIFY(!starts_with_ignoring_case("\xC1", "\xE1"));
}

void TextTest::codepage_conversions_data()
{
    QTest::addColumn<QString>("unicode");
    QTest::addColumn<QByteArray>("expected_gbk");

    QTest::newRow("ascii") << QStringLiteral("Song 1") << QByteArray("Song 1");
    QTest::newRow("ideographs") << QStringLiteral("歌晴天") << QByteArray("\xB8\xE8\xC7\xE7\xCC\xEC");
    QTest::newRow("full-width punctuation") << QStringLiteral("，！") << QByteArray("\xA3\xAC\xA3\xA1");
    // Characters that GBK lacks become ?, as the Hangul syllable between a and b does here.
    QTest::newRow("outside GBK becomes ?") << QStringLiteral("a가b") << QByteArray("a?b");
    // The four UTF-8 bytes make one character outside the Basic Multilingual Plane, held as two
    // UTF-16 units, yet it yields a single ?.
    QTest::newRow("astral character becomes one ?") << QString::fromUtf8("x\xF0\x9F\x8E\xB5y") << QByteArray("x?y");
}

void TextTest::codepage_conversions()
{
    QFETCH(QString, unicode);
    QFETCH(QByteArray, expected_gbk);
    // Both routes, from QString and from UTF-8, must give the same GBK bytes.
    const Text converted = codepage::text_from_qstring(unicode);
    QCOMPARE(bytes(converted), expected_gbk);
    QCOMPARE(bytes(codepage::gbk_from_utf8(unicode.toUtf8().constData())), expected_gbk);
    // The round trip back is checked only when nothing was replaced, because a ? cannot turn back
    // into the lost character.
    if (!expected_gbk.contains('?')) {
        QCOMPARE(codepage::qstring_from_text(converted), unicode);
        QCOMPARE(QByteArray::fromStdString(codepage::utf8_from_gbk(converted.bytes())), unicode.toUtf8());
    }
}

void TextTest::broken_gbk_decodes_to_replacement()
{
    // The final C7 is a lead byte with no trail, so it decodes to U+FFFD.
    QCOMPARE(codepage::qstring_from_text(Text("ab\xC7")), QStringLiteral("ab\uFFFD"));
}

void TextTest::failure_texts_are_gbk()
{
    // Both failure texts are GBK bytes, the same that gbk() gives for the written strings.
    QCOMPARE(bytes(left_marker_missing), gbk("未找到左边内容"));
    QCOMPARE(bytes(right_marker_missing), gbk("未找到右边内容"));
}

void TextTest::conversions_take_any_length()
{
    // Past 2^29 UTF-16 units a 32-bit count of four bytes per unit wraps.
    const std::string long_text(std::size_t{1} << 29 | 16, 'a');
    const Text gbk = codepage::gbk_from_utf8(long_text);
    QCOMPARE(std::size_t(gbk.size()), long_text.size());
    // ASCII bytes are the same in GBK and UTF-8, so every byte must survive unchanged in both
    // directions.
    QVERIFY(gbk.bytes() == long_text);
    QCOMPARE(codepage::utf8_from_gbk(gbk.bytes()).size(), long_text.size());
}

QTEST_GUILESS_MAIN(TextTest)
#include "tst_text.moc"
