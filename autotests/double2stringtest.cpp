/*
 * Pins the text that Double2String gives for a value and a precision. The table behind text()
 * covers rounding, the trimming of trailing zeros, negative precisions and the values that
 * collapse to "0". The other two tests ask for far more decimals than a double can hold and
 * compare against its exact decimal expansion. Qt Test fills a table from the function with the
 * _data suffix before it runs the test of the same name, and the tests share no state.
 */
#include "vellpublic.h"

#include <QTest>

#include <climits>
#include <cmath>
#include <limits>

class Double2StringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data();
    void text();

    void hugePrecisionGivesExactValue_data();
    void hugePrecisionGivesExactValue();
    void smallestFormattedValueIsExact();
};

void Double2StringTest::text_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("text");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("decimals cut to the precision") << 3.14159 << 2 << QStringLiteral("3.14");
    QTest::newRow("trailing zeros trimmed") << 2.5 << 3 << QStringLiteral("2.5");
    QTest::newRow("whole number loses its point") << 100.0 << 2 << QStringLiteral("100");
    QTest::newRow("negative trimmed") << -1.2 << 3 << QStringLiteral("-1.2");
    QTest::newRow("negative whole number") << -2.0 << 1 << QStringLiteral("-2");
    QTest::newRow("inner zeros stay") << 2e-10 << 12 << QStringLiteral("0.0000000002");
    QTest::newRow("all decimals zero") << 0.004 << 2 << QStringLiteral("0");
    // Rounding gives "-0.00" and trimming leaves "-0". The negative zero row below gives a plain
    // "0" instead, as its value lies under the threshold.
    QTest::newRow("sign stays when all decimals go") << -0.004 << 2 << QStringLiteral("-0");
    // There is no decimal point here, so trimming zeros blindly would turn 120 into 12.
    QTest::newRow("precision 0 keeps integer zeros") << 120.0 << 0 << QStringLiteral("120");
    QTest::newRow("precision 0 rounds") << 0.3 << 0 << QStringLiteral("0");
    QTest::newRow("negative precision untrimmed") << 1.5 << -1 << QStringLiteral("1.500000");
    QTest::newRow("most negative precision untrimmed") << 1.5 << INT_MIN << QStringLiteral("1.500000");
    // -128 is QLocale::FloatingPointShortest, which asks for the fewest digits that read back as
    // the same double; the other negative precisions here give six decimals.
    QTest::newRow("shortest precision") << 1.0 / 3 << -128 << QStringLiteral("0.3333333333333333");
    QTest::newRow("zero") << 0.0 << 2 << QStringLiteral("0");
    QTest::newRow("negative zero") << -0.0 << 2 << QStringLiteral("0");
    QTest::newRow("exactly the threshold") << 1e-10 << 4 << QStringLiteral("0");
    // Twelve decimals would be enough to show this value, so the "0" comes from the threshold and
    // not from rounding. The limit itself is included, and the sign is dropped.
    QTest::newRow("negative threshold") << -1e-10 << 12 << QStringLiteral("0");
    QTest::newRow("below the threshold") << -5e-11 << 4 << QStringLiteral("0");
    QTest::newRow("below the threshold, precision 0") << 5e-11 << 0 << QStringLiteral("0");
    // Formatted untrimmed, this would read "0.000000"; the plain "0" shows that the threshold
    // applies before the precision matters.
    QTest::newRow("below the threshold, negative precision") << 5e-11 << -1 << QStringLiteral("0");
    QTest::newRow("just above the threshold") << std::nextafter(1e-10, 1.0) << 10 << QStringLiteral("0.0000000001");
    QTest::newRow("NaN") << nan << 2 << QStringLiteral("0");
    QTest::newRow("positive infinity") << inf << 2 << QStringLiteral("inf");
    QTest::newRow("negative infinity") << -inf << 2 << QStringLiteral("-inf");
    // Rounding gives "10.00", and trimming has to stop at the point to keep the zero of 10.
    QTest::newRow("rounding carries into the integer part") << 9.999 << 2 << QStringLiteral("10");
    QTest::newRow("large value") << 1e21 << 2 << QStringLiteral("1000000000000000000000");
}

void Double2StringTest::text()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(QString, text);
    QCOMPARE(Double2String(value, precision), text);
}

void Double2StringTest::hugePrecisionGivesExactValue_data()
{
    QTest::addColumn<int>("precision");
    QTest::newRow("1074") << 1074;
    QTest::newRow("1075") << 1075;
    // Taken literally, this would build a text of over a billion characters before trimming.
    QTest::newRow("2^30") << (1 << 30);
    QTest::newRow("INT_MAX") << INT_MAX;
}

// Past 1074 decimals every double is exact, so a greater precision gives the
// same text, and Qt is not asked for more.
void Double2StringTest::hugePrecisionGivesExactValue()
{
    QFETCH(int, precision);
    // The double nearest to 0.1 lies slightly above it, and its expansion ends after 55 decimals.
    QCOMPARE(
        Double2String(0.1, precision), QStringLiteral("0.1000000000000000055511151231257827021181583404541015625"));
    QCOMPARE(Double2String(-2.5, precision), QStringLiteral("-2.5"));
    QCOMPARE(Double2String(1e22, precision), QStringLiteral("10000000000000000000000"));
    QCOMPARE(Double2String(1.0 + std::numeric_limits<double>::epsilon(), precision),
        QStringLiteral("1.0000000000000002220446049250313080847263336181640625"));
}

// The smallest value that is formatted at all needs 84 decimals; a huge
// precision gives them all and no more.
void Double2StringTest::smallestFormattedValueIsExact()
{
    const double value = std::nextafter(1e-10, 1.0);
    const QString exact
        = QStringLiteral("0.000000000100000000000000016567916802690831577782315520153133547864854335784912109375");
    QCOMPARE(Double2String(value, INT_MAX), exact);
    // The threshold looks at the magnitude, so the negative twin is formatted as well.
    QCOMPARE(Double2String(-value, INT_MAX), QLatin1Char('-') + exact);
    QCOMPARE(Double2String(value, 84), exact);
    // The expansion ends in 75, so dropping the last decimal is an exact tie that rounds 7 up to
    // 8. Two characters are therefore cut and one is added.
    QCOMPARE(Double2String(value, 83), exact.left(exact.size() - 2) + QLatin1Char('8'));
}

QTEST_APPLESS_MAIN(Double2StringTest)

#include "double2stringtest.moc"
