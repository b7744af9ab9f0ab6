// The Sales Return page: the memo-id search over this computer's memos and the server's (a scripted backend), the
// return entry and its summary, the refund split dialog, and the return itself against the local backend's demo
// shop.
#include "client_backend_fixture.h"
#include "fake_sales_records_backend.h"
#include "local_backend/local_store.h"
#include "temp_preferences.h"
#include "test_env.h"

#include "platform/clock.h"
#include "platform/preferences.h"

#include "db/final_memo_db.h"
#include "sales_records/sales_records_backend.h"
#include "sales_records/sales_return_search.h"
#include "shared/operation_step_log.h"
#include "utils/local_session.h"
#include "views/counter/sell_return_view.h"
#include "views/widgets/payment_method_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

/// A counter memo as the sales counter stores it: lines of qty 2 at 200 charged (buy 150, MRP 220).
FinalMemo counterMemo(const QString& uid, const QString& memoId, double due, const QStringList& itemIds,
                      const QString& mobile = "01711000001")
{
    // Fills every field the page reads: a customer name, the mobile (a default one unless given),
    // the totals, one item entry per id and the memo date.
    FinalMemo m;
    m.uid = uid;
    m.memoId = memoId;
    m.displayMemoId = memoId;
    m.customerName = "Rahim";
    m.customerMobile = mobile;
    // Each line is charged 200 for its 2 units, so the total is 200 a line: two lines give 400,
    // and payable is set to that total.
    m.totalPrice = 200 * itemIds.size();
    m.payable = m.totalPrice + 0;
    m.currentDue = due;
    // Paid is payable less the due, e.g. a 400 payable with a due of 50 leaves 350 paid.
    m.paid = m.payable - due;
    for (int i = 0; i < itemIds.size(); ++i)
        m.items << QVariantMap { { "memo_id", memoId },
                                 { "history_id", QString("%1-h%2").arg(memoId).arg(i) },
                                 { "item_id", itemIds.at(i) },
                                 { "name", QString("Line %1").arg(i) },
                                 { "company", "Beximco" },
                                 { "qty", 2 },
                                 { "up", 110.0 },
                                 { "sfx", 75.0 },
                                 { "tp", 220.0 },
                                 { "bby", 150.0 },
                                 { "bmp", 220.0 },
                                 { "csp", 200.0 },
                                 { "sell_date", "2025-03-04" } };
    m.memoDate = "2025-03-04";
    return m;
}

// Collects the memo id of each listed row in the order findChildren yields them. The search tests
// compare this order as the list's order, e.g. T-00013, T-00012, T-00011.
QStringList rowIds(QWidget* view)
{
    QStringList out;
    for (QWidget* row : view->findChildren<QWidget*>("memoRow"))
        out << row->property("memoId").toString();
    return out;
}

// Reads a named child's text, trying a label before a line edit, so summary values and the refund
// field are checked the same way. It returns an empty string when neither exists.
QString text(QWidget* parent, const char* name)
{
    if (auto* l = parent->findChild<QLabel*>(name))
        return l->text();
    if (auto* e = parent->findChild<QLineEdit*>(name))
        return e->text();
    return {};
}

} // namespace

// Drives the Sales Return page through its widgets' object names in two setups. The search and
// entry tests use the scripted records backend with memos kept only on this computer. The return
// tests use the local backend's demo shop, reached through the client. Each test builds its own
// view.
class TstSellReturnView : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test. The view goes before the print preferences its print action reads,
    // and both go before the memo store and the step log close.
    void cleanup()
    {
        m_view.reset();
        m_printPrefs.reset();
        FinalMemoDB::close();
        OperationStepLog::close();
        // The demo shop is stopped only when a server test started it; the fake-backend tests
        // leave m_fx empty.
        if (m_fx)
            ClientBackendFixture::stopDemoShop(m_fx, m_server, m_client);
        m_env.reset();
        m_fake.reset();
    }

    // --- the search, with a scripted server ------------------------------------------------------------------

    void searchListsLocalMatchesAtOnceAndDownloadsServerOnlyOnes()
    {
        // The local memos include one whose id ends in R and one, X-99, that matches no query
        // below.
        openWithFake();
        for (const QString id : { "T-00011", "T-00012", "T-00012R", "X-99" })
            FinalMemoDB::saveFinalMemo(counterMemo(m_fake->owner, id, 0, { "napa" }));
        // The server lists T-00011, which is also local, T-00013, which is only on the server, and
        // T-00014r.
        m_fake->headers = QJsonArray { FakeSalesRecordsBackend::header("T-00011", "2026-03-05T10:00:00"),
                                       FakeSalesRecordsBackend::header("T-00013", "2026-03-06T10:00:00"),
                                       FakeSalesRecordsBackend::header("T-00014r", "2026-03-06T11:00:00") };
        QJsonObject server = FakeSalesRecordsBackend::memo("2026-03-06T10:00:00");
        QJsonArray items = server.value("items").toArray();
        QJsonObject item = items.first().toObject();
        // The server names a line's ids the other way round.
        item.insert("item_id", "T-00013-h0");
        item.insert("history_id", "napa");
        server.insert("items", QJsonArray { item });
        m_fake->memos.insert("T-00013", server);

        // Two characters are below the minimum of three, so only the prompt shows and the server's
        // header list is not asked for.
        type("00");
        QCOMPARE(text(m_view.get(), "returnListMessage"), QString("Type minimum 3 characters to search"));
        QCOMPARE(m_fake->headerCalls, 0);
        type("001");
        // Only the three plain T-0001x ids are listed, and T-00012R, X-99 and T-00014r stay out.
        // Only the server-only T-00013 is downloaded, because T-00011 is already on this computer.
        QTRY_COMPARE(rowIds(m_view.get()), (QStringList { "T-00013", "T-00012", "T-00011" }));
        QCOMPARE(m_fake->memoCalls, QStringList { "T-00013" });
        // Stored with its final ids as the counter names them.
        const auto stored = FinalMemoDB::getFinalMemoByMemoId(m_fake->owner, "T-00013");
        QVERIFY(stored);
        QVERIFY(stored->value("items_json").toString().contains("\"final_item_id\":\"napa\""));

        // Now local: the next search lists it without a download.
        type("0001");
        // Waits for the search to settle before reading the rows. memoCalls staying at one entry
        // shows that no second download started.
        QTRY_VERIFY(!m_view->search().isDownloading());
        QCOMPARE(rowIds(m_view.get()), (QStringList { "T-00013", "T-00012", "T-00011" }));
        QCOMPARE(m_fake->memoCalls, QStringList { "T-00013" });

        // An empty query shows the initial prompt instead of the minimum-length message.
        type("");
        QCOMPARE(text(m_view.get(), "returnListMessage"), QString("Search memo ID"));
    }

    void aNewerSearchKeepsTheOlderDownloadOutOfTheList()
    {
        openWithFake();
        m_fake->headers = QJsonArray { FakeSalesRecordsBackend::header("T-00011", "2026-03-05T10:00:00"),
                                       FakeSalesRecordsBackend::header("T-00012", "2026-03-06T10:00:00"),
                                       FakeSalesRecordsBackend::header("T-00015", "2026-03-06T10:00:00") };
        // T-00015 also matches "001" but comes after T-00011 in the header list, so it only gets
        // downloaded if the first search keeps going.
        for (const QString id : { "T-00011", "T-00012", "T-00015" })
            m_fake->memos.insert(id, FakeSalesRecordsBackend::memo("2026-03-06T10:00:00"));
        // T-00011's download is held for 300 ms so the query can change while it runs.
        m_fake->memoDelayMs.insert("T-00011", 300);
        type("001");
        // Once the first download has started, the query changes to one that only T-00012 matches.
        QTRY_COMPARE(m_fake->memoCalls, QStringList { "T-00011" });
        type("0012");
        QTRY_VERIFY(!m_view->search().isDownloading());
        // Only the newer query's match is listed, even though T-00011's download ended after the
        // query had changed.
        QCOMPARE(rowIds(m_view.get()), QStringList { "T-00012" });
        // The older search's download under way was stored; it downloaded nothing more (T-00015 never).
        QVERIFY(FinalMemoDB::getFinalMemoByMemoId(m_fake->owner, "T-00011"));
        QCOMPARE(m_fake->memoCalls, (QStringList { "T-00011", "T-00012" }));
    }

    void openingAMemoGivesCounterLinesTheirOwnIdsAndAGoneCopyFails()
    {
        openWithFake();
        FinalMemoDB::saveFinalMemo(counterMemo(m_fake->owner, "T-00021", 0, { "napa", "seclo" }));
        type("021");
        QTRY_COMPARE(rowIds(m_view.get()), QStringList { "T-00021" });
        // Tapping a listed row selects the memo and opens its preview. The selected lines carry
        // the counter's own ids: the second line's item id and the history id T-00021-h1.
        tapRow("T-00021");
        QTRY_VERIFY(m_view->search().selectedMemo());
        const QList<SavedMemoItem> lines = m_view->search().selectedLines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1).finalItemId, QString("seclo"));
        QCOMPARE(lines.at(1).finalHistoryId, QString("T-00021-h1"));
        QVERIFY(m_view->preview());
        // The tapped row is marked through its selected property.
        QCOMPARE(m_view->findChild<QWidget*>("memoRow")->property("selected").toBool(), true);

        // With the local copy gone, tapping again fails with the local-device message, while the
        // earlier selection stays in place.
        FinalMemoDB::deleteMemo(m_fake->owner, "T-00021");
        tapRow("T-00021");
        QTRY_COMPARE(m_view->lastMessage(),
                     QString("Failed to open memo: Exception: Memo is not available in local device."));
        QCOMPARE(m_view->search().selectedMemo()->memoId, QString("T-00021"));
    }

    // --- the entry and the summary ---------------------------------------------------------------------------

    void returnQuantityFieldTakesDecimalsOnlyUpToTheSoldQty_data()
    {
        // Each row types into the first line's quantity field (2 sold and 200 charged, so 100 a
        // unit). It then expects the field's text and the return price; an empty price means the
        // confirm button stays hidden.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("returnPrice");
        // 1.5 units at 100 a unit cost 150.00.
        QTest::newRow("1.5") << "1.5"
                             << "1.5"
                             << "150.00";
        // The second point is dropped, leaving 1.2, which is worth 120.00.
        QTest::newRow("second point refused") << "1.2."
                                              << "1.2"
                                              << "120.00";
        // The minus sign is dropped, leaving 1 unit at 100.00.
        QTest::newRow("minus refused") << "-1"
                                       << "1"
                                       << "100.00";
        // A lone point stays as text but gives no quantity, so nothing is offered for
        // confirmation.
        QTest::newRow("a point alone") << "."
                                       << "."
                                       << "";
        // 5 is above the 2 units sold and becomes 2, the whole line at 200.00.
        QTest::newRow("above the sold qty") << "5"
                                            << "2"
                                            << "200.00";
    }

    void returnQuantityFieldTakesDecimalsOnlyUpToTheSoldQty()
    {
        QFETCH(QString, typed);
        // The memo owes nothing, so only the quantity decides what shows.
        openMemoWithFake(0);
        QLineEdit* qty = qtyInput(0);
        QTest::keyClicks(qty, typed);
        QTEST(qty->text(), "shown");
        QFETCH(QString, returnPrice);
        auto* confirm = m_view->findChild<QPushButton*>("confirmReturnButton");
        // The confirm button shows exactly when a price is expected, so each row checks both that
        // it shows and what it shows.
        QCOMPARE(confirm->isVisible(), !returnPrice.isEmpty());
        if (!returnPrice.isEmpty())
            QCOMPARE(text(m_view.get(), "returnPriceValue"), returnPrice);
    }

    void summaryFollowsTheRefund_data()
    {
        // The memo owes 50 and 1 unit comes back. The return price R is 100, the refundable F is R
        // less the due (50), and the refund starts at F. The new due is the due less what the
        // return covers beyond the refund, 50 - (100 - refund).
        QTest::addColumn<QString>("refund");
        QTest::addColumn<QString>("newDue");
        QTest::addColumn<bool>("outOfRange");
        // With the refund left at F, the return covers exactly the due: 50 - (100 - 50) = 0.
        QTest::newRow("untouched") << ""
                                   << "0.00" << false;
        // A refund of 80 leaves 50 - (100 - 80) = 30 owed, and 80 lies inside the range from F
        // (50) to R (100).
        QTest::newRow("80") << "80"
                            << "30.00" << false;
        // A refund of 120 is above R. The new due reads 50 - (100 - 120) = 70, and the field is
        // marked out of range.
        QTest::newRow("120") << "120"
                             << "70.00" << true;
        // A refund of 30 is below F. 50 - (100 - 30) would be negative and shows as 0.00, and the
        // field is marked out of range.
        QTest::newRow("30") << "30"
                            << "0.00" << true;
    }

    void summaryFollowsTheRefund()
    {
        QFETCH(QString, refund);
        openMemoWithFake(50);
        QTest::keyClicks(qtyInput(0), "1");
        QCOMPARE(text(m_view.get(), "returnPriceValue"), QString("100.00"));
        QCOMPARE(text(m_view.get(), "returnPrevDueValue"), QString("50.00"));
        QCOMPARE(text(m_view.get(), "refundableValue"), QString("50.00"));
        auto* refunded = m_view->findChild<QLineEdit*>("refundedInput");
        QCOMPARE(refunded->text(), QString("50.00"));
        if (!refund.isEmpty()) {
            // Selecting the text first makes the typed refund replace the prefilled 50.00 instead
            // of being added to it.
            refunded->selectAll();
            QTest::keyClicks(refunded, refund);
        }
        QTEST(text(m_view.get(), "newDueValue"), "newDue");
        QTEST(refunded->property("outOfRange").toBool(), "outOfRange");
    }

    void refundResetsOnlyWhenFChangesAndAnotherMemoClearsTheEntry()
    {
        // A due of 500 is above every return price here, so F reads 0.00 for both quantities
        // instead of a negative 100 - 500.
        openMemoWithFake(500);
        // A second memo with no due, saved now so that the later search lists it next to T-00031.
        FinalMemoDB::saveFinalMemo(counterMemo(m_fake->owner, "T-00032", 0, { "napa" }));
        auto* refunded = m_view->findChild<QLineEdit*>("refundedInput");
        QTest::keyClicks(qtyInput(0), "1");
        QCOMPARE(text(m_view.get(), "refundableValue"), QString("0.00"));
        refunded->selectAll();
        QTest::keyClicks(refunded, "30");
        // Still below the due: F stays 0 and the typed refund stays.
        qtyInput(0)->selectAll();
        QTest::keyClicks(qtyInput(0), "2");
        QCOMPARE(text(m_view.get(), "returnPriceValue"), QString("200.00"));
        QCOMPARE(refunded->text(), QString("30"));
        // The typed 30 survives the change to 2 units because F is still 0. The new due is 500 -
        // (200 - 30) = 330.
        QCOMPARE(text(m_view.get(), "newDueValue"), QString("330.00"));
        // Keeps the point: one character less of "50.00" is "50.0".
        refunded->setText("50.00");
        refunded->setCursorPosition(5);
        QTest::keyClick(refunded, Qt::Key_Backspace);
        QCOMPARE(refunded->text(), QString("50.0"));

        // Another memo starts a fresh entry.
        type("0003");
        // The query 0003 matches both local memos. Picking the other memo clears the quantity and
        // hides confirm.
        QTRY_COMPARE(rowIds(m_view.get()), (QStringList { "T-00032", "T-00031" }));
        tapRow("T-00032");
        QTRY_COMPARE(m_view->search().selectedMemo()->memoId, QString("T-00032"));
        QCOMPARE(qtyInput(0)->text(), QString());
        QVERIFY(!m_view->findChild<QPushButton*>("confirmReturnButton")->isVisible());
        QTest::keyClicks(qtyInput(0), "1");
        // T-00032 owes nothing, so one unit gives F = R = 100 and the refund starts at 100.00.
        QCOMPARE(refunded->text(), QString("100.00"));

        // A new search closes the preview; the same memo opened again starts afresh.
        type("00032");
        QTRY_COMPARE(rowIds(m_view.get()), QStringList { "T-00032" });
        QVERIFY(!m_view->preview());
        tapRow("T-00032");
        QTRY_VERIFY(m_view->preview());
        // Opening the same memo again does not bring back the quantity typed earlier.
        QCOMPARE(qtyInput(0)->text(), QString());
    }

    // --- the return against the demo shop --------------------------------------------------------------------

    void splitDialogCapsEachMethodAndOkTakesTheSplit()
    {
        openOnServer();
        // Adds a second method so the dialog has two inputs; cash is the other one.
        addMethod("bank", "Bank");
        sell("S-00001", 50, demoItems(1));
        openMemo("S-00001");
        // R 100, F 50.
        QTest::keyClicks(qtyInput(0), "1");
        auto* dialog = openSplitDialog();
        auto* cash = dialog->findChild<QLineEdit*>("methodInput_cash");
        auto* bank = dialog->findChild<QLineEdit*>("methodInput_bank");
        // Cash starts with the whole refund F of 50, and bank starts with nothing.
        QCOMPARE(cash->text(), QString("50.0"));
        QCOMPARE(bank->text(), QString("0.0"));
        QVERIFY(dialog->findChild<QLabel*>("dialogError")->isHidden());
        cash->selectAll();
        QTest::keyClicks(cash, "70");
        // Typing in the dialog updates the page's refund at once.
        QCOMPARE(text(m_view.get(), "refundedInput"), QString("70.00"));
        // Above F, not above R: taken, with the warning.
        QVERIFY(!dialog->findChild<QLabel*>("dialogError")->isHidden());
        bank->selectAll();
        QTest::keyClicks(bank, "50");
        // Bank's 50 is capped at 30, which is what is left of R (100) after cash's 70, so the
        // split stays within R.
        QCOMPARE(bank->text(), QString("30.0"));
        QCOMPARE(dialog->findChild<QLabel*>("dialogRefunded")->text(), QString("100.00"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        QTRY_VERIFY(!m_view->findChild<PaymentMethodDialog*>());
        QCOMPARE(text(m_view.get(), "refundedInput"), QString("100.00"));
        QCOMPARE(m_view->findChild<QPushButton*>("refundMethodButton")->text(), QString("Refunded by: Multiple"));
        // With the split at R, the return covers nothing beyond the refund and the due of 50
        // stays: 50 - (100 - 100).
        QCOMPARE(text(m_view.get(), "newDueValue"), QString("50.00"));
    }

    void aRefusedReturnIsReportedAndNothingElseCalled()
    {
        openOnServer();
        sell("S-00002", 100, demoItems(1));
        openMemo("S-00002");
        QTest::keyClicks(qtyInput(0), "2");
        // The return call itself fails with a 400. The call log is cleared first, so the counts
        // below cover only this confirm's calls.
        m_server->injectError("process_return_transaction_from_memo", "Exception: server says no", 400);
        m_server->clearCallLog();
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return failed: Exception: server says no"));
        QCOMPARE(calls("save_customer_due_return_record"), 0);
        QCOMPARE(calls("increment_client_payment_method"), 0);
        // The page is left idle after the refusal.
        QVERIFY(!m_view->isReturnRunning());
    }

    // Nobody owes a due on the books for a memo sold to no mobile: the return settles none and refunds it all.
    void aMemoWithoutMobileSettlesNoDue()
    {
        openOnServer();
        const QStringList items = demoItems(2);
        // The mobile is empty, so sell() writes no due record even though the memo owes 100.
        sell("S-00003", 100, items, "");
        openMemo("S-00003");
        QTest::keyClicks(qtyInput(0), "2");
        QTest::keyClicks(qtyInput(1), "1");
        QTRY_COMPARE(text(m_view.get(), "returnPrevDueValue"), QString("0.00"));
        // R is 2 units of the first line plus 1 unit of the second, 200 + 100. With no due to
        // settle, all 300 is refundable.
        QCOMPARE(text(m_view.get(), "refundableValue"), QString("300.00"));
        const double cashBefore = methodAmount("cash");
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        // The refund comes out of the cash method in full.
        QCOMPARE(methodAmount("cash"), cashBefore - 300);
        QCOMPARE(calls("save_customer_due_return_record"), 0);
    }

    // Sale with a due of 50; the customer pays the 50 at Customers/Due. The return page then shows no due to
    // settle and refunds the whole return price; the day's dues collected count the 50 once. A collection made
    // while the return's answer was lost leaves the return as it was sent, finished once.
    void aDueTheCustomerPaidElsewhereIsNotSettledAgain()
    {
        openOnServer();
        const QString mobile = "01711000088";
        sell("S-00020", 50, demoItems(1), mobile);
        // Collects the memo's 50 through the customer due action, as another desk would, so the
        // customer owes nothing afterwards.
        awaitOk(m_client->rpc("customer_due_action",
                              { { "p_mobile", mobile },
                                { "p_amount", 50 },
                                { "p_action", "collect" },
                                { "p_record_date", QDate::currentDate().toString(Qt::ISODate) },
                                { "p_record_date_time", "2025-03-05 / 09:00 AM" },
                                { "p_perform_by", "desk2" } }));
        QCOMPARE(personDue(mobile), 0.0);
        // Read after the collection, so the equality checked at the end shows that the return adds
        // nothing to the day's collected dues.
        const double collectedBefore = dueCollectedTotal();
        openMemo("S-00020");
        QTest::keyClicks(qtyInput(0), "1");
        QTRY_COMPARE(text(m_view.get(), "returnPrevDueValue"), QString("0.00"));
        QCOMPARE(text(m_view.get(), "refundableValue"), QString("100.00"));
        QCOMPARE(m_view->findChild<QLineEdit*>("refundedInput")->text(), QString("100.00"));
        const double cashBefore = methodAmount("cash");
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        QCOMPARE(calls("save_customer_due_return_record"), 0);
        QCOMPARE(methodAmount("cash"), cashBefore - 100);
        QCOMPARE(dueCollectedTotal(), collectedBefore);
        QCOMPARE(personDue(mobile), 0.0);
        // Every return call sent must carry a due of 0.
        for (const auto& r : m_server->callLog())
            if (r.name == "process_return_transaction_from_memo")
                QCOMPARE(r.args.toObject().value("p_due").toDouble(), 0.0);
    }

    // The customer owed 150 when a memo of 200 left them owing 50 (paid 300), and the memo's due record never
    // landed: the memo's due is on nobody's books, so its return settles none of the customer's 150 and refunds the
    // goods, and the memo still owes its due.
    void aMemoWhoseDueRecordNeverLandedSettlesNoDue()
    {
        openOnServer();
        const QString mobile = "01711000055";
        // The customer already owed 150 before the sale. sell() is given that amount and told to
        // skip the due record.
        m_server->insertRow("customer_due",
                            { { "uid", m_shop.uid },
                              { "customer", "person" },
                              { "mobile", mobile },
                              { "name", "Rahim" },
                              { "amount", 150 } });
        // Payable is 200 + 150 = 350 and paid is 350 - 50 = 300, so the 50 is owed on the memo
        // alone.
        sell("S-00041", 50, demoItems(1), mobile, 150, false);
        openMemo("S-00041");
        QTest::keyClicks(qtyInput(0), "1");
        QTRY_COMPARE(text(m_view.get(), "returnPrevDueValue"), QString("0.00"));
        QCOMPARE(text(m_view.get(), "refundableValue"), QString("100.00"));
        const double cashBefore = methodAmount("cash");
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        QCOMPARE(calls("save_customer_due_return_record"), 0);
        // The customer's 150 is left as it was.
        QCOMPARE(personDue(mobile), 150.0);
        QCOMPARE(methodAmount("cash"), cashBefore - 100);
        // The memo's summary still shows its due of 50 after the return.
        QTRY_COMPARE(summaryValue("Due:"), QString("50.0"));
    }

    // The return took the due it settled off the customer at once; the answer of its due record was lost. The
    // retry sends the record again under its key: the due falls once and the history holds one record.
    void aDueRecordWhoseAnswerWasLostIsRecordedOnce()
    {
        openOnServer();
        const QString mobile = "01711000066";
        sell("S-00050", 50, demoItems(1), mobile);
        openMemo("S-00050");
        QTest::keyClicks(qtyInput(0), "1");
        QTRY_COMPARE(text(m_view.get(), "returnPrevDueValue"), QString("50.00"));
        const double collectedBefore = dueCollectedTotal();
        // A client timeout of 1.5 s against a 6 s hold on the due record's answer makes the client
        // give up while the server still writes the record.
        m_client->setDefaultTimeoutMs(1500);
        m_server->injectAnswerHold("save_customer_due_return_record", 6000);
        confirm();
        // Restored once confirm has returned, so the later calls run with the normal timeout.
        m_client->setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        QTRY_VERIFY(m_view->lastMessage().startsWith("Return completed, but customer due record could not be saved"));
        QCOMPARE(personDue(mobile), 0.0);
        // After the partial success, the entry stays locked for the retry.
        QVERIFY(qtyInput(0)->isReadOnly());
        // The held record lands on the server within the hold, so there is one return record
        // before the retry.
        QTRY_COMPARE_WITH_TIMEOUT(returnRecords(mobile), 1, 5000);

        m_server->clearInjections();
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        QCOMPARE(personDue(mobile), 0.0);
        QCOMPARE(returnRecords(mobile), 1);
        // The retry under the same key adds no second record, and the collected total rises by the
        // 50 only once.
        QCOMPARE(dueCollectedTotal(), collectedBefore + 50);
    }

    // A return an earlier server made (it left the customer's due to the return's due record) whose due record had
    // failed: the program finishes it after a restart, and the record lowers the due once.
    void aReturnAnEarlierServerMadeFinishesOnItsDueRecord()
    {
        openOnServer();
        const QString mobile = "01711000067";
        sell("S-00051", 50, demoItems(1), mobile);
        openMemo("S-00051");
        QTest::keyClicks(qtyInput(0), "1");
        QTRY_COMPARE(text(m_view.get(), "returnPrevDueValue"), QString("50.00"));
        // The due record fails outright, so the return is done but its record is still pending.
        m_server->injectError("save_customer_due_return_record", "Exception: link down", 503);
        confirm();
        QTRY_VERIFY(m_view->lastMessage().startsWith("Return completed, but customer due record could not be saved"));
        // As the earlier server left it: no list of returns, the key's effect without a number, the due untaken.
        m_server->store().deleteRows("sales_return_due", { { "owner_uid", m_shop.uid } });
        // Removes return_no from the stored effect of each return step key, so the step reads as
        // applied but without that field.
        for (const QJsonValue& v : m_server->rows("applied_step_key", { { "owner_uid", m_shop.uid } })) {
            QJsonObject step = v.toObject();
            if (step.value("procedure").toString() != "process_return_transaction_from_memo")
                continue;
            QJsonObject effect = step.value("effect").toObject();
            effect.remove("return_no");
            m_server->store().updateRows("applied_step_key",
                                         { { "owner_uid", m_shop.uid }, { "step_key", step.value("step_key") } },
                                         { { "effect", effect } });
        }
        // Puts the customer's due back to 50, as it stood before the return's record.
        m_server->updateRows("customer_due", { { "uid", m_shop.uid }, { "customer", "person" }, { "mobile", mobile } },
                             { { "amount", 50 } });

        // After the restart, the pending return reopens the memo by itself, with the entry locked.
        restartPage();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_view->search().selectedMemo() && m_view->search().selectedMemo()->memoId == "S-00051", 10000);
        QTRY_VERIFY(qtyInput(0) && qtyInput(0)->isReadOnly());
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        // The retry sends no new return call. restartPage cleared the call log, so this count
        // covers only calls made after the restart.
        QCOMPARE(calls("process_return_transaction_from_memo"), 0);
        QCOMPARE(personDue(mobile), 0.0);
        QCOMPARE(returnRecords(mobile), 1);
    }

    // A return whose answer was lost, then the program killed: the next start opens the memo by itself, locked on
    // the quantities and the figures it was confirmed with (not the ones the changed due would give now), says an
    // earlier return is being finished, and CONFIRM finishes it once with those figures.
    void aReturnKilledAfterALostAnswerReopensOnItsCapturedFigures()
    {
        openOnServer();
        const QString mobile = "01711000099";
        const QStringList items = demoItems(1);
        const double stockBefore = stock(items.first());
        sell("S-00021", 50, items, mobile);
        openMemo("S-00021");
        QTest::keyClicks(qtyInput(0), "1");
        QTRY_COMPARE(text(m_view.get(), "refundableValue"), QString("50.00"));
        auto* refunded = m_view->findChild<QLineEdit*>("refundedInput");
        refunded->selectAll();
        // A refund of 30, below F (50). These figures on the page are the ones the retry has to
        // reuse.
        QTest::keyClicks(refunded, "30");
        const double cashBefore = methodAmount("cash");
        m_client->setDefaultTimeoutMs(1500);
        m_server->injectAnswerHold("process_return_transaction_from_memo", 6000);
        QTest::mouseClick(m_view->findChild<QPushButton*>("confirmReturnButton"), Qt::LeftButton);
        QWidget* question = nullptr;
        QTRY_VERIFY((question = m_view->findChild<QWidget*>("messageDialog")) && question->isVisible());
        QTest::mouseClick(question->findChild<QPushButton*>("dialogConfirmButton"), Qt::LeftButton);
        // Waits up to 10 s, well past the 1.5 s timeout, for the page to give up on the held
        // answer.
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isReturnRunning(), 10000);
        m_client->setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        QVERIFY2(m_view->lastMessage().startsWith("Return failed: "), qPrintable(m_view->lastMessage()));
        // The return landed on the server meanwhile: it collected the due of 50, so the memo owes none now.
        QTRY_COMPARE_WITH_TIMEOUT(stock(items.first()), stockBefore + 1, 5000);

        // Killed: the next program opens the page.
        restartPage();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_view->search().selectedMemo() && m_view->search().selectedMemo()->memoId == "S-00021", 10000);
        // The captured quantity comes back in the field even though nothing was typed on this
        // page.
        QTRY_VERIFY(qtyInput(0) && qtyInput(0)->text() == "1");
        QVERIFY(qtyInput(0)->isReadOnly());
        auto* note = m_view->findChild<QLabel*>("returnPendingNote");
        QTRY_VERIFY(note->isVisible());
        QVERIFY2(note->text().contains("An earlier return of this memo is being finished"), qPrintable(note->text()));
        // Once the page has read the due as it stands now (0 on the memo and the customer), the figures stay the
        // captured ones.
        QTRY_VERIFY(restReads("customer_due") > 0);
        QTRY_COMPARE(text(m_view.get(), "returnPrevDueValue"), QString("50.00"));
        QCOMPARE(text(m_view.get(), "refundableValue"), QString("50.00"));
        QCOMPARE(text(m_view.get(), "returnPriceValue"), QString("100.00"));
        QCOMPARE(m_view->findChild<QLineEdit*>("refundedInput")->text(), QString("30"));
        // The new due stays 0.00, because 50 - (100 - 30) is negative.
        QCOMPARE(text(m_view.get(), "newDueValue"), QString("0.00"));
        QVERIFY(m_view->findChild<QLineEdit*>("refundedInput")->isReadOnly());

        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        // Stock is up by 1 in all, so the retry did not return the goods a second time.
        QCOMPARE(stock(items.first()), stockBefore + 1);
        // Only the captured refund of 30 leaves the cash.
        QCOMPARE(methodAmount("cash"), cashBefore - 30);
        QCOMPARE(personDue(mobile), 0.0);
        QCOMPARE(m_server->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "S-00021r" } }).size(), 1);
        // What the page showed is what was booked: a return of 100 that settled the due of 50 and refunded 30.
        const QJsonObject row
            = m_server->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "S-00021r" } })
                  .first()
                  .toObject();
        // csp 80 is the refund of 30 plus the settled due of 50.
        QCOMPARE(row.value("csp").toDouble(), 80.0);
        QCOMPARE(row.value("prev_due").toDouble(), 50.0);
        QCOMPARE(row.value("due").toDouble(), 0.0);
    }

    // Sold 2 at 200 with 150 paid (due 50); 1 comes back and settles the due. The memo's preview and its reprint
    // show it as it stands: 1 left, payable 100, paid 100, no due.
    void aReprintAfterAReturnShowsTheMemoAsItStands()
    {
        SavedMemo printed;
        QList<SavedMemoItem> printedLines;
        // Replaces the program's printing with a coroutine that keeps the memo and lines it is
        // given, so the reprint can be checked without printing.
        openOnServer([&](QObject*, SavedMemo memo, QList<SavedMemoItem> lines) -> QCoro::Task<> {
            printed = memo;
            printedLines = lines;
            co_return;
        });
        sell("S-00030", 50, demoItems(1));
        openMemo("S-00030");
        QTest::keyClicks(qtyInput(0), "1");
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        // Returning 1 unit (R 100) settles the 50 and refunds 50, so payable is 200 - 100 = 100
        // and paid is 150 - 50 = 100.
        QTRY_COMPARE(summaryValue("Payable:"), QString("100.0"));
        QCOMPARE(summaryValue("Paid:"), QString("100.0"));
        // An empty value means the Due row is hidden, because summaryValue reads only visible
        // rows.
        QCOMPARE(summaryValue("Due:"), QString());
        QTest::mouseClick(m_view->findChild<QPushButton*>("previewPrintButton"), Qt::LeftButton);
        QTRY_COMPARE(printedLines.size(), 1);
        QCOMPARE(printedLines.first().qty.value(), 1.0);
        QCOMPARE(printed.payable.value(), 100.0);
        QCOMPARE(printed.paid.value(), 100.0);
        QCOMPARE(printed.currentDue.value(), 0.0);
    }

    // A memo of two lines, 2 each charged 200 (up 110, tp 220): the first line comes back whole and one unit of the
    // second. The rows then show what is left of each line, as the memo's preview does, right after the return, with
    // the memo picked again and after a restart: the first line offers no return, the second shows its unit left
    // and takes no more. Once that unit is back too, nothing is offered.
    void theRowsShowWhatIsLeftOfEachLine()
    {
        openOnServer();
        const QStringList items = demoItems(2);
        const double stockBefore = stock(items.at(1));
        // Nothing is owed, so every return here is refunded in full.
        sell("S-00004", 0, items);
        openMemo("S-00004");
        QTest::keyClicks(qtyInput(0), "2");
        QTest::keyClicks(qtyInput(1), "1");
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        // Run three times: right after the return, after a query that matches nothing clears the
        // list and the memo is picked again, and after a restart.
        const auto showsWhatIsLeft = [&] {
            // The fully returned first line has no quantity field at all.
            QTRY_VERIFY_WITH_TIMEOUT(!qtyInput(0), 10000);
            // The second line's row shows one unit left. Its discount of 10.00 is the unit price
            // of 110 less the 100 each unit was charged.
            QCOMPARE(lineRows(), (QList<QStringList> { { "Line 1", "Discount: 10.00", "1.0", "110.00", "110.0" } }));
            QCOMPARE(summaryValue("Payable:"), QString("100.0"));
            // No more comes back than is left, and the price is what that unit sold for.
            QTest::keyClicks(qtyInput(1), "2");
            QCOMPARE(qtyInput(1)->text(), QString("1"));
            QTRY_COMPARE(text(m_view.get(), "returnPriceValue"), QString("100.00"));
            QCOMPARE(text(m_view.get(), "refundableValue"), QString("100.00"));
            // Cleared so that the next pass starts with an empty field.
            qtyInput(1)->clear();
        };
        showsWhatIsLeft();
        type("zzzz");
        openMemo("S-00004");
        showsWhatIsLeft();
        restartPage();
        openMemo("S-00004");
        showsWhatIsLeft();

        QTest::keyClicks(qtyInput(1), "1");
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        // Stock rose by the second line's two units over the two returns.
        QCOMPARE(stock(items.at(1)), stockBefore + 2);
        // With every line returned, the page shows its empty-items label and offers nothing to
        // confirm.
        QTRY_VERIFY(m_view->findChild<QLabel*>("noItems"));
        QCOMPARE(lineRows(), QList<QStringList>());
        QVERIFY(!m_view->findChild<QPushButton*>("confirmReturnButton")->isVisible());
        // There are three return history rows: two from the first return's two lines and one from
        // this return.
        QCOMPARE(m_server->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "S-00004r" } }).size(), 3);
    }

    void aSecondReturnOfAMemoCollectsNoDueTheFirstCollected()
    {
        openOnServer();
        const QString mobile = "01711000077";
        sell("S-00010", 50, demoItems(1), mobile);
        // sell() recorded the due, so the customer owes 50 before the return.
        QCOMPARE(personDue(mobile), 50.0);
        openMemo("S-00010");
        // The first return (R 100) collects the due of 50 and refunds 50.
        QTest::keyClicks(qtyInput(0), "1");
        QTRY_COMPARE(text(m_view.get(), "returnPrevDueValue"), QString("50.00"));
        const double cashBefore = methodAmount("cash");
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        QCOMPARE(personDue(mobile), 0.0);
        // The first return refunds R 100 less the settled 50.
        QCOMPARE(methodAmount("cash"), cashBefore - 50);

        // The second (R 10) works from the due the first left: all of it is refunded, nothing collected.
        m_server->clearCallLog();
        // 0.1 unit at 100 a unit makes R 10.
        QTest::keyClicks(qtyInput(0), "0.1");
        QTRY_COMPARE(text(m_view.get(), "returnPrevDueValue"), QString("0.00"));
        QCOMPARE(text(m_view.get(), "refundableValue"), QString("10.00"));
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        QCOMPARE(calls("save_customer_due_return_record"), 0);
        for (const auto& r : m_server->callLog())
            if (r.name == "process_return_transaction_from_memo")
                QCOMPARE(r.args.toObject().value("p_due").toDouble(), 0.0);
        QCOMPARE(personDue(mobile), 0.0);
        // Cash fell by 50 and then by 10.
        QCOMPARE(methodAmount("cash"), cashBefore - 60);
    }

    void aDueCollectedElsewhereSinceTheMemoOpenedIsNotCollectedAgain()
    {
        openOnServer();
        const QStringList items = demoItems(1);
        sell("S-00011", 50, items);
        openMemo("S-00011");
        QTest::keyClicks(qtyInput(0), "1");
        QTRY_COMPARE(text(m_view.get(), "returnPrevDueValue"), QString("50.00"));
        // Another computer returns one unit of the memo meanwhile and collects the due.
        awaitOk(m_client->rpc("process_return_transaction_from_memo",
                              { { "p_memo_id", "S-00011" },
                                { "p_items",
                                  QJsonArray { QJsonObject { { "final_item_id", items.first() },
                                                             { "final_history_id", "S-00011-h0" },
                                                             { "item_date", "2025-03-04" },
                                                             { "nqty", 1 },
                                                             { "nbby", 75 },
                                                             { "nbmp", 110 },
                                                             { "fcsp", 100 } } } },
                                { "p_rd", 50 },
                                { "p_due", 50 },
                                { "p_due_collect", 50 },
                                { "p_udue", 0 },
                                { "p_date_time", "2025-03-05T10:30:00" } }));
        // Cleared so that calls() counts only what the page sends from here on.
        m_server->clearCallLog();
        // The due is read again before the question: the changed figures are told, nothing is asked or sent.
        QTest::mouseClick(m_view->findChild<QPushButton*>("confirmReturnButton"), Qt::LeftButton);
        QTRY_COMPARE(m_view->lastMessage(),
                     QString("Return failed: Exception: The memo's due changed to 0.00. Check "
                             "the refund and confirm again."));
        QVERIFY(!m_view->isReturnRunning());
        QVERIFY(!m_view->findChild<QWidget*>("messageDialog"));
        QCOMPARE(calls("process_return_transaction_from_memo"), 0);
        QCOMPARE(text(m_view.get(), "returnPrevDueValue"), QString("0.00"));
        // With the due now 0, the refund resets to the whole R of 100.
        QCOMPARE(m_view->findChild<QLineEdit*>("refundedInput")->text(), QString("100.00"));
        const double cashBefore = methodAmount("cash");
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        QCOMPARE(calls("save_customer_due_return_record"), 0);
        QCOMPARE(methodAmount("cash"), cashBefore - 100);
        // Two rows: the other computer's return and this one.
        QCOMPARE(m_server->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "S-00011r" } }).size(), 2);
    }

    void aFailedBookingIsRetriedWithoutASecondReturn()
    {
        openOnServer();
        addMethod("bank", "Bank");
        // No due, so the whole R of 100 is split as 70 cash and 30 bank below.
        sell("S-00005", 0, demoItems(1));
        openMemo("S-00005");
        QTest::keyClicks(qtyInput(0), "1");
        auto* dialog = openSplitDialog();
        auto* cash = dialog->findChild<QLineEdit*>("methodInput_cash");
        cash->selectAll();
        QTest::keyClicks(cash, "70");
        auto* bank = dialog->findChild<QLineEdit*>("methodInput_bank");
        bank->selectAll();
        QTest::keyClicks(bank, "30");
        QTest::mouseClick(dialog->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        const double cashBefore = methodAmount("cash");
        // The booking on the payment methods fails after the return itself has succeeded.
        m_server->injectError("increment_client_payment_method", "Exception: bank link down", 500, 2);
        m_server->clearCallLog();
        confirm();
        QTRY_VERIFY(!m_view->isReturnRunning());
        QCOMPARE(m_view->lastMessage(),
                 QString("Return completed, but the refund could not be booked on the payment "
                         "methods: Exception: bank link down"));
        QVERIFY(qtyInput(0)->isReadOnly());
        // The pending note shows, and the entry stays locked until the booking is finished.
        QVERIFY(m_view->findChild<QLabel*>("returnPendingNote")->isVisible());

        m_server->clearInjections();
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        // One return call over both confirms, so the retry books the refund without returning the
        // goods again.
        QCOMPARE(calls("process_return_transaction_from_memo"), 1);
        // The performer is the signed-in staff user.
        for (const auto& r : m_server->callLog())
            if (r.name == "process_return_transaction_from_memo")
                QCOMPARE(r.args.toObject().value("p_username").toString(), QString("cashier1"));
        QStringList booked;
        for (const auto& r : m_server->callLog())
            if (r.name == "increment_client_payment_method")
                booked << r.args.toObject().value("p_method_key").toString();
        // The log holds three booking calls. The amounts below show each method ends up booked
        // once: cash down 70, and bank at -30 from its starting 0.
        QCOMPARE(booked, (QStringList { "cash", "bank", "bank" }));
        QCOMPARE(methodAmount("cash"), cashBefore - 70);
        QCOMPARE(methodAmount("bank"), -30.0);
        // Finishing the pending return unlocks the entry.
        QVERIFY(!qtyInput(0)->isReadOnly());
    }

    void aReturnCutShortAfterItWentThroughFinishesOnceAfterARestart()
    {
        openOnServer();
        const QStringList items = demoItems(1);
        const double stockBefore = stock(items.first());
        sell("S-00007", 0, items);
        openMemo("S-00007");
        QTest::keyClicks(qtyInput(0), "1");
        const double cashBefore = methodAmount("cash");
        m_server->injectError("increment_client_payment_method", "Exception: bank link down", 500);
        m_server->clearCallLog();
        confirm();
        QTRY_VERIFY(m_view->lastMessage().startsWith("Return completed, but the refund could not be booked"));

        // The program goes away before the refund was booked; the next one opens the memo locked as confirmed.
        m_view.reset();
        OperationStepLog::close();
        m_server->clearInjections();
        // A fresh print store is made before the view that reads it.
        m_printPrefs = std::make_unique<Preferences>(m_fx->env.path() + "/print-prefs.json");
        m_view
            = std::make_unique<SellReturnView>(std::make_shared<SupabaseSalesRecordsBackend>(m_client), m_store->prefs,
                                               MemoListParts::programPrint(*m_printPrefs, Clock::real()));
        m_view->resize(1000, 800);
        m_view->show();
        openMemo("S-00007");
        // The next page opens the memo with the quantity that was sent, locked.
        QCOMPARE(qtyInput(0)->text(), QString("1"));
        QVERIFY(qtyInput(0)->isReadOnly());
        QVERIFY(m_view->findChild<QLabel*>("returnPendingNote")->isVisible());
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        // One return call over both program runs.
        QCOMPARE(calls("process_return_transaction_from_memo"), 1);
        QCOMPARE(stock(items.first()), stockBefore + 1);
        QCOMPARE(methodAmount("cash"), cashBefore - 100);
        QCOMPARE(m_server->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "S-00007r" } }).size(), 1);
        QVERIFY(!qtyInput(0)->isReadOnly());
    }

    void aReturnWithoutAnAnswerIsRetriedUnderItsKey()
    {
        openOnServer();
        const QStringList items = demoItems(1);
        const double stockBefore = stock(items.first());
        sell("S-00008", 0, items);
        openMemo("S-00008");
        QTest::keyClicks(qtyInput(0), "1");
        const double cashBefore = methodAmount("cash");
        // The backend returns the goods but its answer comes too late; meanwhile the cashier searches on.
        m_client->setDefaultTimeoutMs(1500);
        m_server->injectAnswerHold("process_return_transaction_from_memo", 6000);
        QTest::mouseClick(m_view->findChild<QPushButton*>("confirmReturnButton"), Qt::LeftButton);
        QWidget* question = nullptr;
        QTRY_VERIFY((question = m_view->findChild<QWidget*>("messageDialog")) && question->isVisible());
        QTest::mouseClick(question->findChild<QPushButton*>("dialogConfirmButton"), Qt::LeftButton);
        // The cashier searches on while the return waits for its answer.
        type("zzzz");
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isReturnRunning(), 10000);
        m_client->setDefaultTimeoutMs(backend::SupabaseClient::kDefaultTimeoutMs);
        QVERIFY2(m_view->lastMessage().startsWith("Return failed: "), qPrintable(m_view->lastMessage()));
        // Opened again, the memo keeps the entry as it was sent.
        openMemo("S-00008");
        QCOMPARE(qtyInput(0)->text(), QString("1"));
        QVERIFY(qtyInput(0)->isReadOnly());
        // The held return lands on the server, raising stock by 1.
        QTRY_COMPARE_WITH_TIMEOUT(stock(items.first()), stockBefore + 1, 5000);

        m_server->clearInjections();
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));
        // The retry under the same key leaves stock at +1.
        QCOMPARE(stock(items.first()), stockBefore + 1);
        QCOMPARE(methodAmount("cash"), cashBefore - 100);
        QCOMPARE(m_server->rows("sell_history", { { "woner_uid", m_shop.uid }, { "memo_id", "S-00008r" } }).size(), 1);
    }

    void aCounterMemoAndItsDownloadedCopySendTheSameIds()
    {
        openOnServer();
        const QStringList items = demoItems(1);
        sell("S-00006", 0, items);
        openMemo("S-00006");
        QTest::keyClicks(qtyInput(0), "1");
        confirm();
        QTRY_COMPARE(m_view->lastMessage(), QString("Return completed successfully."));

        // The copy on this computer goes; the search downloads the server's memo.
        FinalMemoDB::deleteMemo(m_shop.uid, "S-00006");
        // Clearing the query empties the list, so the next search has to download the memo from
        // the server.
        type("");
        openMemo("S-00006");
        QTest::keyClicks(qtyInput(0), "1");
        confirm();
        // Both returns must succeed, so the message list holds the success message twice.
        QTRY_COMPARE(m_view->messages().count("Return completed successfully."), 2);
        QList<QJsonObject> sent;
        for (const auto& r : m_server->callLog())
            if (r.name == "process_return_transaction_from_memo")
                sent << r.args.toObject().value("p_items").toArray().first().toObject();
        QCOMPARE(sent.size(), 2);
        // The downloaded copy sends the same final ids as the counter's own copy, and the first
        // copy's item id is the line's item id.
        QCOMPARE(sent.at(1).value("final_item_id"), sent.at(0).value("final_item_id"));
        QCOMPARE(sent.at(1).value("final_history_id"), sent.at(0).value("final_history_id"));
        QCOMPARE(sent.at(0).value("final_item_id").toString(), items.first());
    }

private:
    // Builds the page over the scripted backend with a new environment, a new preferences store
    // and no print action. The memo store is closed first so that nothing from a previous test
    // stays open.
    void openWithFake()
    {
        m_env = std::make_unique<TestEnv>();
        m_store = std::make_unique<TempPreferences>(); // no one signed in on this computer
        FinalMemoDB::close();
        m_fake = std::make_shared<FakeSalesRecordsBackend>();
        m_view = std::make_unique<SellReturnView>(m_fake, m_store->prefs, nullptr);
        m_view->resize(1000, 800);
        m_view->show();
    }

    /// A memo of one line (qty 2, 200 charged) with this due, opened into the preview.
    void openMemoWithFake(double due)
    {
        openWithFake();
        m_fake->customerDues.insert("01711000001", due); // the customer owes the memo's due
        FinalMemoDB::saveFinalMemo(counterMemo(m_fake->owner, "T-00031", due, { "napa" }));
        openMemo("T-00031");
    }

    // Starts the demo shop, saves a staff session into the preferences, and builds the page on the
    // records backend over the client. The print action is the program's own unless the test
    // passes one.
    void openOnServer(MemoListParts::PrintAction print = {})
    {
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop));
        FinalMemoDB::close();
        // The staff name saved here is the performer that the return calls must carry, as the
        // failed-booking test checks.
        QVERIFY(LocalSession::saveNow(m_store->prefs, m_shop.uid, "key-1", "cashier1", m_shop.email, "session-1"));
        m_printPrefs = std::make_unique<Preferences>(m_fx->env.path() + "/print-prefs.json");
        m_view = std::make_unique<SellReturnView>(
            std::make_shared<SupabaseSalesRecordsBackend>(m_client), m_store->prefs,
            print ? std::move(print) : MemoListParts::programPrint(*m_printPrefs, Clock::real()));
        m_view->resize(1000, 800);
        m_view->show();
    }

    /// The texts of each return line row: name, discount, qty, up and tp.
    QList<QStringList> lineRows() const
    {
        QList<QStringList> rows;
        for (QWidget* row : m_view->findChildren<QWidget*>("returnLineRow")) {
            QStringList texts;
            for (QLabel* l : row->findChildren<QLabel*>())
                texts << l->text();
            // Keeps only the first five labels of each row, the ones the tests compare.
            rows << texts.mid(0, 5);
        }
        return rows;
    }

    /// The program goes away (its step log closed, the server's injections and call log cleared) and the next one
    /// opens the page.
    void restartPage()
    {
        // The view is dropped and the step log closed, as a program that went away would leave
        // them. Clearing the call log makes calls() and restReads() count only what the new page
        // does.
        m_view.reset();
        OperationStepLog::close();
        m_server->clearInjections();
        m_server->clearCallLog();
        m_view
            = std::make_unique<SellReturnView>(std::make_shared<SupabaseSalesRecordsBackend>(m_client), m_store->prefs,
                                               MemoListParts::programPrint(*m_printPrefs, Clock::real()));
        m_view->resize(1000, 800);
        m_view->show();
    }

    /// The value of a row of the memo's summary block, empty when the row is hidden.
    QString summaryValue(const QString& label) const
    {
        // Matches rows by their label property and checks visibility against the view, so a hidden
        // row reads as empty.
        for (QWidget* row : m_view->findChildren<QWidget*>("summaryRow"))
            if (row->property("label").toString() == label && row->isVisibleTo(m_view.get()))
                return row->findChild<QLabel*>("summaryValue")->text();
        return {};
    }

    // Sets the whole query at once instead of typing it key by key; each call replaces the
    // previous query.
    void type(const QString& query)
    {
        auto* input = m_view->findChild<QLineEdit*>("returnSearchInput");
        input->setText(query);
    }

    void tapRow(const QString& memoId)
    {
        // Clicks 10 pixels inside every row that has this memo id.
        for (QWidget* row : m_view->findChildren<QWidget*>("memoRow"))
            if (row->property("memoId").toString() == memoId)
                QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
    }

    void openMemo(const QString& memoId)
    {
        // The last four characters make the query, e.g. S-00021 gives 0021, above the
        // three-character minimum. A memo that is not on this computer is downloaded by that
        // search.
        type(memoId.right(4));
        QTRY_VERIFY_WITH_TIMEOUT(rowIds(m_view.get()).contains(memoId), 10000);
        tapRow(memoId);
        QTRY_VERIFY_WITH_TIMEOUT(m_view->search().selectedMemo() && m_view->search().selectedMemo()->memoId == memoId,
                                 10000);
        // An open memo shows its item table.
        QVERIFY(m_view->findChild<QWidget*>("itemTable"));
    }

    QLineEdit* qtyInput(int index) const
    {
        // Returns null when the line has no quantity field; the tests use this to see that a line
        // was fully returned.
        return m_view->findChild<QLineEdit*>(QString("returnQtyInput_%1").arg(index));
    }

    PaymentMethodDialog* openSplitDialog()
    {
        QTest::mouseClick(m_view->findChild<QPushButton*>("refundMethodButton"), Qt::LeftButton);
        PaymentMethodDialog* dialog = nullptr;
        // QTRY_VERIFY returns from the enclosing function when it fails, which only compiles in a
        // function returning void, so it runs inside a lambda. On failure the dialog pointer stays
        // null.
        [&] { QTRY_VERIFY_WITH_TIMEOUT((dialog = m_view->findChild<PaymentMethodDialog*>()), 10000); }();
        return dialog;
    }

    void confirm()
    {
        QTest::mouseClick(m_view->findChild<QPushButton*>("confirmReturnButton"), Qt::LeftButton);
        QWidget* question = nullptr;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT((question = m_view->findChild<QWidget*>("messageDialog")) && question->isVisible(),
                                     10000);
        }();
        // The question's button must read CONFIRM before it is pressed.
        QCOMPARE(question->findChild<QPushButton*>("dialogConfirmButton")->text(), QString("CONFIRM"));
        QTest::mouseClick(question->findChild<QPushButton*>("dialogConfirmButton"), Qt::LeftButton);
        // Returns only once the return has stopped running, whether it succeeded or not.
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isReturnRunning(), 10000);
    }

    QStringList demoItems(int count) const
    {
        QStringList ids;
        // Takes the first count item ids from the shop's stock rows, in the order the server
        // returns them.
        for (const QJsonValue& v : m_server->rows("all_client_data", { { "owner_uid", m_shop.uid } }))
            if (ids.size() < count)
                ids << v.toObject().value("item_id").toString();
        return ids;
    }

    /// The memo saved on the server and kept on this computer, as the counter does: sold to a customer who owed
    /// `previous`, leaving `due` owed in all; its due record follows unless `recordDue` is false (it never landed).
    void sell(const QString& memoId, double due, const QStringList& itemIds, const QString& mobile = "01711000001",
              double previous = 0, bool recordDue = true)
    {
        // The memo starts as counterMemo builds it. The previous due then joins the payable and
        // paid follows from it, e.g. 200 + 150 = 350 payable with a due of 50 gives 300 paid.
        FinalMemo memo = counterMemo(m_shop.uid, memoId, due, itemIds, mobile);
        memo.previousDue = previous;
        memo.payable += previous;
        memo.paid = memo.payable - due;
        QJsonArray lines;
        for (const QVariant& v : memo.items) {
            const QVariantMap l = v.toMap();
            // Each server line mirrors the local memo's line: the same ids, 2 units, buying price
            // 150, MRP 220 and 200 charged.
            lines.append(QJsonObject { { "item_id", l.value("item_id").toString() },
                                       { "history_id", l.value("history_id").toString() },
                                       { "sell_date", "2025-03-04" },
                                       { "name", l.value("name").toString() },
                                       { "company", "Beximco" },
                                       { "date_time", "04-03-2025 10:15 AM" },
                                       { "qty", 2 },
                                       { "bby", 150 },
                                       { "bmp", 220 },
                                       { "csp", 200 },
                                       { "snm", "owner" } });
        }
        recordSales(*m_server, m_shop.uid, lines); // sold at the counter before the memo was saved
        // The subtotal uses 220 a line and the discount 20 a line, giving the 200 each line is
        // charged.
        awaitOk(m_client->rpc("save_sell_history_and_memo",
                              { { "p_items", lines },
                                { "p_memo_id", memoId },
                                { "p_sub_total", 220.0 * lines.size() },
                                { "p_disc", 20.0 * lines.size() },
                                { "p_prev_due", previous },
                                { "p_payable", memo.payable },
                                { "p_paid", memo.paid },
                                { "p_due", due },
                                { "p_mobile", mobile },
                                { "p_name", "Rahim" },
                                { "p_date_time", "04-03-2025 10:15 AM" } }));
        // The due record is written only when it is wanted, something is owed and a mobile is set.
        // An empty mobile or no due at all writes none.
        if (recordDue && (previous > 0 || due > 0) && !mobile.isEmpty())
            awaitOk(m_client->rpc("save_customer_due_record",
                                  { { "p_mobile", mobile },
                                    { "p_customer_name", "Rahim" },
                                    { "p_previous_due", previous },
                                    { "p_current_due", due },
                                    { "p_record_text", "sale" },
                                    { "p_perform_by", "owner" },
                                    { "p_record_date_time", "2025-03-04 / 10:15 AM" } }));
        // Saved on this computer last, so the memo is kept there as the counter leaves it.
        FinalMemoDB::saveFinalMemo(memo);
    }

    void addMethod(const QString& key, const QString& name)
    {
        // A method row that starts at 0, so its amount afterwards is exactly what was booked on
        // it.
        m_server->insertRow(
            "client_payment_method",
            { { "uid", m_shop.uid }, { "method_key", key }, { "method_name", name }, { "amount", 0 }, { "count", 0 } });
    }

    double methodAmount(const QString& key) const
    {
        const QJsonArray rows
            = m_server->rows("client_payment_method", { { "uid", m_shop.uid }, { "method_key", key } });
        // Returns 0 when the method has no row.
        return rows.isEmpty() ? 0 : rows.first().toObject().value("amount").toDouble();
    }

    int restReads(const QString& table) const
    {
        int n = 0;
        for (const auto& r : m_server->callLog())
            n += r.kind == "rest" && r.name.contains(table) ? 1 : 0;
        return n;
    }

    double dueCollectedTotal() const
    {
        const QJsonArray rows
            = m_server->rows("total_other_record", { { "owner_uid", m_shop.uid }, { "chart", "chartb" } });
        // Reads cntg from the shop's chartb row, or 0 when there is none.
        return rows.isEmpty() ? 0 : rows.first().toObject().value("cntg").toDouble();
    }

    /// The return records in the customer's history.
    int returnRecords(const QString& mobile) const
    {
        int n = 0;
        for (const QJsonValue& row :
             m_server->rows("customer_due", { { "uid", m_shop.uid }, { "customer", "record" }, { "mobile", mobile } }))
            for (const QJsonValue& e : row.toObject().value("buy_hist").toArray())
                n += e.toObject().value("action").toString() == "return" ? 1 : 0;
        return n;
    }

    double personDue(const QString& mobile) const
    {
        const QJsonArray rows
            = m_server->rows("customer_due", { { "uid", m_shop.uid }, { "customer", "person" }, { "mobile", mobile } });
        // Returns 0 when the customer has no person row.
        return rows.isEmpty() ? 0 : rows.first().toObject().value("amount").toDouble();
    }

    double stock(const QString& itemId) const
    {
        // Reads htl from the item's stock row.
        return m_server->rows("all_client_data", { { "owner_uid", m_shop.uid }, { "item_id", itemId } })
            .first()
            .toObject()
            .value("htl")
            .toDouble();
    }

    int calls(const QString& name) const
    {
        int n = 0;
        // Counts only calls of kind rpc with exactly this name, and ignores table reads.
        for (const auto& r : m_server->callLog())
            n += r.kind == "rpc" && r.name == name ? 1 : 0;
        return n;
    }

    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Preferences> m_printPrefs; // the reprint's printer store; outlives the view
    std::shared_ptr<FakeSalesRecordsBackend> m_fake;
    std::unique_ptr<ClientBackendFixture> m_fx;
    // Set by startDemoShop; the fake-backend tests leave it null.
    LocalBackend* m_server = nullptr;
    SupabaseClient* m_client = nullptr;
    localbackend::DemoShop m_shop;
    // Created with the test object. openWithFake replaces it, while openOnServer writes its
    // session into whichever store is there, and cleanup leaves it in place.
    std::unique_ptr<TempPreferences> m_store = std::make_unique<TempPreferences>();
    std::unique_ptr<SellReturnView> m_view;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSellReturnView)
#include "tst_sell_return_view.moc"
