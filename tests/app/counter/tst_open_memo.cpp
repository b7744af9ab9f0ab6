// The open memo without any widget: totals, discount, paid, previous due, split, number, save snapshot.
#include "counter/memo_draft_fields.h"
#include "counter/open_memo.h"
#include "counter_test_services.h"
#include "db/memo_db.h"
#include "platform/preferences.h"
#include "shared/amounts.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QtTest>

#include <qcorotask.h>

#include <memory>

namespace {
// Builds one line from a quantity, a unit price and a buy price. The charge is quantity times unit
// price unless a non-negative tp is given, and bby is quantity times buy price. The quantity is
// stored as given, so an int or a double keeps its kind.
MemoLine row(const QString& id, const QString& name, QVariant qty, double up, double buy, double tp = -1)
{
    const double q = qty.toDouble();
    // Because tp defaults to -1, any negative tp means no charge was given.
    const double total = tp < 0 ? q * up : tp;
    return MemoLine::fromRow({ { "history_id", id },
                               { "item_id", id },
                               { "name", name },
                               { "qty", qty },
                               { "up", up },
                               { "sfx", buy },
                               { "tp", total },
                               { "bby", q * buy },
                               { "bmp", total },
                               { "csp", total } });
}
} // namespace

class TstOpenMemo : public QObject
{
    Q_OBJECT
private slots:
    // Each case gets a fresh OpenMemo with no backend client, built on that case's preferences.
    void init()
    {
        MemoDB::close();
        m_env = std::make_unique<TestEnv>();
        m_counter = std::make_unique<CounterTestServices>();
        m_memo = std::make_unique<OpenMemo>(nullptr, m_counter->preferences());
    }
    void cleanup()
    {
        // The memo is destroyed first because its destruction still writes kept fields, as the
        // test of the memo closing shows. The preferences and database must still exist at that
        // point.
        m_memo.reset();
        MemoDB::close();
        m_counter.reset();
        m_env.reset();
    }

    void linesGiveTypedLinesTotalsAndThePaid()
    {
        QSignalSpy changed(m_memo.get(), &OpenMemo::changed);
        // setLines returns whether it had to lower the discount; nothing is lowered here. The
        // changed signal fires once for the whole list.
        QVERIFY(!m_memo->setLines({ row("a", "Item A", 1, 33.3334, 20), row("b", "Item B", 2.5, 10, 7) }));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_memo->lines().size(), 2);
        const MemoLine& a = m_memo->lines().at(0);
        QCOMPARE(a.historyId, QString("a"));
        QCOMPARE(a.name, QString("Item A"));
        QCOMPARE(a.qtyText(), QString("1"));
        QCOMPARE(m_memo->lines().at(1).qtyText(), QString("2.5"));
        QCOMPARE(a.unitPrice, 33.3334);
        QCOMPARE(m_memo->lines().at(1).historyId, QString("b"));
        // The sub total is 1 x 33.3334 + 2.5 x 10 = 58.3334, shown as 58.333. The buy total is 1 x
        // 20 + 2.5 x 7 = 37.5.
        QCOMPARE(m_memo->subTotal(), 58.333);
        QCOMPARE(m_memo->totalBuy(), 37.5);
        // An empty Paid starts at the payable.
        QCOMPARE(m_memo->paidText(), Amounts::inputEcho(58.333));
        QCOMPARE(m_memo->paidAmount(), 58.333);
        QCOMPARE(m_memo->due(), 0.0);
    }

    void discountRules()
    {
        m_memo->setLines({ row("h1", "Big item", 1, 1234.56, 1000) });
        // 5% of 1234.56 is 61.728, taken as the whole 61. The payable is then 1234.56 - 61 =
        // 1173.56, shown back as a 4.94% share.
        m_memo->setDiscountPercent(5);
        QCOMPARE(m_memo->discountText(), QString("61"));
        QCOMPARE(m_memo->discountAmount(), 61.0);
        QCOMPARE(m_memo->percentText(), QString("4.94%"));
        QCOMPARE(m_memo->payable(), 1173.56);
        // Paid follows the changed payable.
        QCOMPARE(m_memo->paidText(), QString("1173.56"));

        // Above the sub total: refused, the last accepted discount stays.
        QSignalSpy changed(m_memo.get(), &OpenMemo::changed);
        // A refused edit still emits changed once, and the discount keeps its last accepted value.
        QVERIFY(!m_memo->editDiscount("5000"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_memo->discountText(), QString("61"));
        QCOMPARE(m_memo->discountAmount(), 61.0);
        // A discount equal to the sub total is accepted and brings both the payable and the
        // auto-filled Paid to 0.
        QVERIFY(m_memo->editDiscount("1234.56"));
        QCOMPARE(m_memo->payable(), 0.0);
        QCOMPARE(m_memo->paidAmount(), 0.0);

        // Leaving an empty discount input writes 0.0.
        m_memo->finishDiscount("");
        QCOMPARE(m_memo->discountText(), QString("0.0"));
        QCOMPARE(m_memo->discountAmount(), 0.0);
        QCOMPARE(m_memo->percentText(), QString());
    }

    void discountIsLoweredWhenLinesGo()
    {
        m_memo->setLines({ row("h1", "Ace XR", 1, 1.2, 1), row("h2", "Napa", 1, 6, 5) });
        m_memo->setDraftFieldsLoaded();
        QVERIFY(m_memo->editDiscount("7"));
        QCOMPARE(m_memo->payable(), 0.2);
        // With only the 1.2 line left, the discount of 7 exceeds the sub total. It is lowered to
        // 1.2, setLines reports true, and the lowered value is written to the kept discount at
        // once.
        QVERIFY(m_memo->setLines({ row("h1", "Ace XR", 1, 1.2, 1) }));
        QCOMPARE(m_memo->discountAmount(), 1.2);
        QCOMPARE(m_memo->discountText(), QString("1.2"));
        QCOMPARE(m_memo->payable(), 0.0);
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_discount"), QString("1.2"));
        // After the lowering, validation finds nothing to refuse.
        QVERIFY(!m_memo->validationError());
        // An emptied memo keeps its discount until the next lines and drops its split.
        m_memo->setPaymentSplit({ { "cash", 0 } }, 0);
        // An empty list reports no lowering, so the discount waits for the next lines.
        QVERIFY(!m_memo->setLines({}));
        QVERIFY(m_memo->paymentSplit().isEmpty());
        QCOMPARE(m_memo->discountAmount(), 1.2);
    }

    void paidIsLoweredToThePayableAndTakenAsCash()
    {
        // The payable here is 2 x 10 = 20.
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7) });
        m_memo->setPaymentSplit({ { "cash", 10 }, { "bkash", 10 } }, 20);
        QCOMPARE(m_memo->methodLabel(), QString("Multiple"));
        // 99999 is cut to the payable of 20. The two-method split collapses into a single cash
        // entry holding the whole Paid.
        m_memo->editPaid("99999");
        QCOMPARE(m_memo->paidText(), QString("20.0"));
        QCOMPARE(m_memo->paidAmount(), 20.0);
        QCOMPARE(m_memo->paymentSplit(), (PaymentSplit { { "cash", 20.0 } }));
        QCOMPARE(m_memo->methodLabel(), QString("Cash"));
        // A Paid below the payable stays as typed and leaves a due of 5.
        m_memo->editPaid("15");
        QCOMPARE(m_memo->paidText(), QString("15"));
        QCOMPARE(m_memo->due(), 5.0);
        QCOMPARE(m_memo->validationError().has_value(), true); // a due needs the customer's mobile
        m_memo->setCustomerMobile("01711000000");
        QVERIFY(!m_memo->validationError());
    }

    void keptPaidOfANewLineSurvivesTheMemoClosing()
    {
        // The memo closes (the page is left, the program ends) before the kept Paid was written: it is written then.
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7) });
        m_memo->setDraftFieldsLoaded();
        m_memo->editPaid("15");
        // The added line raises the payable from 20 to 25. Even the typed 15 follows it, becoming
        // 25.0, but the write of that value is still pending when the memo is destroyed.
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7), row("h2", "Ace XR", 1, 5, 3) });
        m_memo.reset();
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("25.0"));
    }

    void typedPaidAfterANewLineIsNotOverwritten()
    {
        // A Paid typed right after a new line is the one kept, however late the line's own write comes.
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7) });
        m_memo->setDraftFieldsLoaded();
        m_memo->editPaid("15");
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7), row("h2", "Ace XR", 1, 5, 3) });
        // The typed 22 is written at once, ahead of the write that the line change scheduled.
        m_memo->editPaid("22");
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("22"));
        // Waiting three save delays gives any pending write from the line change time to fire. The
        // kept value must still be 22.
        QTest::qWait(OpenMemo::kDraftSaveDelayMs * 3);
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("22"));
    }

    void keptPaidFollowsEveryPayableChange()
    {
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7) });
        m_memo->setDraftFieldsLoaded();
        // A typed Paid is kept without delay.
        m_memo->editPaid("15");
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("15"));
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7), row("h2", "Ace XR", 1, 5, 3) });
        QCOMPARE(m_memo->paidText(), QString("25.0"));
        // Kept once the new line has been shown, not while the cashier waits for it.
        QTRY_COMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("25.0"));
        // A discount of 5 on the payable of 25 moves Paid to 20.0, and this value is kept without
        // delay.
        QVERIFY(m_memo->editDiscount("5"));
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), QString("20.0"));

        // A restart takes the kept fields back with the kept Paid as it was.
        const MemoDraftFields::Values kept = MemoDraftFields::load(m_counter->preferences());
        // A second memo on the same preferences plays the part of a restart.
        OpenMemo restarted(nullptr, m_counter->preferences());
        restarted.setLines({ row("h1", "Napa", 2, 10, 7), row("h2", "Ace XR", 1, 5, 3) });
        // applyDraftFields returns false because the kept discount of 5 fits the sub total of 25.
        QVERIFY(!restarted.applyDraftFields(kept));
        QCOMPARE(restarted.paidText(), QString("20.0"));
        QCOMPARE(restarted.discountAmount(), 5.0);
        QCOMPARE(restarted.due(), 0.0);
    }

    // The lines are in `memo_draft` before the Paid that follows them is kept: a program killed in between leaves
    // kept fields of other lines. The restart shows the Paid as the memo would have had it, a typed one included.
    void keptPaidBelongsToItsLines_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("paidText");
        QTest::addColumn<double>("due");
        // Napa 2 x 1.2 and Seclo 2 x 6: 2.4 for the first line, 14.4 for both.
        QTest::newRow("auto-filled, a line added") << QString() << "added"
                                                   << "14.4" << 0.0;
        // A typed Paid also moves when the restart finds different lines, just as a live line
        // change would move it.
        QTest::newRow("typed, a line added") << "1"
                                             << "added"
                                             << "14.4" << 0.0;
        // The fields were kept with both lines, and the restart has only the first. Paid falls
        // from 14.4 to 2.4.
        QTest::newRow("auto-filled, a line removed") << QString() << "removed"
                                                     << "2.4" << 0.0;
        // With the same lines the typed 1 stands against the payable of 2.4, leaving 1.4 due.
        QTest::newRow("typed, the same lines") << "1"
                                               << "none"
                                               << "1" << 1.4;
    }
    void keptPaidBelongsToItsLines()
    {
        QFETCH(QString, typed);
        QFETCH(QString, change);
        QFETCH(QString, paidText);
        QFETCH(double, due);
        const MemoLine napa = row("h1", "Napa", 2, 1.2, 1);
        const MemoLine seclo = row("h2", "Seclo", 2, 6, 5);
        const QList<MemoLine> one { napa };
        const QList<MemoLine> both { napa, seclo };
        m_memo->setDraftFieldsLoaded();
        // The first memo gets the lines in effect when the fields were kept. The restarted memo
        // gets the lines the table holds after the change.
        m_memo->setLines(change == "removed" ? both : one);
        if (!typed.isEmpty())
            m_memo->editPaid(typed);
        // saveDraftFields writes the kept fields before the restarted memo reads them.
        m_memo->saveDraftFields();

        OpenMemo restarted(nullptr, m_counter->preferences());
        restarted.setLines(change == "added" ? both : one);
        restarted.applyDraftFields(MemoDraftFields::load(m_counter->preferences()));
        QCOMPARE(restarted.paidText(), paidText);
        QCOMPARE(restarted.due(), due);
        QCOMPARE(restarted.validationError().has_value(), due > 0); // a due asks for the customer's mobile
        // Kept again as shown.
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), paidText);
    }

    void keptPaidOfAnEarlierVersionStands()
    {
        // Kept without the payable it belonged to: nothing tells it apart from a typed part payment.
        m_memo->setLines({ row("h1", "Napa", 2, 1.2, 1), row("h2", "Seclo", 2, 6, 5) });
        MemoDraftFields::Values kept;
        kept.paid = "2.4";
        // Against the payable 2 x 1.2 + 2 x 6 = 14.4, the kept 2.4 leaves 12 due.
        m_memo->applyDraftFields(kept);
        QCOMPARE(m_memo->paidText(), QString("2.4"));
        QCOMPARE(m_memo->due(), 12.0);
    }

    void keptFieldsAreCheckedAgainstTheLines_data()
    {
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<bool>("lowered");
        QTest::addColumn<double>("discountAmount");
        QTest::addColumn<QString>("paidText");
        QTest::newRow("as kept") << "5"
                                 << "12" << false << 5.0 << "12";
        // With no kept Paid, the memo fills in the payable: 20 - 5 = 15.0.
        QTest::newRow("no kept paid follows the payable") << "5"
                                                          << "" << false << 5.0 << "15.0";
        // A kept discount of 50 exceeds the sub total of 20. It is lowered to 20, applyDraftFields
        // reports true, and Paid becomes 0.0.
        QTest::newRow("discount above the lines") << "50"
                                                  << "" << true << 20.0 << "0.0";
    }
    void keptFieldsAreCheckedAgainstTheLines()
    {
        QFETCH(QString, discount);
        QFETCH(QString, paid);
        QFETCH(bool, lowered);
        QFETCH(double, discountAmount);
        QFETCH(QString, paidText);
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7) });
        MemoDraftFields::Values kept;
        kept.discount = discount;
        kept.paid = paid;
        QCOMPARE(m_memo->applyDraftFields(kept), lowered);
        QCOMPARE(m_memo->discountAmount(), discountAmount);
        QCOMPARE(m_memo->paidText(), paidText);
    }

    void customerAndPreviousDue()
    {
        m_memo->setLines({ row("h1", "Napa", 10, 10, 7) });
        m_memo->setCustomerName("Typed");
        m_memo->setCustomerMobile("01711000000");
        // A found customer replaces the typed name and adds the previous due: 10 x 10 + 250.5 =
        // 350.5. The auto-filled Paid follows this payable.
        m_memo->applyCustomer(QString("Rahim"), 250.5);
        QCOMPARE(m_memo->customerName(), QString("Rahim"));
        QCOMPARE(m_memo->customerStatus(), OpenMemo::kFound);
        QCOMPARE(m_memo->previousDue(), 250.5);
        QCOMPARE(m_memo->payable(), 350.5);
        QCOMPARE(m_memo->paidAmount(), 350.5);
        // The typed mobile is kept in the preferences.
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_customer_mobile"), QString("01711000000"));

        // When no customer is found, the name is cleared and the previous due removed, bringing
        // the payable back to 100.
        m_memo->applyCustomer(std::nullopt, 0);
        QCOMPARE(m_memo->customerName(), QString());
        QCOMPARE(m_memo->customerStatus(), OpenMemo::kNoCustomer);
        QCOMPARE(m_memo->payable(), 100.0);

        // A kept customer looked up again keeps the typed name when none is found.
        m_memo->setCustomerName("Kept");
        m_memo->applyKeptCustomer(std::nullopt, 0, true);
        QCOMPARE(m_memo->customerName(), QString("Kept"));
        // A kept customer found again updates the previous due, and the new 300 is kept at once.
        m_memo->applyKeptCustomer(QString("Rahim"), 300, true);
        QCOMPARE(m_memo->previousDue(), 300.0);
        QCOMPARE(MemoDraftFields::load(m_counter->preferences()).previousDue, 300.0);

        m_memo->clearCustomer();
        QCOMPARE(m_memo->customerMobile(), QString());
        QCOMPARE(m_memo->customerName(), QString());
        // clearCustomer leaves the status empty, unlike the kNoCustomer status set when a lookup
        // finds nobody.
        QCOMPARE(m_memo->customerStatus(), QString());
        QCOMPARE(m_memo->previousDue(), 0.0);
        QCOMPARE(m_memo->payable(), 100.0);
    }

    // The customer's due moves behind the memo (collected or added at another desk) and is read again: what the
    // cashier typed stays what is booked, and only a Paid the memo filled in itself follows the payable.
    void dueReadAgainKeepsWhatTheCashierTyped_data()
    {
        QTest::addColumn<QString>("entry"); // "typed <amount>", "split <cash> <bkash>" or "none"
        QTest::addColumn<double>("dueNow");
        QTest::addColumn<QString>("paidText");
        QTest::addColumn<double>("due");
        // The two amount columns hold each method's amount in the split, or -1 where that method
        // has no entry.
        QTest::addColumn<double>("cash");
        QTest::addColumn<double>("bkash");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("notice");
        // One line of 1.2 and a previous due of 500: payable 501.2.
        QTest::newRow("typed, due collected") << "typed 100" << 450.0 << "100" << 351.2 << 100.0 << -1.0 << "Cash"
                                              << "The customer's due changed from 500.00 to 450.00 on another "
                                                 "computer. Paid stays 100.00; Due is now 351.20.";
        QTest::newRow("typed, due added") << "typed 100" << 650.0 << "100" << 551.2 << 100.0 << -1.0 << "Cash"
                                          << "The customer's due changed from 500.00 to 650.00 on another "
                                             "computer. Paid stays 100.00; Due is now 551.20.";
        QTest::newRow("split, due collected")
            << "split 50 50" << 450.0 << "100.0" << 351.2 << 50.0 << 50.0 << "Multiple"
            << "The customer's due changed from 500.00 to 450.00 on another "
               "computer. Paid stays 100.00; Due is now 351.20.";
        // With no entry, Paid was auto-filled. It follows the new payable of 451.2, and the split
        // has no entries.
        QTest::newRow("auto-filled follows") << "none" << 450.0 << "451.2" << 0.0 << -1.0 << -1.0 << "Cash"
                                             << "The customer's due changed from 500.00 to 450.00 on another "
                                                "computer. Paid is now 451.20; Due is now 0.00.";
        // The typed 300 exceeds the new payable of 101.2, so it is lowered to that payable, all in
        // cash.
        QTest::newRow("typed above the new payable")
            << "typed 300" << 100.0 << "101.2" << 0.0 << 101.2 << -1.0 << "Cash"
            << "The customer's due changed from 500.00 to 100.00 on another "
               "computer. Paid is lowered to the payable, 101.20; Due is "
               "now 0.00.";
        // The last method gives up the difference first.
        QTest::newRow("split above the new payable")
            << "split 200 100" << 100.0 << "101.2" << 0.0 << 101.2 << 0.0 << "Cash"
            << "The customer's due changed from 500.00 to 100.00 on another "
               "computer. Paid is lowered to the payable, 101.20; Due is "
               "now 0.00.";
        // Against 101.2, a 200 and 100 split loses its 198.8 excess from the second method first:
        // that method drops to 0, cash to 101.2, and the label becomes Cash. Against 251.2, the
        // 48.8 excess comes from the second method alone, which keeps 51.2.
        QTest::newRow("split, the last method partly")
            << "split 200 100" << 250.0 << "251.2" << 0.0 << 200.0 << 51.2 << "Multiple"
            << "The customer's due changed from 500.00 to 250.00 on "
               "another computer. Paid is lowered to the payable, "
               "251.20; Due is now 0.00.";
    }
    void dueReadAgainKeepsWhatTheCashierTyped()
    {
        QFETCH(QString, entry);
        QFETCH(double, dueNow);
        QFETCH(QString, paidText);
        QFETCH(double, due);
        QFETCH(double, cash);
        QFETCH(double, bkash);
        QFETCH(QString, label);
        QFETCH(QString, notice);
        // Both method keys are registered before any split refers to them.
        m_memo->setPaymentMethods({ { { "method_key", "cash" }, { "method_name", "Cash" } },
                                    { { "method_key", "bkash" }, { "method_name", "bKash" } } });
        m_memo->setLines({ row("h1", "Napa", 1, 1.2, 1) });
        m_memo->setDraftFieldsLoaded();
        m_memo->setCustomerMobile("01720300108");
        m_memo->applyCustomer(QString("Karim"), 500);
        QCOMPARE(m_memo->payable(), 501.2);
        // The entry column is read as words: one typed amount, two split amounts whose sum becomes
        // the Paid, or nothing, which leaves Paid auto-filled.
        const QStringList words = entry.split(' ');
        if (words.first() == "typed")
            m_memo->editPaid(words.at(1));
        else if (words.first() == "split")
            m_memo->setPaymentSplit({ { "cash", words.at(1).toDouble() }, { "bkash", words.at(2).toDouble() } },
                                    words.at(1).toDouble() + words.at(2).toDouble());

        // The same checks run on this memo and on the restarted one. They include a check that the
        // save snapshot books the shown Paid and the new previous due.
        const auto check = [&](const OpenMemo& memo) {
            QCOMPARE(memo.previousDue(), dueNow);
            QCOMPARE(memo.paidText(), paidText);
            QCOMPARE(memo.due(), due);
            QCOMPARE(PaymentSplitService::amountOf(memo.paymentSplit(), "cash").value_or(-1), cash);
            QCOMPARE(PaymentSplitService::amountOf(memo.paymentSplit(), "bkash").value_or(-1), bkash);
            QCOMPARE(memo.methodLabel(), label);
            // The save books what the panel shows.
            const MemoSaveSnapshot s = memo.snapshot({});
            QCOMPARE(s.paidAmount, Amounts::parseOr(paidText, -1));
            QCOMPARE(s.previousDue, dueNow);
        };
        // The kept customer is read again with the due moved. moved() and the notice text report
        // the change.
        const OpenMemo::DueReadAgain read = m_memo->applyKeptCustomer(QString("Karim"), dueNow, true);
        QVERIFY(read.moved());
        QCOMPARE(read.text(), notice);
        check(*m_memo);
        // Kept as shown.
        QCOMPARE(m_counter->preferences().stringOr("memo_draft_paid"), paidText);
        QCOMPARE(m_counter->preferences().doubleOr("memo_draft_previous_due"), dueNow);

        // A restart with the due moved once more keeps a typed Paid as it stands, and a filled-in one follows.
        const MemoDraftFields::Values kept = MemoDraftFields::load(m_counter->preferences());
        // The restart gets the same payment methods and the same line, so only the kept fields
        // decide its state.
        OpenMemo restarted(nullptr, m_counter->preferences());
        restarted.setPaymentMethods(m_memo->paymentMethods());
        restarted.setLines({ row("h1", "Napa", 1, 1.2, 1) });
        restarted.applyDraftFields(kept);
        check(restarted);
        // The due moves by another 1000. A typed or split Paid is kept, so the due grows by 1000.
        // An auto-filled Paid follows the payable to dueNow + 1001.2, leaving nothing due.
        const OpenMemo::DueReadAgain again = restarted.applyKeptCustomer(QString("Karim"), dueNow + 1000, true);
        QCOMPARE(again.paidKept, entry != "none");
        QCOMPARE(restarted.paidText(), entry == "none" ? Amounts::inputEcho(dueNow + 1001.2) : paidText);
        QCOMPARE(restarted.due(), entry == "none" ? 0.0 : due + 1000);
    }

    void aChangeTheCashierMakesStillMovesATypedPaid()
    {
        // Only a due read again leaves a typed Paid alone: a line, a discount or another customer moves it.
        m_memo->setLines({ row("h1", "Napa", 1, 1.2, 1) });
        m_memo->setCustomerMobile("01720300108");
        m_memo->applyCustomer(QString("Karim"), 500);
        m_memo->editPaid("100");
        QVERIFY(m_memo->isPaidTyped());
        // Another customer with a due of 40 makes the payable 41.2, and the typed 100 gives way to
        // it.
        m_memo->applyCustomer(QString("Other"), 40);
        QCOMPARE(m_memo->paidText(), QString("41.2"));
        QVERIFY(!m_memo->isPaidTyped());
        m_memo->editPaid("10");
        // A discount of 0.2 brings the payable to 41.0, and the typed 10 follows it too.
        QVERIFY(m_memo->editDiscount("0.2"));
        QCOMPARE(m_memo->paidText(), QString("41.0"));
        QVERIFY(!m_memo->isPaidTyped());
    }

    void memoNumberAndReservation()
    {
        m_memo->setUserName("owner");
        // Until a counter is known the number text is empty.
        QCOMPARE(m_memo->memoNumberText(), QString());
        m_memo->setCounter(6);
        // The counter is the last number used, and the memo shows the next one: 6 shows 00007.
        // After the release below, 20 shows 00021.
        QCOMPARE(m_memo->memoNumberText(), QString("OWNER-00007"));
        m_memo->setReserved(9);
        QVERIFY(m_memo->isReserved());
        QCOMPARE(m_memo->memoNumberText(), QString("OWNER-00009"));
        // Another till's number does not move a reserved one.
        m_memo->setCounter(20);
        QCOMPARE(m_memo->memoNumberText(), QString("OWNER-00009"));
        m_memo->releaseReservation();
        QVERIFY(!m_memo->isReserved());
        QCOMPARE(m_memo->memoNumberText(), QString("OWNER-00021"));
        // A lock with no number does not count as a reservation.
        m_memo->setReservation(true, std::nullopt);
        QVERIFY(!m_memo->isReserved());
    }

    void numberIsReservedOnce()
    {
        m_memo->setUserName("owner");
        // No backend: it gives no number and the memo stays without one.
        QVERIFY(!QCoro::waitFor(m_memo->reserveNumber()));
        QVERIFY(!m_memo->isReserved());
        // A reserved memo keeps its number without asking again.
        m_memo->setReserved(12);
        QVERIFY(QCoro::waitFor(m_memo->reserveNumber()));
        QCOMPARE(m_memo->memoNumberText(), QString("OWNER-00012"));
        // The kept reservation comes back for the same account and user.
        m_memo->saveReservation();
        OpenMemo again(nullptr, m_counter->preferences());
        again.setUserName("owner");
        again.loadReservation();
        QVERIFY(again.isReserved());
        QCOMPARE(again.reservedNumber(), std::optional<qint64>(12));
    }

    void snapshotClearAndRestore()
    {
        m_memo->setUserName("owner");
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7), row("h2", "Ace XR", 1, 5, 3) });
        m_memo->setCustomerMobile("01711000000");
        // The sub total is 20 + 5 = 25. With a discount of 5 and a previous due of 10, the payable
        // is 30. Of that, the typed 12 is the Paid, and the split holds all 12 as cash.
        m_memo->applyCustomer(QString("Rahim"), 10);
        QVERIFY(m_memo->editDiscount("5"));
        m_memo->editPaid("12");
        m_memo->setReserved(41);
        const QDateTime when(QDate(2026, 3, 1), QTime(10, 30));
        m_memo->setMemoDateTime(when);

        // The snapshot carries everything the save needs, including the reservation as locked
        // number 41.
        const MemoSaveSnapshot s = m_memo->snapshot({});
        QCOMPARE(s.lines.size(), 2);
        QCOMPARE(s.subTotal, 25.0);
        QCOMPARE(s.discountText, QString("5"));
        QCOMPARE(s.paidText, QString("12"));
        QCOMPARE(s.previousDue, 10.0);
        QCOMPARE(s.paymentSplit, (PaymentSplit { { "cash", 12.0 } }));
        QVERIFY(s.isLocked);
        QCOMPARE(s.lockedNo, std::optional<qint64>(41));
        // checkoutMemo formats the memo id from the reserved number.
        const CheckoutMemo memo = m_memo->checkoutMemo(s);
        QCOMPARE(memo.memoIdText, QString("OWNER-00041"));
        QCOMPARE(memo.panelReservedNo, std::optional<qint64>(41));

        // clearForSave empties the panel's lines, discount, Paid and customer. restore later puts
        // the snapshot back.
        m_memo->clearForSave();
        QVERIFY(!m_memo->hasLines());
        QCOMPARE(m_memo->paidText(), QString("0"));
        QCOMPARE(m_memo->discountText(), QString("0"));
        QCOMPARE(m_memo->customerMobile(), QString());
        QCOMPARE(m_memo->previousDue(), 0.0);
        // The split and the number stay until the save has used them.
        QCOMPARE(m_memo->paymentSplit(), (PaymentSplit { { "cash", 12.0 } }));
        QVERIFY(m_memo->isReserved());

        m_memo->restore(s);
        QCOMPARE(m_memo->lines().size(), 2);
        QCOMPARE(m_memo->subTotal(), 25.0);
        QCOMPARE(m_memo->discountAmount(), 5.0);
        QCOMPARE(m_memo->previousDue(), 10.0);
        // Paid comes back as typed: the payable did not change, so it does not follow it.
        QCOMPARE(m_memo->paidText(), QString("12"));
        QCOMPARE(m_memo->paidAmount(), 12.0);
        QCOMPARE(m_memo->customerMobile(), QString("01711000000"));
        QCOMPARE(m_memo->memoDateTime(), when);
        QCOMPARE(m_memo->memoNumberText(), QString("OWNER-00041"));

        // Only clearAfterSave drops the split; with no split left, the label falls back to Cash.
        m_memo->clearAfterSave();
        QVERIFY(m_memo->paymentSplit().isEmpty());
        QCOMPARE(m_memo->methodLabel(), QString("Cash"));
    }

    void receiptShowsTheMemo()
    {
        m_memo->setUserName("owner");
        // A counter of 0 makes this memo's number 00001.
        m_memo->setCounter(0);
        m_memo->setLines({ row("h1", "Napa", 2, 10, 7) });
        // No condition is given, so the receipt uses the default condition.
        m_memo->setShopTexts(QString("Shop"), std::nullopt);
        QVERIFY(m_memo->editDiscount("2"));
        const ReceiptContent c = m_memo->receiptContent();
        QCOMPARE(c.shopInfo, QString("Shop"));
        QCOMPARE(c.conditionText, OpenMemo::kDefaultCondition);
        QCOMPARE(c.memoId, QString("OWNER-00001"));
        QCOMPARE(c.lines.size(), 1);
        QCOMPARE(c.totalPrice, 20.0);
        QCOMPARE(c.discount, 2.0);
        // Paid is the auto-filled payable: 2 x 10 - 2 = 18.
        QCOMPARE(c.paid, 18.0);
    }

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<CounterTestServices> m_counter;
    // Rebuilt by init for each case. The memo uses the services' preferences, so cleanup destroys
    // it before them.
    std::unique_ptr<OpenMemo> m_memo;
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstOpenMemo)
#include "tst_open_memo.moc"
