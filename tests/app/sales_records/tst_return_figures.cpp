// The money rules of a sales return: every figure, the returned lines, the corrected memo totals and the due
// record text.

#include "sales_records/memo_archive_rules.h"
#include "sales_records/return_figures.h"

#include <QtTest>

namespace {

using Entry = ReturnFigures::Entry;

/// One line of qty 2 whose whole price is `csp` (buy 150 and MRP csp + 20 for the two), the memo's due `due`.
Entry oneLine(double due, double csp, const QString& returnQty)
{
    Entry e;
    e.memo = ReturnFigures::Memo::of(SavedMemo::fromRecord({ { "memo_id", " M-00001 " },
                                                             { "total_price", 500 },
                                                             { "discount", 20 },
                                                             { "payable", 480 },
                                                             { "paid", 480 },
                                                             { "current_due", due },
                                                             { "customer_mobile", "" },
                                                             { "mobile", "01711" },
                                                             { "customer_name", "Rahim" } }));
    e.lines << SavedMemoItem::fromRecord({ { "item_id", "napa" },
                                           { "history_id", "h1" },
                                           { "name", "Napa" },
                                           { "company", " Beximco " },
                                           { "sell_date", "2025-03-04" },
                                           { "qty", 2 },
                                           { "up", (csp + 20) / 2 },
                                           { "tp", csp + 20 },
                                           { "bby", 150 },
                                           { "bmp", csp + 20 },
                                           { "csp", csp } })
                   .withFinalIds(false)
                   .derived();
    e.quantities << returnQty;
    return e;
}

/// The refund as the summary leaves it: reset to F, then typed (a negative `typed` keeps F).
void settle(Entry& e, double typed)
{
    // The first compute yields F for the refund as it stands. Only the refundable is kept from it,
    // so the value typed before does not matter.
    const ReturnFigures::Figures first = ReturnFigures::compute(e);
    e.lastRefundable = first.refundable;
    e.refunded = typed < 0 ? first.refundable : typed;
    // Two decimals suit whole-cent figures. The partly-returned test rewrites this text at three
    // decimals, because 0.666 would otherwise read as 0.67.
    e.refundedText = QString::number(e.refunded, 'f', 2);
}

} // namespace

// Each private slot is one QtTest case. A slot ending in _data feeds rows to the slot of the same
// name, read with QFETCH and checked against columns with QTEST.
class TstReturnFigures : public QObject
{
    Q_OBJECT
private slots:
    void figures_data()
    {
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("csp");
        QTest::addColumn<double>("refund"); // below 0: left at the refundable
        QTest::addColumn<double>("R");
        QTest::addColumn<double>("F");
        QTest::addColumn<double>("ND");
        QTest::addColumn<double>("DC");
        QTest::addColumn<double>("FR");
        QTest::addColumn<double>("fcsp");
        // Half of a 200 line comes back, so R is 100. With no due, F equals R and the refund left
        // at F keeps the final return price at R.
        QTest::newRow("due 0, refund left at F")
            << 0.0 << 200.0 << -1.0 << 100.0 << 100.0 << 0.0 << 0.0 << 100.0 << 100.0;
        // A refund of 80 is below F 100, so the one returned line is lowered to 80 and FR follows
        // it.
        QTest::newRow("refund 80") << 0.0 << 200.0 << 80.0 << 100.0 << 100.0 << 0.0 << 0.0 << 80.0 << 80.0;
        // R 200 against a due of 500: F is R less the due, floored at 0, so 0. All 200 collects
        // due, leaving 300.
        QTest::newRow("due 500, nothing refunded")
            << 500.0 << 400.0 << 0.0 << 200.0 << 0.0 << 300.0 << 200.0 << 200.0 << 200.0;
        // A refund of 50 with F 0 collects only R − refunded = 150, so the new due is 500 − 150 =
        // 350. FR stays 200 because the refund is not below F.
        QTest::newRow("due 500, refund 50")
            << 500.0 << 400.0 << 50.0 << 200.0 << 0.0 << 350.0 << 150.0 << 200.0 << 200.0;
        // F = 300 − 100 = 200. Refunding exactly F collects the whole due of 100, leaving 0.
        QTest::newRow("due 100, R 300, refund 200")
            << 100.0 << 600.0 << 200.0 << 300.0 << 200.0 << 0.0 << 100.0 << 300.0 << 300.0;
        // Refunding 250, above F, leaves only 300 − 250 = 50 to collect, so 50 of the due remains.
        QTest::newRow("due 100, R 300, refund 250")
            << 100.0 << 600.0 << 250.0 << 300.0 << 200.0 << 50.0 << 50.0 << 300.0 << 300.0;
        // R equals the due, so F is 0. After the 40 refunded, 60 is collected and 40 stays due.
        QTest::newRow("R equal to the due, refund 40")
            << 100.0 << 200.0 << 40.0 << 100.0 << 0.0 << 40.0 << 60.0 << 100.0 << 100.0;
    }

    void figures()
    {
        QFETCH(double, due);
        QFETCH(double, csp);
        QFETCH(double, refund);
        // The padding around the typed quantity checks that it is read after trimming.
        Entry e = oneLine(due, csp, " 1 ");
        settle(e, refund);
        const ReturnFigures::Figures f = ReturnFigures::compute(e);
        QTEST(f.returnPrice, "R");
        QTEST(f.refundable, "F");
        QTEST(f.newDue, "ND");
        QTEST(f.dueCollect, "DC");
        QTEST(f.finalReturnPrice, "FR");
        QCOMPARE(f.currentDue, due);
        QCOMPARE(f.returnedCount, 1);
        QCOMPARE(f.returnedLines.size(), 1);
        // The returned line's JSON carries per-unit figures multiplied by the returned quantity
        // and the line's final ids.
        const QJsonObject line = f.returnedLines.first().toObject();
        QCOMPARE(line.value("final_item_id").toString(), QString("napa"));
        QCOMPARE(line.value("final_history_id").toString(), QString("h1"));
        QCOMPARE(line.value("name").toString(), QString("Napa"));
        QCOMPARE(line.value("item_date").toString(), QString("2025-03-04"));
        // The stored company " Beximco " comes back trimmed.
        QCOMPARE(line.value("company").toString(), QString("Beximco"));
        QCOMPARE(line.value("nqty").toDouble(), 1.0);
        // The buy price 150 is for 2 units, so one returned unit carries 75.
        QCOMPARE(line.value("nbby").toDouble(), 75.0);
        QCOMPARE(line.value("nbmp").toDouble(), (csp + 20) / 2);
        // tp exceeds csp by 20 over 2 units, so one returned unit carries 10 of discount.
        QCOMPARE(line.value("ndisc").toDouble(), 10.0);
        QTEST(line.value("fcsp").toDouble(), "fcsp");

        // A fixed time keeps the expected p_date_time text stable.
        const QJsonObject a = ReturnFigures::transactionArgs(e, f, "owner", QDateTime({ 2025, 3, 6 }, { 9, 5 }));
        QCOMPARE(a.value("p_memo_id").toString(), QString("M-00001"));
        QCOMPARE(a.value("p_tnbby").toDouble(), 75.0);
        QCOMPARE(a.value("p_tnbmp").toDouble(), (csp + 20) / 2);
        QCOMPARE(a.value("p_rf").toDouble(), f.refundable);
        QCOMPARE(a.value("p_rd").toDouble(), f.refunded);
        // Row one, for example, gives 500 − 100 − 10 = 390. The memo's price drops by the final
        // return price and by the returned discount.
        QCOMPARE(a.value("p_uprice").toDouble(), 500 - f.finalReturnPrice - 10);
        // The memo's discount of 20 drops by the 10 that went back with the unit.
        QCOMPARE(a.value("p_udisc").toDouble(), 10.0);
        // Payable and paid both fall by FR, for example 480 − 100 = 380 in row one.
        QCOMPARE(a.value("p_upay").toDouble(), 480 - f.finalReturnPrice);
        QCOMPARE(a.value("p_upaid").toDouble(), 480 - f.finalReturnPrice);
        // In the "refund 50" row this is 500 − 150 = 350, the same as the new due.
        QCOMPARE(a.value("p_udue").toDouble(), due - f.dueCollect);
        QCOMPARE(a.value("p_final_return_price").toDouble(), f.finalReturnPrice);
        QCOMPARE(a.value("p_ndisc").toDouble(), 10.0);
        QCOMPARE(a.value("p_due").toDouble(), due);
        QCOMPARE(a.value("p_due_collect").toDouble(), f.dueCollect);
        QCOMPARE(a.value("p_new_due").toDouble(), f.newDue);
        QCOMPARE(a.value("p_username").toString(), QString("owner"));
        // The memo date is the line's sell_date, not the time passed in.
        QCOMPARE(a.value("p_memo_date").toString(), QString("2025-03-04"));
        // An empty customer_mobile falls back to mobile.
        QCOMPARE(a.value("p_mobile").toString(), QString("01711"));
        QCOMPARE(a.value("p_name").toString(), QString("Rahim"));
        // The time is written as ISO text with milliseconds.
        QCOMPARE(a.value("p_date_time").toString(), QString("2025-03-06T09:05:00.000"));
    }

    void aSecondReturnWorksFromTheDueTheFirstLeft()
    {
        // A memo with a due of 50. The first return (R 100) collects it and refunds 50.
        Entry first = oneLine(50, 200, "1");
        // R 100 against a due of 50 gives F 50. Leaving the refund at F collects the full 50, so
        // nothing stays due.
        settle(first, -1);
        const ReturnFigures::Figures f1 = ReturnFigures::compute(first);
        QCOMPARE(f1.refundable, 50.0);
        QCOMPARE(f1.dueCollect, 50.0);
        const QJsonObject a1 = ReturnFigures::transactionArgs(first, f1, "owner", QDateTime({ 2025, 3, 6 }, { 9, 5 }));
        QCOMPARE(a1.value("p_udue").toDouble(), 0.0);

        // The saved memo still says 50; the first return's row says what is left. The second return (R 10)
        // refunds all of it and collects nothing.
        const QJsonArray rows { QJsonObject { { "id", 7 }, { "due", a1.value("p_udue") } },
                                QJsonObject { { "id", 3 }, { "due", 50 } } };
        // The same memo, still saying due 50, now with R 10 from a line priced 20 for two.
        Entry second = oneLine(50, 20, "1");
        // The expected 0 is the due of the row with id 7, not the 50 of row id 3.
        second.dueLeft = ReturnFigures::dueLeftByReturns(rows);
        QCOMPARE(second.dueLeft, std::optional<double>(0));
        settle(second, -1);
        const ReturnFigures::Figures f2 = ReturnFigures::compute(second);
        // The due in force comes from dueLeft, not from the memo's 50. So F is the whole R of 10
        // and nothing is collected.
        QCOMPARE(f2.currentDue, 0.0);
        QCOMPARE(f2.refundable, 10.0);
        QCOMPARE(f2.refunded, 10.0);
        QCOMPARE(f2.dueCollect, 0.0);
        QCOMPARE(f2.newDue, 0.0);
        const QJsonObject a2 = ReturnFigures::transactionArgs(second, f2, "owner", QDateTime({ 2025, 3, 6 }, { 9, 5 }));
        QCOMPARE(a2.value("p_due").toDouble(), 0.0);
        QCOMPARE(a2.value("p_udue").toDouble(), 0.0);
        // The due record's previous due also starts from what the first return left, 0.
        QCOMPARE(ReturnFigures::dueRecordArgs(second, f2, "owner", QDateTime({ 2025, 3, 6 }, { 9, 5 }))
                     .value("p_previous_due")
                     .toDouble(),
                 0.0);

        // No earlier return: the memo's due; a due left below 0 counts as none.
        QCOMPARE(ReturnFigures::dueLeftByReturns({}), std::nullopt);
        // With no due left by returns, due() falls back to the memo's current_due of 50.
        second.dueLeft.reset();
        QCOMPARE(ReturnFigures::due(second), 50.0);
        // A negative due left clamps to 0 instead of raising the refundable.
        second.dueLeft = -5;
        QCOMPARE(ReturnFigures::due(second), 0.0);
    }

    void aRefundBelowFLowersEveryReturnedLineEqually()
    {
        // The first line returns 1 of 2 units at 200 for two, giving 100.
        Entry e = oneLine(0, 200, "1");
        e.lines << e.lines.first();
        // The copy gets its own history id and a price of 100 for two. It returns both units, also
        // giving 100, so R is 200.
        e.lines[1].finalHistoryId = "h2";
        e.lines[1].csp = MemoFigure::of(100);
        // A line sold as qty 0 takes no part: it is neither returned nor counted.
        e.lines << e.lines.first();
        // Its typed quantity of "1" is ignored because nothing was sold on it.
        e.lines[2].qty = MemoFigure::of(0);
        e.quantities = { "1", "2", "1" };
        // The refund is reset to F 200 with 0 typed, so lastRefundable is 200. The refund set
        // afterwards keeps that match.
        settle(e, 0);
        ReturnFigures::Figures f = ReturnFigures::compute(e);
        QCOMPARE(f.returnPrice, 200.0);
        QCOMPARE(f.returnedCount, 2);
        // 170 is 30 below F 200. The 30 is shared equally by the two returned lines, 15 each, so
        // each falls from 100 to 85.
        e.refunded = 170;
        e.refundedText = "170";
        f = ReturnFigures::compute(e);
        QCOMPARE(f.returnedLines.size(), 2);
        QCOMPARE(f.returnedLines.at(0).toObject().value("fcsp").toDouble(), 85.0);
        QCOMPARE(f.returnedLines.at(1).toObject().value("fcsp").toDouble(), 85.0);
        // The lowered prices add up to the final return price.
        QCOMPARE(f.finalReturnPrice, 170.0);

        // While the refund was not reset to this F (the quantities changed since), no line is lowered.
        e.lastRefundable = 50;
        // F is still 200, but lastRefundable is now 50. The lines keep their full 100 even though
        // the refund stays at 170.
        f = ReturnFigures::compute(e);
        QCOMPARE(f.returnedLines.at(0).toObject().value("fcsp").toDouble(), 100.0);
    }

    void quantitiesAreReadAndCappedBySoldQty_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("quantity");
        // Decimal quantities are accepted as typed.
        QTest::newRow("1.5") << "1.5" << 1.5;
        QTest::newRow("a point alone") << "." << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        // A second point makes the text not a number, so it counts 0 rather than 1.2.
        QTest::newRow("not a number") << "1.2." << 0.0;
        // The line sold 2, so a typed 5 is cut to 2.
        QTest::newRow("above the sold qty") << "5" << 2.0;
    }

    void quantitiesAreReadAndCappedBySoldQty()
    {
        QFETCH(QString, typed);
        const Entry e = oneLine(0, 200, typed);
        // The index picks the line whose typed text is read, here the only one.
        QTEST(ReturnFigures::returnQuantity(e, 0), "quantity");
    }

    // A line of 3 charged 2.00, one unit of it returned before: what is left caps the quantity (read with the three
    // decimals stock keeps), and the return price is the server's, the line's price of all that came back rounded
    // once less that of the earlier return, so the refund the page offers is one the server books.
    void aLinePartlyReturnedComesBackAsTheServerPricesIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("R");
        // The line price is 2 over 3 units. Two units back in all price at 1.333 and the earlier
        // one at 0.667, so 1.333 − 0.667 = 0.666.
        QTest::newRow("one more unit") << "1" << 1.0 << 0.666;
        // All 3 units back price at 2.000; less the earlier 0.667 gives 1.333.
        QTest::newRow("the rest") << "2" << 2.0 << 1.333;
        // Only 2 units are left after the earlier return, so 5 gives the same as the rest.
        QTest::newRow("more than is left") << "5" << 2.0 << 1.333;
        // The quantity is read at three decimals as 0.333. The 1.333 units back in all price at
        // 0.889; less 0.667 gives 0.222.
        QTest::newRow("four decimals") << "0.3334" << 0.333 << 0.222;
    }
    void aLinePartlyReturnedComesBackAsTheServerPricesIt()
    {
        QFETCH(QString, typed);
        Entry e = oneLine(0, 2, typed);
        e.lines[0].qty = MemoFigure::of(3);
        // returnedBefore lines up with lines by index and holds units already returned.
        e.returnedBefore = { 1 };
        QCOMPARE(ReturnFigures::left(e, 0), 2.0);
        QTEST(ReturnFigures::returnQuantity(e, 0), "quantity");
        settle(e, -1);
        e.refundedText = QString::number(e.refunded, 'f', 3); // the whole refundable, so no line is lowered
        const ReturnFigures::Figures f = ReturnFigures::compute(e);
        QTEST(f.returnPrice, "R");
        // With no due, the refund left at F equals R exactly.
        QTEST(f.refunded, "R");
        QTEST(f.returnedLines.first().toObject().value("fcsp").toDouble(), "R");
    }

    void refusalsBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("memoId");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("refund");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank memo id") << " "
                                       << "1"
                                       << "2025-03-04" << -1.0 << "Memo ID not found.";
        // A typed 0 on the only line means nothing is returned.
        QTest::newRow("no return qty") << "M-1"
                                       << "0"
                                       << "2025-03-04" << -1.0 << "Please enter Return Qty for at least one item.";
        // A blank sell_date leaves no memo date to send.
        QTest::newRow("no date") << "M-1"
                                 << "1"
                                 << " " << -1.0 << "Memo date not found from item sell_date.";
        // R is 100 here, so a refund one cent above it is refused.
        QTest::newRow("refund above R") << "M-1"
                                        << "1"
                                        << "2025-03-04" << 100.01 << "Refunded amount cannot exceed the return price.";
    }

    void refusalsBeforeAnythingIsSent()
    {
        QFETCH(QString, memoId);
        QFETCH(QString, qty);
        QFETCH(QString, date);
        QFETCH(double, refund);
        QFETCH(QString, error);
        Entry e = oneLine(0, 200, qty);
        // Only the memo id is replaced. Reading it through Memo::of trims it, so " " becomes
        // empty.
        e.memo.memoId = ReturnFigures::Memo::of(SavedMemo::fromRecord({ { "memo_id", memoId } })).memoId;
        e.lines[0].sellDate = date;
        settle(e, refund);
        // compute does not refuse; the refusal comes from transactionArgs, before any arguments
        // are returned.
        const ReturnFigures::Figures f = ReturnFigures::compute(e);
        try {
            ReturnFigures::transactionArgs(e, f, "owner", QDateTime::currentDateTime());
            QFAIL("not refused");
        } catch (const ReturnFigures::Refusal& r) {
            // Refusal::what() holds the UTF-8 message shown to the user.
            QCOMPARE(QString::fromUtf8(r.what()), error);
        }
    }

    void memoIsReadOnceWithItsFiguresAsDecimals()
    {
        // A downloaded memo may hold its figures as texts; one that does not read counts 0, never a stale figure.
        const ReturnFigures::Memo m = ReturnFigures::Memo::of(SavedMemo::fromRecord({ { "memo_id", " M-9 " },
                                                                                      { "total_price", " 500.5 " },
                                                                                      { "paid", "n/a" },
                                                                                      { "payable", 480.25 },
                                                                                      { "current_due", QVariant() },
                                                                                      { "customer_mobile", " 01811 " },
                                                                                      { "mobile", "01711" },
                                                                                      { "name", " Karim " } }));
        // The memo id is trimmed.
        QCOMPARE(m.memoId, QString("M-9"));
        // A text figure is trimmed and read as a decimal.
        QCOMPARE(m.totalPrice, 500.5);
        // Text that is not a number counts 0.
        QCOMPARE(m.paid, 0.0);
        QCOMPARE(m.payable, 480.25);
        // A null value counts 0.
        QCOMPARE(m.currentDue, 0.0);
        // A missing discount counts 0.
        QCOMPARE(m.discount, 0.0);
        // A non-empty customer_mobile is trimmed and preferred over mobile.
        QCOMPARE(m.customerMobile, QString("01811"));
        // Without customer_name, the name is read from "name" and trimmed.
        QCOMPARE(m.customerName, QString("Karim"));
    }

    void dueRecordText()
    {
        // Both units of a line priced 140 come back against a due of 200. So R is 140, F 0, all
        // 140 is collected and 60 stays due.
        Entry e = oneLine(200, 140, "2");
        e.memo.memoId = "M-00007";
        // The record name is taken from item_name, which the text shows ahead of name.
        e.lines[0] = SavedMemoItem::fromRecord({ { "item_name", "Paracetamol 500" },
                                                 { "name", "Napa" },
                                                 { "qty", 2 },
                                                 { "bby", 150 },
                                                 { "bmp", 160 },
                                                 { "csp", 140 },
                                                 { "sell_date", "2025-03-04" } })
                         .withFinalIds(false)
                         .derived();
        settle(e, 0);
        const ReturnFigures::Figures f = ReturnFigures::compute(e);
        // Quantities and money in the text are written with two decimals.
        QCOMPARE(ReturnFigures::dueRecordText(e, f),
                 QString("Sell Return - Due Collect\n"
                         "Memo ID: M-00007\n"
                         "\n"
                         "Returned Items:\n"
                         "Paracetamol 500 | Qty: 2.00\n"
                         "\n"
                         "Return Price: 140.00\n"
                         "Refundable: 0.00\n"
                         "Refunded: 0.00\n"
                         "New Due: 60.00\n"
                         "Due Collect: 140.00\n"));
        const QJsonObject a = ReturnFigures::dueRecordArgs(e, f, "owner", QDateTime({ 2025, 3, 6 }, { 21, 7 }));
        // The previous due is the memo's due before the return, and the current due is the new
        // due.
        QCOMPARE(a.value("p_previous_due").toDouble(), 200.0);
        QCOMPARE(a.value("p_current_due").toDouble(), 60.0);
        // 21:07 is written in 12-hour form as 09:07 PM after a date and slash.
        QCOMPARE(a.value("p_record_date_time").toString(), QString("2025-03-06 / 09:07 PM"));
        QCOMPARE(a.value("p_perform_by").toString(), QString("owner"));

        // A line without any name reads "Item: Unknown".
        e.lines[0].recordName.clear();
        // With recordName cleared, the text falls back to the Unknown label.
        QVERIFY(ReturnFigures::dueRecordText(e, f).contains("\nItem: Unknown | Qty: 2.00\n"));
    }

    void finalIds_data()
    {
        QTest::addColumn<bool>("fromServer");
        QTest::addColumn<QVariantMap>("line");
        QTest::addColumn<QString>("finalItem");
        QTest::addColumn<QString>("finalHistory");
        const QVariantMap counter { { "item_id", " napa " }, { "history_id", "h1" } };
        // A counter line keeps its ids as they are, with item_id trimmed.
        QTest::newRow("counter line") << false << counter << "napa"
                                      << "h1";
        // A line from the server has item_id and history_id swapped, so the final ids swap them
        // back.
        QTest::newRow("server line swapped")
            << true << QVariantMap { { "item_id", "h1" }, { "history_id", "napa" } } << "napa"
            << "h1";
        QVariantMap stored = counter;
        stored.insert("final_item_id", "kept");
        stored.insert("final_history_id", "kept-h");
        // Final ids already stored are kept over both the counter ids and any swap.
        QTest::newRow("stored final ids stay") << false << stored << "kept"
                                               << "kept-h";
    }

    void finalIds()
    {
        QFETCH(bool, fromServer);
        QFETCH(QVariantMap, line);
        const SavedMemoItem out = SavedMemoItem::fromRecord(line).withFinalIds(fromServer);
        QTEST(out.finalItemId, "finalItem");
        QTEST(out.finalHistoryId, "finalHistory");
    }

    // The customer paid part of the memo's due elsewhere: the return settles only what the customer still owes.
    void theDueSettledIsNeverAboveWhatTheCustomerOwes_data()
    {
        QTest::addColumn<double>("customerDue");
        QTest::addColumn<double>("settled");
        QTest::addColumn<double>("refundable");
        // The customer owes more than the memo's 50, so only the memo's 50 is settled.
        QTest::newRow("owes the whole due") << 500.0 << 50.0 << 50.0;
        // Only 20 is owed, so the return settles 20 and the rest of R 100 becomes refundable: 80.
        QTest::newRow("paid 30 of it elsewhere") << 20.0 << 20.0 << 80.0;
        // Nothing is owed, so the whole R 100 is refundable.
        QTest::newRow("paid it all elsewhere") << 0.0 << 0.0 << 100.0;
    }
    void theDueSettledIsNeverAboveWhatTheCustomerOwes()
    {
        QFETCH(double, customerDue);
        Entry e = oneLine(50, 200, "1"); // R 100
        // customerDue caps the due the return may settle.
        e.customerDue = customerDue;
        settle(e, -1);
        const ReturnFigures::Figures f = ReturnFigures::compute(e);
        QTEST(f.currentDue, "settled");
        QTEST(f.refundable, "refundable");
        QTEST(f.dueCollect, "settled");
        QTEST(ReturnFigures::transactionArgs(e, f, "owner", QDateTime({ 2025, 3, 6 }, { 9, 5 }))
                  .value("p_due")
                  .toDouble(),
              "settled");
    }

    // Sold 2 of each line, paid 150 of 200 (due 50); a return of 1 of the first line settled the due. The reprint
    // shows the memo as it stands: the first line with 1 left, the second whole, nothing owed.
    void theMemoAfterItsReturnsIsWhatItsReprintShows()
    {
        // Memo figures: 200 total, 150 paid, 50 due.
        SavedMemo memo = SavedMemo::fromRecord({ { "memo_id", "M-00002" },
                                                 { "total_price", 200 },
                                                 { "payable", 200 },
                                                 { "paid", 150 },
                                                 { "current_due", 50 } });
        // Two identical lines that differ only in history id, each 2 units at tp 100.
        for (const char* history : { "h1", "h2" })
            memo.items << SavedMemoItem::fromRecord({ { "item_id", "napa" },
                                                      { "history_id", history },
                                                      { "name", "Napa" },
                                                      { "qty", 2 },
                                                      { "up", 50 },
                                                      { "tp", 100 },
                                                      { "bby", 80 },
                                                      { "bmp", 100 },
                                                      { "csp", 100 } })
                              .withFinalIds(false)
                              .derived();
        // Without return rows, the memo comes back with its items unchanged.
        QVERIFY(ReturnFigures::memoAfterReturns(memo, {}).items == memo.items);
        QCOMPARE(ReturnFigures::memoAfterReturns(memo, {}).currentDue.value(), 50.0);

        // A return row names the line it came from by a history_id that starts with that line's
        // id. aqn 1 takes one unit off it.
        const QJsonArray rows { QJsonObject { { "id", 11 },
                                              { "history_id", "h1/r1" },
                                              { "aqn", 1 },
                                              { "due", 0 },
                                              { "sub_total", 150 },
                                              { "disc", 0 },
                                              { "payable", 150 },
                                              { "paid", 150 } } };
        const SavedMemo after = ReturnFigures::memoAfterReturns(memo, rows);
        QCOMPARE(after.items.size(), 2);
        QCOMPARE(after.items.at(0).qty.value(), 1.0);
        // tp and csp of 100 for 2 units shrink to 50 for the 1 left.
        QCOMPARE(after.items.at(0).tp.value(), 50.0);
        QCOMPARE(after.items.at(0).csp.value(), 50.0);
        QCOMPARE(after.items.at(1).qty.value(), 2.0);
        // The memo totals are taken from the return row's sub_total, payable, paid and due.
        QCOMPARE(after.totalPrice.value(), 150.0);
        QCOMPARE(after.payable.value(), 150.0);
        QCOMPARE(after.currentDue.value(), 0.0);
        QCOMPARE(after.paid.value(), 150.0);
        // The due's held text must read as zero, not just its value.
        QVERIFY(MemoArchiveRules::isZeroText(after.currentDue.heldText()));

        // A second return takes the rest of the first line: it leaves the memo; a due left above what the memo
        // still asks (paid elsewhere) shows as no more than the payable.
        const QJsonArray both { rows.first(),
                                QJsonObject { { "id", 12 },
                                              { "history_id", "h1/r2" },
                                              { "aqn", 1 },
                                              { "due", 120 },
                                              { "sub_total", 100 },
                                              { "disc", 0 },
                                              { "payable", 100 },
                                              { "paid", -20 } } };
        // Both rows take a unit from h1, so all 2 units are back and the line is dropped. The
        // later row's due of 120 is shown capped at its payable of 100, and its negative paid is
        // shown as 0.
        const SavedMemo twice = ReturnFigures::memoAfterReturns(memo, both);
        QCOMPARE(twice.items.size(), 1);
        QCOMPARE(twice.items.first().finalHistoryId, QString("h2"));
        QCOMPARE(twice.currentDue.value(), 100.0);
        QCOMPARE(twice.paid.value(), 0.0);
    }
};

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstReturnFigures)
#include "tst_return_figures.moc"
