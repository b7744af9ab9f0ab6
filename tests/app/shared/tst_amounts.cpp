/*
 * Tests the money and figure helpers in Amounts and the SaleAmount value type. They cover text
 * formats for reports, history, inputs, records and named displays, and rounding to thousandths or
 * hundredths, where exact halves go away from zero but the stored binary value decides
 * near-halves. They also cover capping typed amounts at twelve whole digits and reading amounts
 * from text, variants and JSON. Most checks come in pairs: a _data slot adds named rows, and the
 * matching slot fetches each row and compares the helpers' output, so a new case is one more row.
 * The SaleAmount checks also require a figure's record text to read back to an equal figure
 * through every entry point.
 */
#include "shared/amounts.h"
#include "shared/sale_amount.h"
#include "test_env.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Holds no state; every slot calls static helpers directly, so the slots need no setup or order.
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
        // Values below half a thousandth print "0" in both formats, and a tiny negative prints
        // plain "0", not "-0".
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
        // The two formats can disagree: 1.999 keeps three decimals in the report but rounds to 2
        // in history, and trailing zeros then drop, giving "2" rather than "2.00".
        QTest::newRow("1.999") << 1.999 << "1.999"
                               << "2";
        // Large values are written out digit by digit with no exponent and no grouping.
        QTest::newRow("large") << 2500000.25 << "2500000.25"
                               << "2500000.25";
    }

    void trimmedTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, trimmed);
        QFETCH(QString, history);
        QCOMPARE(Amounts::reportText(value), trimmed);
        QCOMPARE(Amounts::historyText(value), history);
    }

    void cleanSale_data()
    {
        // cleanSale rounds to three decimals. The rows show that anything below half a thousandth
        // in size, of either sign, becomes zero.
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
        // 0.0005 rounds up to 0.001 while 0.0004999 becomes 0, so half a thousandth is the
        // boundary between them.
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

    // Unlike cleanMoney, which turns NaN and infinity into 0, cleanSale hands non-finite values
    // back unchanged.
    void cleanSaleLeavesNonFiniteAlone()
    {
        QVERIFY(std::isnan(Amounts::cleanSale(std::numeric_limits<double>::quiet_NaN())));
        QCOMPARE(Amounts::cleanSale(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    }

    void sumsCleanedPerAddition()
    {
        // Each amount is cleaned before it is added: 33.333 + 66.666, not one cleaning of 99.9997.
        double sum = 0;
        // Trace: 33.3334 cleans to 33.333, 66.6663 cleans to 66.666, and the running sum cleans to
        // 99.999. Cleaning 99.9997 once would give 100.
        for (double v : { 33.3334, 66.6663 })
            sum = Amounts::cleanSale(sum + Amounts::cleanSale(v));
        QCOMPARE(sum, 99.999);
    }

    // capWholeDigits keeps the first twelve digits before the point and drops the rest, keeping
    // any leading blanks, sign and fraction. Exponent texts are left as typed, and parseCapped
    // then refuses to read them.
    void typedAmountsKeepTwelveWholeDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<double>("read"); // -1: does not read
        QTest::newRow("twelve") << "123456789012.5"
                                << "123456789012.5" << 123456789012.5;
        // Trace: the 20-digit text keeps its first twelve digits, "123456789012". The last eight
        // are dropped, not rounded.
        QTest::newRow("twenty") << "12345678901234567890"
                                << "123456789012" << 123456789012.0;
        QTest::newRow("twenty with decimals") << "12345678901234567890.25"
                                              << "123456789012.25" << 123456789012.25;
        // Thirteen whole digits lose the last one. The leading blank and minus sign stay in the
        // kept text, and the read value is -123456789012.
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
        // parseCapped reports success as its return value; v is compared only for rows that are
        // expected to read.
        QCOMPARE(Amounts::parseCapped(kept, &v), read != -1.0); // what the field holds
        if (read != -1.0)
            QCOMPARE(v, read);
    }

    // cleanMoney rounds to two decimals and turns negatives, NaN and infinity into 0. Values too
    // large to carry fractions come back unchanged.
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
        // The largest double must come back as itself, which rules out any path that scales it by
        // 100 and overflows to infinity.
        QTest::newRow("largest") << std::numeric_limits<double>::max() << std::numeric_limits<double>::max();
    }
    void cleanMoney()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(Amounts::cleanMoney(in), out);
    }

    // Both texts are the shortest that reads back to the same double, with at least one decimal:
    // "12.0", not "12". Negative zero is written "0.0", and large values have no exponent.
    void inputEchoAndRecordText_data()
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
        // 0.1 + 0.2 is not exactly 0.3 in binary, so the shortest text that reads back needs 17
        // significant digits.
        QTest::newRow("shortest that reads back") << 0.1 + 0.2 << "0.30000000000000004";
    }
    void inputEchoAndRecordText()
    {
        QFETCH(double, in);
        QFETCH(QString, out);
        QCOMPARE(Amounts::inputEcho(in), out);
        // What a record keeps reads back as the same number.
        QCOMPARE(Amounts::recordText(in), out);
        // The round-trip check is exact equality, so any rounding in recordText would fail here.
        QCOMPARE(Amounts::recordText(in).toDouble(), in);
    }

    // Every named format over the same values: halves, negatives and figures up to twelve whole digits. Every format
    // takes an exact half away from zero; a value stored just below its half (1.005) goes down.
    void namedFormats_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QStringList>("texts"); // money, grouped, report, history, short, purchase, line, whole
        // 0.125 is exact in binary and goes away from zero: the two-decimal formats show "0.13",
        // report and purchase keep "0.125", and whole rounds to "0".
        QTest::newRow("exact half") << 0.125
                                    << QStringList { "0.13", "0.13", "0.125", "0.13", "0.13", "0.125", "0.13", "0" };
        QTest::newRow("negative exact half")
            << -0.125 << QStringList { "-0.13", "-0.13", "-0.125", "-0.13", "-0.13", "-0.125", "-0.13", "-0" };
        QTest::newRow("binary value below the half")
            << 1.005 << QStringList { "1.00", "1.00", "1.005", "1", "1.00", "1.005", "1.00", "1" };
        // Money, grouped and line pad to two decimals ("2.50"), history and short trim ("2.5"),
        // purchase pads to three ("2.500"), and whole gives "3".
        QTest::newRow("whole half") << 2.5 << QStringList { "2.50", "2.50", "2.5", "2.5", "2.5", "2.500", "2.50", "3" };
        // Only groupedTotal inserts thousands commas; every other format keeps the digits
        // together.
        QTest::newRow("negative grouped") << -1234.5 << QStringList { "-1234.50", "-1,234.50", "-1234.5",  "-1234.5",
                                                                      "-1234.5",  "-1234.500", "-1234.50", "-1235" };
        QTest::newRow("twelve digits") << 999999999999.99
                                       << QStringList { "999999999999.99", "999,999,999,999.99", "999999999999.99",
                                                        "999999999999.99", "999999999999.99",    "999999999999.990",
                                                        "999999999999.99", "1000000000000" };
        // Thirteen digits are still written in full, and each format keeps its own decimal
        // padding.
        QTest::newRow("1e12") << 1e12 << QStringList { "1000000000000.00", "1,000,000,000,000.00", "1000000000000",
                                                       "1000000000000",    "1000000000000",        "1000000000000.000",
                                                       "1000000000000.00", "1000000000000" };
    }
    void namedFormats()
    {
        QFETCH(double, value);
        QFETCH(QStringList, texts);
        // This list's order must match the column comment above, or every row would compare
        // mismatched formats.
        const QStringList shown { Amounts::moneyText(value),  Amounts::groupedTotal(value),
                                  Amounts::reportText(value), Amounts::historyText(value),
                                  Amounts::shortEcho(value),  Amounts::purchaseFigure(value),
                                  Amounts::listAmount(value), Amounts::wholeFigure(value) };
        QCOMPARE(shown, texts);
    }

    // A sales figure always holds the sales rule's three decimals, from whatever it is made of.
    void saleAmountRounds_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("held");
        QTest::addColumn<QString>("record");
        QTest::newRow("exact half away from zero") << 0.0625 << 0.063 << "0.063";
        QTest::newRow("negative exact half") << -0.0625 << -0.063 << "-0.063";
        QTest::newRow("binary value below the half") << 1.0005 << 1.0 << "1.0";
        QTest::newRow("tiny negative is zero") << -0.0004 << 0.0 << "0.0";
        QTest::newRow("twelve digits keep thousandths") << 123456789012.345 << 123456789012.345 << "123456789012.345";
        // Rounding can carry past twelve whole digits: 999999999999.9995 becomes 1e12, and its
        // record is "1000000000000.0".
        QTest::newRow("twelve nines round up") << 999999999999.9995 << 1e12 << "1000000000000.0";
        QTest::newRow("negative twelve digits") << -999999999999.999 << -999999999999.999 << "-999999999999.999";
    }
    void saleAmountRounds()
    {
        QFETCH(double, in);
        QFETCH(double, held);
        QFETCH(QString, record);
        // of() rounds on construction, so value() never holds more than three decimals.
        const SaleAmount a = SaleAmount::of(in);
        QCOMPARE(a.value(), held);
        QCOMPARE(a.recordText(), record);
        // What a record keeps reads back as the same figure, as a text and as a stored number.
        QCOMPARE(SaleAmount::fromText(record), a);
        QCOMPARE(SaleAmount::fromRecord(QVariant(record)), a);
        QCOMPARE(SaleAmount::fromRecord(QVariant(a.value())), a);
        // Applying of() to an already held value changes nothing, so re-wrapping a figure is
        // harmless.
        QCOMPARE(SaleAmount::of(a.value()), a);
    }

    void saleAmountArithmeticRoundsEachResult()
    {
        // A sum and a product of figures land a hair off in binary; the figure never keeps the hair.
        QCOMPARE((SaleAmount::of(33.3334) + SaleAmount::of(66.6663)).value(), 99.999);
        QCOMPARE((SaleAmount::of(0.1) + SaleAmount::of(0.2)).recordText(), QString("0.3"));
        // 9.001 × 3 comes out near 27.003 in binary; the product is rounded back, so the record
        // shows "27.003".
        QCOMPARE((SaleAmount::of(9.001) * SaleAmount::of(3)).recordText(), QString("27.003"));
        QCOMPARE((SaleAmount::of(5) - SaleAmount::of(7.25)).value(), -2.25);
        QCOMPARE((-SaleAmount::of(2.5)).value(), -2.5);
        // times() takes a plain double factor: 100 × (1/3) gives 33.333 once rounded.
        QCOMPARE(SaleAmount::of(100).times(1.0 / 3.0).value(), 33.333);
        // 0.0004 rounds to zero on construction, so isZero holds. -1 is not positive, and
        // comparison works on held thousandths.
        QVERIFY(SaleAmount::of(0.0004).isZero());
        QVERIFY(!SaleAmount::of(-1).isPositive());
        QVERIFY(SaleAmount::of(1.2) < SaleAmount::of(1.201));
    }

    // fromRecord treats an empty or null variant, non-numeric text and a bool as 0. It trims and
    // rounds text (" 12.3456 " becomes 12.346) and accepts integers.
    void saleAmountReadsWhereTextEnters_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("held");
        QTest::newRow("nothing") << QVariant() << 0.0;
        // A variant of string type with no value, which differs from the empty variant in the row
        // above.
        QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString)) << 0.0;
        QTest::newRow("text with blanks") << QVariant(" 12.3456 ") << 12.346;
        QTest::newRow("not a number") << QVariant("abc") << 0.0;
        QTest::newRow("integer") << QVariant(qint64(5)) << 5.0;
        // QVariant could convert true to 1, but fromRecord refuses a bool and holds 0.
        QTest::newRow("a bool is no figure") << QVariant(true) << 0.0;
        QTest::newRow("twelve typed digits") << QVariant("999999999999.999") << 999999999999.999;
    }
    void saleAmountReadsWhereTextEnters()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, held);
        QCOMPARE(SaleAmount::fromRecord(stored).value(), held);
    }

    // The purchase lists' thousandths: a hair of binary noise does not move a figure to the next thousandth.
    void thousandths_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("floor");
        QTest::addColumn<double>("ceil");
        QTest::addColumn<double>("trunc");
        // 4.35 × 3 lands a hair below 13.05: floor and ceil still give 13.05, but truncation cuts
        // the stored value and gives 13.049.
        QTest::newRow("product a hair below") << 4.35 * 3 << 13.05 << 13.05 << 13.049;
        QTest::newRow("product a hair above") << 0.1 * 3 << 0.3 << 0.3 << 0.3;
        QTest::newRow("between") << 25.0004 << 25.0 << 25.001 << 25.0;
        // Truncation goes toward zero, so for negatives it matches ceil (-12.345) while floor goes
        // to -12.346.
        QTest::newRow("negative") << -12.3456 << -12.346 << -12.345 << -12.345;
        QTest::newRow("twelve digits") << 123456789012.3456 << 123456789012.345 << 123456789012.346 << 123456789012.345;
    }
    void thousandths()
    {
        QFETCH(double, in);
        QFETCH(double, floor);
        QFETCH(double, ceil);
        QFETCH(double, trunc);
        QCOMPARE(Amounts::floorThousandth(in), floor);
        QCOMPARE(Amounts::ceilThousandth(in), ceil);
        QCOMPARE(Amounts::truncThousandth(in), trunc);
    }

    void parse()
    {
        // parseOr trims blanks and returns the fallback for non-numeric, empty or infinite text.
        QCOMPARE(Amounts::parseOr(" 12.5 ", -1), 12.5);
        QCOMPARE(Amounts::parseOr("abc", -1), -1.0);
        QCOMPARE(Amounts::parseOr("", -1), -1.0);
        QCOMPARE(Amounts::parseOr("inf", -1), -1.0);
        QCOMPARE(Amounts::moneyText(1234.5), QString("1234.50"));
        // A tiny negative is written "0.00", with no minus sign.
        QCOMPARE(Amounts::moneyText(-0.001), QString("0.00"));
        // A huge amount is written out in full, never cut short into another number.
        QCOMPARE(Amounts::moneyText(1e20), QString("100000000000000000000.00"));
    }

    // read keeps negatives and trims text. It gives no value for partly numeric, empty or
    // out-of-range text, for null, for an undefined (missing) value, or for a bool.
    void readsAServerAmount_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("amount");
        QTest::newRow("number") << QJsonValue(12.5) << true << 12.5;
        QTest::newRow("negative due") << QJsonValue(-40) << true << -40.0;
        QTest::newRow("text with blanks") << QJsonValue(" 7.25 ") << true << 7.25;
        QTest::newRow("text not a number") << QJsonValue("12abc") << false << 0.0;
        QTest::newRow("empty text") << QJsonValue("") << false << 0.0;
        QTest::newRow("text out of range") << QJsonValue("1e400") << false << 0.0;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false << 0.0;
        QTest::newRow("missing column") << QJsonValue(QJsonValue::Undefined) << false << 0.0;
        QTest::newRow("true") << QJsonValue(true) << false << 0.0;
    }

    void readsAServerAmount()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, reads);
        QFETCH(double, amount);
        const std::optional<double> got = Amounts::read(value);
        QCOMPARE(got.has_value(), reads);
        if (reads)
            QCOMPARE(*got, amount);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstAmounts)
#include "tst_amounts.moc"
