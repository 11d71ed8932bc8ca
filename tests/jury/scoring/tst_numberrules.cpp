/*
 * Checks three NumberRules functions. textValue reads the number a text starts with,
 * roundThousandths rounds a float to three decimals, and resultText formats a float for the result
 * boxes. Each rounding row also runs the rounded value through resultText, so both must agree.
 */
#include <QtTest>

#include "jury/scoring/numberrules.h"

using namespace NumberRules;

class TestNumberRules : public QObject {
    Q_OBJECT

private slots:
    void textValue_data();
    void textValue();
    void rounding_data();
    void rounding();
    void resultTextOf_data();
    void resultTextOf();
};

void TestNumberRules::textValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "85" << 85.0;
    QTest::newRow("unit after number") << "85.5分" << 85.5;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
    // Blanks, tabs and line feeds are dropped wherever they stand, so " 8 5 " reads as 85.
    QTest::newRow("blanks inside") << " 8 5 " << 85.0;
    QTest::newRow("tabs and line feeds") << "\t9\n0.5" << 90.5;
    QTest::newRow("minus") << "-1.2345" << -1.2345;
    QTest::newRow("blank after sign") << "- 5" << -5.0;
    QTest::newRow("plus") << "+3" << 3.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    // Reading stops at the first character that cannot continue the number and keeps what was read
    // up to that point.
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("letter stops") << "7a8" << 7.0;
    QTest::newRow("sign only") << "-" << 0.0;
    // Only ASCII signs and digits count; a text that starts with any other character reads as 0.
    QTest::newRow("typographic minus is no sign") << "−1" << 0.0;
    QTest::newRow("full-width digit is no digit") << "８" << 0.0;
}

void TestNumberRules::textValue() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(NumberRules::textValue(text), value);
}

void TestNumberRules::rounding_data() {
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("rounded");
    QTest::addColumn<QString>("text");
    // Halves go towards plus infinity: -1.2345 becomes -1.234, and -0.0005 becomes 0.
    QTest::newRow("negative half towards plus infinity") << -1.2345f << -1.234f << "-1.234";
    QTest::newRow("positive half up") << 90.0005f << 90.001f << "90.001";
    // The float nearest 2.0005 lies just below it, yet it still rounds up.
    QTest::newRow("half below the binary value") << 2.0005f << 2.001f << "2.001";
    QTest::newRow("below half") << 84.33333f << 84.333f << "84.333";
    QTest::newRow("above half, negative") << -0.0006f << -0.001f << "-0.001";
    QTest::newRow("small negative half to zero") << -0.0005f << 0.0f << "0";
    QTest::newRow("whole number") << 85.0f << 85.0f << "85";
    // A whole part too long for seven significant digits is printed in exponent form.
    QTest::newRow("large value unchanged") << 12345678.0f << 12345678.0f << "1.234568E+07";
}

void TestNumberRules::rounding() {
    QFETCH(float, x);
    QFETCH(float, rounded);
    QFETCH(QString, text);
    const float r = roundThousandths(x);
    QCOMPARE(r, rounded);
    QCOMPARE(resultText(r), text);
}

void TestNumberRules::resultTextOf_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    // resultText keeps at most seven significant digits, drops trailing zeros and a bare point,
    // and prints negative zero as 0.
    QTest::newRow("three decimals") << 85.333f << "85.333";
    QTest::newRow("whole") << 90.0f << "90";
    QTest::newRow("one decimal") << 84.5f << "84.5";
    QTest::newRow("below one") << 0.5f << "0.5";
    QTest::newRow("negative, ASCII minus") << -2.5f << "-2.5";
    QTest::newRow("seven digits kept") << 123.4567f << "123.4567";
    QTest::newRow("eighth digit rounded") << 1234.5678f << "1234.568";
    QTest::newRow("zero") << 0.0f << "0";
    QTest::newRow("negative zero") << -0.0f << "0";
    QTest::newRow("weight") << 0.4f << "0.4";
}

void TestNumberRules::resultTextOf() {
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(resultText(value), text);
}

QTEST_GUILESS_MAIN(TestNumberRules)
#include "tst_numberrules.moc"
