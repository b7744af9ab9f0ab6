/*
 * Exercises the purchase stock-update view through its public calls and named child widgets, with
 * a fake purchase backend in place of the network and a fresh test environment and preferences
 * file for each test. Each test primes the fake with rows, delays or errors, builds the view, then
 * drives searches, card taps, perform calls and field edits. It checks the view's messages, the
 * stored line list, the saved supplier and the money fields. takeDialogs reads and dismisses
 * message dialogs and snack reads the snack bar. init and cleanup bracket every test, so the
 * line-list store and item cache are closed before the temp folder is removed.
 */
#include "db/all_item_db.h"
#include "db/line_list_store.h"
#include "fake_purchase_backend.h"
#include "platform/preferences.h"
#include "platform/sqlite_db.h"
#include "test_env.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/stock_update_view.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Builds a backend row in the shape the fake returns, with item fields nested under "data" and htl
// at the top level. Passing QJsonValue::Undefined for dpr or sfx leaves that key out entirely,
// which is how the refusal cases make a row with a missing price.
QJsonObject itemRow(const QString& id, const QString& company, const QJsonValue& dpr = "10",
                    const QJsonValue& sfx = "8")
{
    QJsonObject data { { "isr", id },       { "ans", id },    { "str", "500 mg" },
                       { "bfs", "Tablet" }, { "unt", "pcs" }, { "bbg", company } };
    if (!dpr.isUndefined())
        data.insert("dpr", dpr);
    if (!sfx.isUndefined())
        data.insert("sfx", sfx);
    return { { "item_id", id }, { "htl", 40 }, { "jfx", "" }, { "data", data } };
}

// Mirrors a search-result card as handed to onCardTapped; bbg is the supplier the lock compares,
// so tests vary its spelling per tap while the item fields stay fixed.
QVariantMap record(const QString& id, const QString& company)
{
    return QVariantMap { { "iid", id },   { "isr", id },  { "ans", id },  { "bbg", company },
                         { "dpr", "10" }, { "sfx", "8" }, { "htl", "40" } };
}

// Makes a line-list entry to insert into the store before the view is built. currentDpr is set to
// the mrp, so every line built here starts from one price.
LineListEntry line(const QString& id, const QString& qty, const QString& mrp, const QString& tbuy = "0")
{
    LineListEntry e;
    e.itemId = id;
    e.fullName = id + " ()";
    e.qty = qty;
    e.dialogMrp = mrp;
    e.tbuy = tbuy;
    e.currentHtl = "1";
    e.currentDpr = mrp;
    e.currentSfx = "1";
    return e;
}

} // namespace

class TestStockUpdateView : public QObject
{
    Q_OBJECT

private:
    // cleanup resets these in a fixed order: view, stores, preferences, then environment, so
    // nothing still holds files in the temp folder when it goes.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Preferences> m_prefs;
    // Held by value and replaced by assignment in init, so primed rows, delays, errors and
    // recorded searches never carry over between tests.
    FakePurchaseBackend m_backend;
    std::unique_ptr<StockUpdateView> m_view;

    // Tests prime the backend and the store before calling this, because the view shows the saved
    // supplier and line list as soon as it is built.
    void build()
    {
        m_view = std::make_unique<StockUpdateView>(&m_backend, m_prefs.get());
        m_view->resize(1000, 800);
        m_view->show();
    }

    // Only visible dialogs count. Each is closed with done(0), and events are processed afterwards
    // so the closes settle; a later call therefore reports only dialogs raised since this one.
    QStringList takeDialogs()
    {
        QStringList out;
        for (auto* d : m_view->findChildren<MessageDialog*>()) {
            if (!d->isVisible())
                continue;
            out << d->title();
            d->done(0);
        }
        QCoreApplication::processEvents();
        return out;
    }

    QString snack()
    {
        // Gives an empty string when no snack bar is shown, so a comparison against an expected
        // message fails rather than crashing.
        auto* s = SnackBar::shown(m_view.get());
        return s ? s->text() : QString();
    }

    QLineEdit* edit(const char* name) { return m_view->findChild<QLineEdit*>(QLatin1String(name)); }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_prefs = std::make_unique<Preferences>(m_env->path() + "/prefs.json");
        m_backend = FakePurchaseBackend();
    }

    void cleanup()
    {
        m_view.reset();
        StockUpdateDB::store().close();
        AllItemDB::close();
        m_prefs.reset();
        m_env.reset();
    }

    void searchNeedsThreeCleanCharacters()
    {
        build();
        // "n,a" leaves two letters once the comma is stripped, below the minimum, so no request
        // reaches the backend.
        m_view->findChild<QLineEdit*>("purchaseSearchInput")->setText("n,a");
        QCOMPARE(m_view->searchMessage(), QStringLiteral("Type minimum 3 character"));
        QVERIFY(m_backend.searches.isEmpty());
        // "N-a,p" cleans to the lowercase key "nap" once punctuation is dropped, which is the key
        // primed here and the only search recorded.
        m_backend.searchRows.insert("nap", { itemRow("napa", "Beximco") });
        m_view->findChild<QLineEdit*>("purchaseSearchInput")->setText("N-a,p");
        QTRY_COMPARE(m_view->results().size(), 1);
        QCOMPARE(m_backend.searches, QStringList { "nap" });
        // A successful search also writes its results into the item cache under the backend's
        // owner.
        QVERIFY(AllItemDB::findItem("napa", "owner-1")); // cached on the way
        // With no owner, the second view refuses to search and reports the missing user instead of
        // calling the backend.
        m_backend.owner.clear();
        StockUpdateView noUser(&m_backend, m_prefs.get());
        QCoro::waitFor(noUser.searchItems("napa"));
        QCOMPARE(noUser.searchMessage(), QStringLiteral("User not found"));
    }

    void anOvertakenSearchNeverWins()
    {
        // "napa" is started first but answers after 150 ms, while "napx" answers after 20 ms, so
        // the older request finishes last.
        m_backend.searchRows.insert("napa", { itemRow("napa", "Beximco") });
        m_backend.searchDelayMs.insert("napa", 150);
        m_backend.searchRows.insert("napx", { itemRow("napx", "Beximco") });
        m_backend.searchDelayMs.insert("napx", 20);
        build();
        m_view->searchItems("napa");
        m_view->searchItems("napx");
        QVERIFY(m_view->isSearchBusy());
        QTRY_VERIFY(!m_view->isSearchBusy());
        QCOMPARE(m_view->results().first().value("iid").toString(), QStringLiteral("napx"));
        // After 200 ms the 150 ms reply has arrived; results must still hold only the newer
        // search's row.
        QTest::qWait(200); // the older answer has landed by now
        QCOMPARE(m_view->results().size(), 1);
        QCOMPARE(m_view->results().first().value("iid").toString(), QStringLiteral("napx"));
        // An older answer landing while a newer search runs leaves that search busy, without results.
        m_backend.searchDelayMs.insert("slow1", 50);
        // slow1 returns at 50 ms while slow2 is still pending until 600 ms; neither key has rows,
        // so the search ends with the empty-result message.
        m_backend.searchDelayMs.insert("slow2", 600);
        m_view->searchItems("slow1");
        m_view->searchItems("slow2");
        QTest::qWait(200);
        QVERIFY(m_view->isSearchBusy());
        QCOMPARE(m_view->results().size(), 0);
        QTRY_VERIFY(!m_view->isSearchBusy());
        QCOMPARE(m_view->searchMessage(), QStringLiteral("No item found"));
    }

    void searchFailureShowsErrorLoadingItems()
    {
        // Any non-empty searchError makes the fake search fail, which the view turns into a fixed
        // message and a cleared busy flag.
        m_backend.searchError = "offline";
        build();
        QCoro::waitFor(m_view->searchItems("napa"));
        QCOMPARE(m_view->searchMessage(), QStringLiteral("Error loading items"));
        QVERIFY(!m_view->isSearchBusy());
    }

    void supplierLockTakesOneSupplierWrittenManyWays()
    {
        // The first two rows give one supplier in different case and punctuation, and the third
        // gives another, so the lock's comparison is tested both ways.
        m_backend.items.insert("ace", itemRow("ace", "Square Pharmaceuticals PLC"));
        m_backend.items.insert("seclo", itemRow("seclo", "SQUARE pharmaceuticals plc."));
        m_backend.items.insert("napa", itemRow("napa", "Beximco Pharmaceuticals Ltd."));
        build();
        // With an empty list, the first tapped card sets the supplier preference and fills the
        // company field.
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square Pharmaceuticals PLC")));
        QVERIFY(m_view->isPanelShown());
        QCOMPARE(m_prefs->stringOr("purchase_current_company"), QStringLiteral("Square Pharmaceuticals PLC"));
        QCOMPARE(edit("purchaseCompany")->text(), QStringLiteral("Square Pharmaceuticals PLC"));
        // The third argument is the total buy; zero here, against 30 in
        // reReadTakesTheBackendsValues, which then reports "Item added with total buy".
        QCoro::waitFor(m_view->handlePerform("2", "10", "0", false));
        QCOMPARE(m_view->lineRows().size(), 1);
        QVERIFY(!m_view->isPanelShown());

        // Spaces around the name, letter case and a trailing full stop are all ignored, so this
        // tap opens the panel without a dialog.
        QCoro::waitFor(m_view->onCardTapped(record("seclo", " SQUARE pharmaceuticals plc. ")));
        QVERIFY(takeDialogs().isEmpty());
        QVERIFY(m_view->isPanelShown());
        // A different supplier raises "Different Company" and leaves the saved supplier as it was.
        QCoro::waitFor(m_view->onCardTapped(record("napa", "Beximco Pharmaceuticals Ltd.")));
        QCOMPARE(takeDialogs(), QStringList { "Different Company" });
        QCOMPARE(m_prefs->stringOr("purchase_current_company"), QStringLiteral("Square Pharmaceuticals PLC"));
        // Tapping an item already in the list is refused with its own dialog.
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square Pharmaceuticals PLC")));
        QCOMPARE(takeDialogs(), QStringList { "Item Already Added" });
    }

    void emptyListSetsTheSupplierBeforeAFailedReRead()
    {
        // The supplier is saved from the card before the backend re-read fails, so the preference
        // and company field keep it even though the panel never opens.
        m_backend.readError = "offline";
        build();
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square")));
        QCOMPARE(m_prefs->stringOr("purchase_current_company"), QStringLiteral("Square"));
        QCOMPARE(edit("purchaseCompany")->text(), QStringLiteral("Square"));
        QCOMPARE(snack(), QStringLiteral("Database থেকে price যাচাই করা যায়নি। আবার চেষ্টা করুন।"));
        QCOMPARE(takeDialogs(), QStringList { "Dialog Open Problem" });
    }

    void reReadRefusals_data()
    {
        // Four ways the re-read can refuse the item: no row, a missing price field, a non-numeric
        // price field, or a failing read. Each ends with a snack, no panel and one dialog.
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<QString>("message");
        QTest::newRow("no row") << QJsonObject() << false
                                << QStringLiteral("Database-এ item পাওয়া যায়নি। Select করা হয়নি।");
        QTest::newRow("dpr missing") << itemRow("ace", "Square", QJsonValue::Undefined) << false
                                     << QStringLiteral("Database-এ DPR/SFX missing বা invalid।");
        QTest::newRow("sfx abc") << itemRow("ace", "Square", "10", "abc") << false
                                 << QStringLiteral("Database-এ DPR/SFX missing বা invalid।");
        QTest::newRow("read failure") << itemRow("ace", "Square") << true
                                      << QStringLiteral("Database থেকে price যাচাই করা যায়নি। আবার চেষ্টা করুন।");
    }

    void reReadRefusals()
    {
        QFETCH(QJsonObject, row);
        QFETCH(bool, readFails);
        QFETCH(QString, message);
        // An empty row means the fake has nothing under "ace", which gives the not-found message.
        if (!row.isEmpty())
            m_backend.items.insert("ace", row);
        if (readFails)
            m_backend.readError = "offline";
        build();
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square")));
        QCOMPARE(snack(), message);
        QVERIFY(!m_view->isPanelShown());
        // A refused tap must not leave a selected item behind for a later perform to use.
        QVERIFY(!m_view->selectedItem());
        QCOMPARE(takeDialogs(), QStringList { "Dialog Open Problem" });
    }

    void reReadTakesTheBackendsValues()
    {
        // dpr is passed as a number and sfx as a string; both arrive in the panel as text, so 12.5
        // becomes "12.5".
        QJsonObject row = itemRow("ace", "Square", 12.5, "9");
        // A null htl reaches the panel as "0".
        row.insert("htl", QJsonValue::Null);
        m_backend.items.insert("ace", row);
        build();
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square")));
        QVERIFY(m_view->isPanelShown());
        QCOMPARE(m_view->panel()->params().currentDpr, QStringLiteral("12.5"));
        QCOMPARE(m_view->panel()->params().currentSfx, QStringLiteral("9"));
        QCOMPARE(m_view->panel()->params().currentHtl, QStringLiteral("0"));
        // The full name joins ans, str and bfs, with unt in brackets: "ace", "500 mg", "Tablet"
        // and "pcs" give "ace 500 mg Tablet (pcs)".
        QCOMPARE(m_view->panel()->params().fullName, QStringLiteral("ace 500 mg Tablet (pcs)"));
        QCoro::waitFor(m_view->handlePerform("3", "13", "30", true));
        const QVariantMap stored = StockUpdateDB::getItems().first();
        QCOMPARE(stored.value("tbuy").toString(), QStringLiteral("30"));
        QCOMPARE(stored.value("pmrp").toString(), QStringLiteral("0.50"));
        QCOMPARE(stored.value("current_dpr").toString(), QStringLiteral("12.5"));
        QCOMPARE(snack(), QStringLiteral("Item added with total buy"));
        // Once a line carries a total buy, the total-buy field shows the sum with three decimals
        // and becomes read-only.
        QCOMPARE(edit("purchaseTotalBuyPrice")->text(), QStringLiteral("30.000"));
        QVERIFY(edit("purchaseTotalBuyPrice")->isReadOnly());
        QCOMPARE(m_view->netPay(), QStringLiteral("30.003"));
    }

    void deletingTheLastLineEmptiesTheMoneyFields()
    {
        m_prefs->setString("purchase_current_company", "Square");
        StockUpdateDB::store().insertItem(line("ace", "3", "10"));
        build();
        QCOMPARE(edit("purchaseCompany")->text(), QStringLiteral("Square"));
        // One line of quantity 3 at MRP 10 gives a total MRP of 30.00.
        QCOMPARE(edit("purchaseTotalMrp")->text(), QStringLiteral("30.00"));
        edit("purchaseTotalBuyPrice")->setText("27");
        edit("purchasePaidAmount")->setText("20");
        edit("purchaseInvoiceId")->setText("INV-7");
        edit("purchaseAdjustAmount")->setText("5");
        edit("purchaseDue")->setText("7");
        // A total buy of 27 against an MRP of 30 is 3 below it, or 10 percent. The recompute runs
        // after the edit, hence the retrying compare.
        QTRY_COMPARE(m_view->lineRows().first().value("percent_text").toString(), QStringLiteral("10.000"));
        QCOMPARE(m_view->netPay(), QStringLiteral("27.003"));
        // Deleting the only line clears the supplier and every money field. Adjust and due go back
        // to "0" rather than empty.
        m_view->deleteLine(m_view->lineRows().first().value("id").toLongLong());
        QVERIFY(m_view->lineRows().isEmpty());
        QCOMPARE(edit("purchaseCompany")->text(), QString());
        QCOMPARE(edit("purchaseTotalBuyPrice")->text(), QString());
        QCOMPARE(edit("purchasePaidAmount")->text(), QString());
        QCOMPARE(edit("purchaseInvoiceId")->text(), QString());
        QCOMPARE(edit("purchaseAdjustAmount")->text(), QStringLiteral("0"));
        QCOMPARE(edit("purchaseDue")->text(), QStringLiteral("0"));
    }

    void aBurstOfTotalBuyEditsEndsAtTheFinalPercent()
    {
        // Twenty lines of one unit at MRP 10 give a total MRP of 200.
        for (int i = 0; i < 20; ++i)
            StockUpdateDB::store().insertItem(line(QString("item%1").arg(i), "1", "10"));
        build();
        auto* total = edit("purchaseTotalBuyPrice");
        total->setFocus();
        // Typing sends three edits in turn ("1", "15", "150"), and each can start a recompute; the
        // rows must end at the value for the last edit.
        QTest::keyClicks(total, "150");
        QCOMPARE(total->text(), QStringLiteral("150"));
        // 150 against 200 is 50 below, so 25 percent.
        QTRY_VERIFY(m_view->lineRows().first().value("percent_text").toString() == QStringLiteral("25.000"));
        // Every stored row is checked, not just the first displayed one, so a stale earlier
        // recompute on any line would show here.
        for (const QVariantMap& row : StockUpdateDB::getItems())
            QCOMPARE(row.value("percent_text").toString(), QStringLiteral("25.000"));
        QCOMPARE(m_view->netPay(), QStringLiteral("150.040")); // 20 x 7.502
    }

    void aStoreFailureIsLoggedAndTheListStays()
    {
        StockUpdateDB::store().insertItem(line("ace", "3", "10"));
        build();
        QCOMPARE(m_view->lineRows().size(), 1);
        // The file becomes unwritable under the open handle: every write now fails.
        StockUpdateDB::database().exec("PRAGMA query_only = ON");
        edit("purchaseTotalBuyPrice")->setText("27");
        // A short wait gives any pending recompute time to try its write.
        QTest::qWait(20);
        // The percent stays at its stored "0" because the failed write is not shown as applied.
        QCOMPARE(m_view->lineRows().first().value("percent_text").toString(), QStringLiteral("0"));
        m_view->deleteLine(m_view->lineRows().first().value("id").toLongLong());
        // The failed delete leaves the line in place, and the failed insert below does the same
        // for the added item.
        QCOMPARE(m_view->lineRows().size(), 1);
        m_backend.items.insert("napa", itemRow("napa", "Square"));
        QCoro::waitFor(m_view->onCardTapped(record("napa", "Square")));
        QCoro::waitFor(m_view->handlePerform("1", "10", "0", false));
        QCOMPARE(m_view->lineRows().size(), 1);
        // Writes are enabled again so cleanup can close the store normally.
        StockUpdateDB::database().exec("PRAGMA query_only = OFF");
    }

    void adjustAmountMakesWayForTyping()
    {
        build();
        auto* adjust = edit("purchaseAdjustAmount");
        // The adjust field shows "0" when idle, empties on focus-in so typing starts from blank,
        // and shows "0" again on focus-out when left empty.
        QCOMPARE(adjust->text(), QStringLiteral("0"));
        adjust->setFocus();
        QApplication::sendEvent(adjust, new QFocusEvent(QEvent::FocusIn));
        QCOMPARE(adjust->text(), QString());
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(adjust, &out);
        QCOMPARE(adjust->text(), QStringLiteral("0"));
    }

    void helpTextReadsAsWritten()
    {
        const QString text = StockUpdateView::purchaseHelpText();
        // Checks the start, two middle passages and the end of the help text, wording and
        // numbering exactly as the view returns them.
        QVERIFY(text.startsWith("1. Search and select an item from the left.\n\n2. Enter the purchase quantity.\n\n"
                                "2. Always Use latest MRP."));
        QVERIFY(text.contains("8. Click \"Save Purchase\".\n\n9. Confirm to complete the purchase."));
        QVERIFY(text.contains("Field Guide:\n• Total Buy Price:\n   Enter the original"));
        QVERIFY(text.endsWith("• The average buy price will be updated automatically."));
    }
};

QTEST_MAIN(TestStockUpdateView)
#include "tst_stock_update_view.moc"
