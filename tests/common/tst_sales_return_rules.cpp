/*
 * Checks SalesReturnRules. linePrice() prices one return of a sold line from four inputs: the
 * charged total, the quantity sold, the quantity returned before, and this return's quantity.
 * saleDueRecorded() decides from a JSON history whether a memo's sale has already put its due on
 * the books. The first test calls linePrice() for each return in order and adds each quantity to
 * the running total passed as "before". That order is what keeps the refunds of a line summing to
 * its charge.
 */
#include "common/sales_return_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

class TstSalesReturnRules : public QObject
{
    Q_OBJECT
private slots:
    // Each return of a line comes back for the line's price of everything returned so far, rounded once, less what
    // the earlier returns came back for: the returns of a line add up to what it sold for, never more.
    void aLineComesBackForWhatItSoldForInAll_data()
    {
        QTest::addColumn<double>("charged");
        QTest::addColumn<double>("soldQty");
        QTest::addColumn<QList<double>>("returns"); // the quantities of the line's returns, in order
        QTest::addColumn<QList<double>>("prices"); // what each comes back for
        QTest::newRow("whole line at once") << 1.0 << 1.0 << QList<double> { 1 } << QList<double> { 1 };
        // Worked through, one third of 2 rounds to 0.667. Two thirds is 1.333, less 0.667 gives
        // 0.666. All three thirds give 2.000, less 1.333 gives 0.667. The three refunds add to
        // exactly 2.
        QTest::newRow("thirds of 2.00") << 2.0 << 3.0 << QList<double> { 1, 1, 1 }
                                        << QList<double> { 0.667, 0.666, 0.667 };
        QTest::newRow("a hundredth of a unit at a time, first three")
            << 1.0 << 1.0 << QList<double> { 0.01, 0.01, 0.01 } << QList<double> { 0.01, 0.01, 0.01 };
        // 0.1 and 0.2 are not exact in binary doubles, yet the second return must still come back
        // for the remaining 2.2, because the whole 0.3 has now been returned.
        QTest::newRow("binary fractions that make the whole line")
            << 3.3 << 0.3 << QList<double> { 0.1, 0.2 } << QList<double> { 1.1, 2.2 };
        // Here the cumulative prices are 0.000333, 0.000667 and 0.001, which round to 0, 0.001 and
        // 0.001. The differences give 0, 0.001 and 0.
        QTest::newRow("a line of 0.0004 a unit")
            << 0.001 << 3.0 << QList<double> { 1, 1, 1 } << QList<double> { 0, 0.001, 0 };
        // Once both units are back, the whole 5 has been paid out, so any further return is priced
        // at 0.
        QTest::newRow("nothing left") << 5.0 << 2.0 << QList<double> { 2, 1 } << QList<double> { 5, 0 };
        // A line that sold nothing gives 0 for any return rather than a price per unit.
        QTest::newRow("a line that sold nothing") << 5.0 << 0.0 << QList<double> { 1 } << QList<double> { 0 };
    }
    void aLineComesBackForWhatItSoldForInAll()
    {
        QFETCH(double, charged);
        QFETCH(double, soldQty);
        QFETCH(QList<double>, returns);
        QFETCH(QList<double>, prices);
        double before = 0;
        for (int i = 0; i < returns.size(); ++i) {
            QCOMPARE(SalesReturnRules::linePrice(charged, soldQty, before, returns.at(i)), prices.at(i));
            before += returns.at(i);
        }
    }

    void aHundredSmallReturnsAddUpToTheLine()
    {
        double sum = 0;
        for (int i = 0; i < 100; ++i)
            sum += SalesReturnRules::linePrice(1.0, 1.0, i * 0.01, 0.01);
        // Summing 100 doubles drifts, so the total is rounded to three places before it is
        // compared. A return past the whole line comes back for nothing.
        QCOMPARE(std::round(sum * 1000) / 1000, 1.0);
        QCOMPARE(SalesReturnRules::linePrice(1.0, 1.0, 1.0, 0.01), 0.0);
    }

    void onlyANamedSaleRecordPutsTheMemosDueOnTheBooks_data()
    {
        QTest::addColumn<QJsonArray>("history");
        QTest::addColumn<bool>("recorded");
        // memo_id is inserted only when a value is given. An undefined value therefore models an
        // entry written without a memo id.
        const auto entry = [](const char* action, const QJsonValue& memo) {
            QJsonObject e { { "action", action }, { "record", "..." } };
            if (!memo.isUndefined())
                e.insert("memo_id", memo);
            return e;
        };
        // The memo id matches after trimming, so " M-1 " counts as M-1. Only the "sell" entry
        // counts; "collect" is ignored.
        QTest::newRow("named") << QJsonArray { entry("collect", {}), entry("sell", " M-1 ") } << true;
        QTest::newRow("another memo's") << QJsonArray { entry("sell", "M-2") } << false;
        QTest::newRow("a return's record of the memo") << QJsonArray { entry("return", "M-1") } << false;
        QTest::newRow("unnamed, written before records named their memo") << QJsonArray { entry("sell", {}) } << false;
        QTest::newRow("no history") << QJsonArray {} << false;
    }
    void onlyANamedSaleRecordPutsTheMemosDueOnTheBooks()
    {
        QFETCH(QJsonArray, history);
        QFETCH(bool, recorded);
        QCOMPARE(SalesReturnRules::saleDueRecorded(history, "M-1"), recorded);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstSalesReturnRules)
#include "tst_sales_return_rules.moc"
