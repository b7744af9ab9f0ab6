#include "shared/amounts.h"
#include "shared/sale_numbers.h"
#include "test_env.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TstAmounts : public QObject
{
    Q_OBJECT
private slots:
    // The report figures: whole numbers bare, others to three decimals (history pages: two) without trailing zeros.
    void trimmedTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<QString>("history");
        QTest::newRow("12") << 12.0 << "12"
                            << "12";
        QTest::newRow("12.5") << 12.5 << "12.5"
                              << "12.5";
        QTest::newRow("12.3456") << 12.3456 << "12.346"
                                 << "12.35";
        QTest::newRow("0.0004") << 0.0004 << "0"
                                << "0";
        QTest::newRow("-0.0004") << -0.0004 << "0"
                                 << "0";
        QTest::newRow("-3.1") << -3.1 << "-3.1"
                              << "-3.1";
        QTest::newRow("2.0004") << 2.0004 << "2"
                                << "2";
        QTest::newRow("150.0") << 150.0 << "150"
                               << "150";
        QTest::newRow("1.999") << 1.999 << "1.999"
                               << "2";
        QTest::newRow("large") << 2500000.25 << "2500000.25"
                               << "2500000.25";
    }

    void trimmedTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, trimmed);
        QFETCH(QString, history);
        QCOMPARE(Amounts::trimmedText(value), trimmed);
        QCOMPARE(Amounts::historyText(value), history);
    }

    void cleanSale_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("three decimals") << 33.3334 << 33.333;
        QTest::newRow("rounds up") << 66.6666 << 66.667;
        QTest::newRow("exact half away from zero") << 0.0625 << 0.063;
        QTest::newRow("negative exact half away from zero") << -0.0625 << -0.063;
        // 1.0005 is stored just below the half: the exact value decides, not the written one.
        QTest::newRow("binary value below the half") << 1.0005 << 1.0;
        QTest::newRow("tiny is zero") << 0.0004999 << 0.0;
        QTest::newRow("tiny negative is zero") << -0.0004 << 0.0;
        QTest::newRow("just at the threshold") << 0.0005 << 0.001;
        QTest::newRow("negative") << -12.34567 << -12.346;
        QTest::newRow("whole") << 150.0 << 150.0;
    }
    void cleanSale()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(Amounts::cleanSale(in), out);
    }

    void cleanSaleLeavesNonFiniteAlone()
    {
        QVERIFY(std::isnan(Amounts::cleanSale(std::numeric_limits<double>::quiet_NaN())));
        QCOMPARE(Amounts::cleanSale(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    }

    void sumsCleanedPerAddition()
    {
        // Each amount is cleaned before it is added: 33.333 + 66.666, not one cleaning of 99.9997.
        double sum = 0;
        for (double v : { 33.3334, 66.6663 })
            sum = Amounts::cleanSale(sum + Amounts::cleanSale(v));
        QCOMPARE(sum, 99.999);
    }

    void typedAmountsKeepTwelveWholeDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<double>("read"); // -1: does not read
        QTest::newRow("twelve") << "123456789012.5"
                                << "123456789012.5" << 123456789012.5;
        QTest::newRow("twenty") << "12345678901234567890"
                                << "123456789012" << 123456789012.0;
        QTest::newRow("twenty with decimals") << "12345678901234567890.25"
                                              << "123456789012.25" << 123456789012.25;
        QTest::newRow("sign and blanks") << " -1234567890123"
                                         << " -123456789012" << -123456789012.0;
        QTest::newRow("exponent beyond") << "1e20"
                                         << "1e20" << -1.0;
        QTest::newRow("not finite") << "1e309"
                                    << "1e309" << -1.0;
    }
    void typedAmountsKeepTwelveWholeDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(double, read);
        QCOMPARE(Amounts::capWholeDigits(typed), kept);
        double v = -1;
        QCOMPARE(Amounts::parseCapped(kept, &v), read != -1.0); // what the field holds
        if (read != -1.0)
            QCOMPARE(v, read);
    }

    void cleanMoney_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("two decimals") << 12.345 << 12.35;
        QTest::newRow("binary value below the half") << 1.005 << 1.0;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("negative is zero") << -5.0 << 0.0;
        QTest::newRow("nan is zero") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("infinity is zero") << std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("whole beyond fractions") << 12345678901234567.0 << 12345678901234567.0;
        QTest::newRow("huge stays itself") << 1e300 << 1e300;
        QTest::newRow("largest") << std::numeric_limits<double>::max() << std::numeric_limits<double>::max();
    }
    void cleanMoney()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(Amounts::cleanMoney(in), out);
    }

    void numberText_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("whole") << 12.0 << "12.0";
        QTest::newRow("fraction") << 12.5 << "12.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "0.0";
        QTest::newRow("150") << 150.0 << "150.0";
        QTest::newRow("three decimals") << 99.999 << "99.999";
        QTest::newRow("negative") << -3.0 << "-3.0";
        QTest::newRow("large is written out") << 2500000.0 << "2500000.0";
        QTest::newRow("shortest that reads back") << 0.1 + 0.2 << "0.30000000000000004";
    }
    void numberText()
    {
        QFETCH(double, in);
        QFETCH(QString, out);
        QCOMPARE(Amounts::numberText(in), out);
        // The counter's quantity text is the same rule.
        QCOMPARE(SaleNumbers::withFraction(in), out);
    }

    void parse()
    {
        QCOMPARE(Amounts::parseOr(" 12.5 ", -1), 12.5);
        QCOMPARE(Amounts::parseOr("abc", -1), -1.0);
        QCOMPARE(Amounts::parseOr("", -1), -1.0);
        QCOMPARE(Amounts::parseOr("inf", -1), -1.0);
        QCOMPARE(Amounts::twoDecimals(1234.5), QString("1234.50"));
        QCOMPARE(Amounts::twoDecimals(-0.001), QString("0.00"));
        // A huge amount is written out in full, never cut short into another number.
        QCOMPARE(Amounts::twoDecimals(1e20), QString("100000000000000000000.00"));
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstAmounts)
#include "tst_amounts.moc"
