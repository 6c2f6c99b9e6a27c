/*
 * Checks text_between, which returns the text after the first left marker up to a right marker and
 * reports through its bool argument whether both were found. When a marker is missing, the result
 * is one of two GBK failure texts, the left one checked first, and the flag is false. Each row
 * gives the source, both markers, the expected text and the expected flag. flag_is_always_written
 * shows the flag is set both ways, whatever it held before.
 */
#include "support/gbk.h"
#include "text/text_between.h"

#include <QTest>

using namespace sonivane;
using namespace sonivane::text;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::gbk;

class TextBetweenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_between_data();
    void text_between();
    void flag_is_always_written();
};

void TextBetweenTest::text_between_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("found");

    const QByteArray no_left = gbk("未找到左边内容");
    const QByteArray no_right = gbk("未找到右边内容");

    QTest::newRow("between") << QByteArray("a[b]c") << QByteArray("[") << QByteArray("]") << QByteArray("b") << true;
    QTest::newRow("adjacent markers") << QByteArray("x[]y") << QByteArray("[") << QByteArray("]") << QByteArray()
                                      << true;
    // A right marker that comes before the end of the left marker still counts as found and gives
    // empty text: the c is byte 3 of abc[ and the [ is byte 4.
    QTest::newRow("left marker ends the source")
        << QByteArray("abc[") << QByteArray("[") << QByteArray("c") << QByteArray() << true;
    // In ]a[b] the first ] lies before the [, so the result is empty although b] follows.
    QTest::newRow("only the first right marker counts")
        << QByteArray("]a[b]") << QByteArray("[") << QByteArray("]") << QByteArray() << true;
    QTest::newRow("right marker inside the left one")
        << QByteArray("k=v;") << QByteArray("k=") << QByteArray("=") << QByteArray() << true;
    QTest::newRow("multi-byte markers") << QByteArray("x, list:[ {id:123,songname:y") << QByteArray(", list:[ {id:")
                                        << QByteArray(",songname:") << QByteArray("123") << true;
    QTest::newRow("neither marker") << QByteArray("abc") << QByteArray("[") << QByteArray("]") << no_left << false;
    QTest::newRow("only right marker") << QByteArray("a]") << QByteArray("[") << QByteArray("]") << no_left << false;
    QTest::newRow("only left marker") << QByteArray("a[b") << QByteArray("[") << QByteArray("]") << no_right << false;
    // An empty left marker matches at the start, so the text runs from byte 1 up to the ].
    QTest::newRow("empty left marker") << QByteArray("ab]c") << QByteArray() << QByteArray("]") << QByteArray("ab")
                                       << true;
    // An empty source has no left marker, not even an empty one, just as find returns -1 there.
    QTest::newRow("empty source") << QByteArray() << QByteArray() << QByteArray() << no_left << false;
    QTest::newRow("case-sensitive") << QByteArray("id:7;") << QByteArray("ID:") << QByteArray(";") << no_left << false;
    // 丄 is 81 41 and 乤 is 81 61: "A" and "a" there are trail bytes.
    QTest::newRow("marker inside a two-byte character")
        << gbk("丄x;") << QByteArray("A") << QByteArray(";") << no_left << false;
    // Markers are matched by character, so a letter that is a trail byte is no marker.
    QTest::newRow("right marker inside a two-byte character")
        << gbk("[v乤") << QByteArray("[") << QByteArray("a") << no_right << false;
    QTest::newRow("Chinese value") << gbk("名=晴天;") << gbk("名=") << QByteArray(";") << gbk("晴天") << true;
}

void TextBetweenTest::text_between()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(QByteArray, expected);
    QFETCH(bool, found);
    // Starting the flag at the opposite of the expected value proves that the call writes it.
    bool flag = !found;
    QCOMPARE(bytes(sonivane::text::text_between(as_text(source), as_text(left), as_text(right), flag)), expected);
    QCOMPARE(flag, found);
}

void TextBetweenTest::flag_is_always_written()
{
    bool flag = true;
    sonivane::text::text_between(Text("abc"), Text("["), Text("]"), flag);
    QVERIFY(!flag);
    flag = false;
    sonivane::text::text_between(Text("[]"), Text("["), Text("]"), flag);
    QVERIFY(flag);
}

QTEST_GUILESS_MAIN(TextBetweenTest)
#include "tst_text_between.moc"
