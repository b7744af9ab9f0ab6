/*
 * Checks the checkout's money and memo rules with fixed figures. It covers how sub total,
 * discount, previous due and the typed paid text settle into payable, paid and due, which message,
 * if any, blocks a save, and the JSON rows and record text built from a memo. Each data function
 * feeds rows to the test of the same name by column name through QFETCH and QTEST, so a column's
 * name and type must match in both places. Every call is a static function on a value, so no test
 * depends on another.
 */
#include "checkout_memo_rows.h"
#include "counter/checkout_rules.h"
#include "counter/memo_price.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace checkoutrows;

// The checkout's pure rules: amounts, the checks before a save and what is sent. No backend is started.
class TstCheckoutRules : public QObject
{
    Q_OBJECT
private slots:
    // The rows expect payable to be sub minus discount plus previous due. Paid is the typed
    // figure, or the fallback when the text is no number, held between 0 and payable, and due is
    // payable minus paid, never below 0. In the fallback row: 100 - 0 + 5 = 105, "abc" gives 60,
    // due is 45.
    void settledAmounts_data()
    {
        QTest::addColumn<double>("sub");
        QTest::addColumn<double>("disc");
        QTest::addColumn<double>("prev");
        QTest::addColumn<QString>("paidText");
        QTest::addColumn<double>("fallback");
        QTest::addColumn<double>("payable");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("due");
        QTest::newRow("paid in full") << 100.0 << 10.0 << 0.0 << "90" << 0.0 << 90.0 << 90.0 << 0.0;
        QTest::newRow("above payable counts as payable") << 100.0 << 10.0 << 0.0 << "150" << 0.0 << 90.0 << 90.0 << 0.0;
        QTest::newRow("text falls back") << 100.0 << 0.0 << 5.0 << "abc" << 60.0 << 105.0 << 60.0 << 45.0;
        QTest::newRow("negative paid is 0") << 50.0 << 0.0 << 0.0 << "-5" << 0.0 << 50.0 << 0.0 << 50.0;
        // A discount above the sub total gives a payable of -10, yet paid and due both stay at 0.
        QTest::newRow("discount above sub total") << 10.0 << 20.0 << 0.0 << "0" << 0.0 << -10.0 << 0.0 << 0.0;
        // The typed text is trimmed and each figure rounded to 3 decimals: 10.0004 becomes 10.0
        // and 3.0005 becomes 3.001, so due is 6.999.
        QTest::newRow("cleaned to 3 decimals") << 10.0004 << 0.0 << 0.0 << " 3.0005 " << 0.0 << 10.0 << 3.001 << 6.999;
    }
    void settledAmounts()
    {
        QFETCH(double, sub);
        QFETCH(double, disc);
        QFETCH(double, prev);
        QFETCH(QString, paidText);
        QFETCH(double, fallback);
        const auto s = MemoPrice::settle(sub, disc, prev, paidText, fallback);
        // QTEST compares against the column of that name in the current row, so the expected
        // values need no QFETCH.
        QTEST(s.payable, "payable");
        QTEST(s.paid, "paid");
        QTEST(s.due, "due");
    }

    // The no-lines message is expected before any money check. The mobile message is expected
    // whenever a due would remain or a previous due exists, and a mobile of only blanks counts as
    // none.
    void validation_data()
    {
        QTest::addColumn<bool>("hasLines");
        QTest::addColumn<double>("prev");
        QTest::addColumn<QString>("paidText");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("error");
        const QString noLines = "No items in memo. Please add items first.";
        const QString dueNeedsMobile = "Must keep record for due. Input mobile number to print and keep record.";
        // Sub total 100 and discount 10 in every row: the payable is 90 plus the previous due.
        QTest::newRow("no line") << false << 0.0 << "90"
                                 << "" << noLines;
        QTest::newRow("no line comes first") << false << 50.0 << "0"
                                             << "" << noLines;
        QTest::newRow("paid in full, no mobile") << true << 0.0 << "90"
                                                 << ""
                                                 << "";
        QTest::newRow("due without mobile") << true << 0.0 << "50"
                                            << "" << dueNeedsMobile;
        QTest::newRow("blank mobile counts as none") << true << 0.0 << "50"
                                                     << "   " << dueNeedsMobile;
        QTest::newRow("due with mobile") << true << 0.0 << "50"
                                         << "01711"
                                         << "";
        // Paying 95 clears all of 90 + 5, yet a previous due on its own still asks for a mobile.
        QTest::newRow("previous due paid off still needs mobile") << true << 5.0 << "95"
                                                                  << "" << dueNeedsMobile;
        QTest::newRow("previous due with mobile") << true << 5.0 << "95"
                                                  << "01711"
                                                  << "";
        // The fallback passed below is 90, the whole payable, so unreadable paid text leaves no
        // due.
        QTest::newRow("unreadable paid falls back to the paid amount") << true << 0.0 << "abc"
                                                                       << ""
                                                                       << "";
        QTest::newRow("paid above payable is no due") << true << 0.0 << "500"
                                                      << ""
                                                      << "";
    }
    void validation()
    {
        QFETCH(bool, hasLines);
        QFETCH(double, prev);
        QFETCH(QString, paidText);
        QFETCH(QString, mobile);
        QFETCH(QString, error);
        // Sub total 100, discount 10 and fallback 90 are the same for every row. An empty expected
        // error means no message, matched by turning an empty optional into an empty string.
        const auto found = CheckoutRules::validationError(hasLines, 100, 10, prev, paidText, 90, mobile);
        QCOMPARE(found.value_or(QString()), error);
    }

    // A payable below 0 gets its own message, while a payable of exactly 0 (1.2 - 1.2) passes with
    // no message at all.
    void negativePayableIsRefused()
    {
        // A discount of 7 on 7.20 and a line of 6.00 removed: the payable would be -5.80.
        QCOMPARE(CheckoutRules::validationError(true, 1.2, 7, 0, "0", 0, "").value_or(QString()),
                 CheckoutRules::kNegativePayable);
        QCOMPARE(CheckoutRules::validationError(true, 1.2, 1.2, 0, "0", 0, ""), std::nullopt);
    }

    // The discount is shared over the lines by their part of the sub total. Lines of 6 x 10 = 60
    // and 4 x 10 = 40 with discount 10 send csp 60 - 6 = 54 and 40 - 4 = 36. With no discount the
    // first csp is the full 60.
    void discountShareAndQualifyingLines()
    {
        CheckoutMemo memo = memoOf({ line("h1", "napa", "Napa", 6, 10, 8), line("h2", "seclo", "Seclo", 4, 10, 7) });
        memo.discountAmount = 10;
        const QJsonArray sent = CheckoutRules::sellHistoryItems(memo);
        QCOMPARE(sent.at(0).toObject().value("csp").toDouble(), 54.0);
        QCOMPARE(sent.at(1).toObject().value("csp").toDouble(), 36.0);
        memo.discountAmount = 0;
        QCOMPARE(CheckoutRules::sellHistoryItems(memo).at(0).toObject().value("csp").toDouble(), 60.0);

        // Quantity 0, or no item id, name or sale date: sent with the sale history, left out of the item totals.
        memo.lines.append(MemoLine::fromRow(line("h3", "napa", "Napa", 0, 10, 8)));
        memo.lines.append(MemoLine::fromRow(line("h4", "", "Loose", 1, 5, 3)));
        memo.lines.append(MemoLine::fromRow(line("h5", "ace", " ", 1, 5, 3)));
        memo.lines.append(MemoLine::fromRow(line("h6", "ace", "Ace", 1, 5, 3, " ")));
        // All six lines go into the sale history, the four added ones included.
        QCOMPARE(CheckoutRules::sellHistoryItems(memo).size(), 6);
        const QJsonArray items = CheckoutRules::itemTotalItems(memo);
        // Only the first two lines qualify for the item totals, and they stay in memo order.
        QCOMPARE(items.size(), 2);
        const QJsonObject napa = items.at(0).toObject();
        QCOMPARE(napa.value("bby").toDouble(), 48.0); // qty x sfx, worked out again
        // bmp is quantity times price: 6 x 10.
        QCOMPARE(napa.value("bmp").toDouble(), 60.0);
        QCOMPARE(napa.value("company_name").toString(), QString("Beximco"));
    }

    // Names are trimmed, and each line shows qty * price = amount with at least one decimal. After
    // a blank line come the six totals: 2 x 10 + 1 x 12.5 = 32.5, payable 32.5 - 2.5 + 5 = 35,
    // paid 20, due 15.
    void customerRecordText()
    {
        CheckoutMemo memo
            = memoOf({ line("h1", "napa", " Napa 500 ", 2, 10, 8), line("h2", "seclo", "Seclo", 1, 12.5, 7) });
        memo.discountAmount = 2.5;
        memo.previousDue = 5;
        memo.paidText = "20";
        // The overload of settle taking the memo reads the amounts from the memo itself, its paid
        // text of "20" included.
        QCOMPARE(CheckoutRules::customerRecordText(memo, CheckoutRules::settle(memo)),
                 QString("Napa 500\n2.0 * 10.0 = 20.0\nSeclo\n1.0 * 12.5 = 12.5\n\nSub Total: 32.5\nDiscount: 2.5\n"
                         "Previous due: 5.0\nPayable: 35.0\nPaid: 20.0\nDue: 15.0"));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstCheckoutRules)
#include "tst_checkout_rules.moc"
