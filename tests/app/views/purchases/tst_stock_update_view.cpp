/*
 * Drives the purchase stock-update page against a fake backend in a throwaway environment. It
 * checks item search, the one-supplier rule, the backend re-read of prices before the line panel
 * opens, the linked money fields, and the two-step save of stock then invoice. init gives each
 * test slot a fresh TestEnv, preferences file and FakePurchaseBackend. cleanup destroys the view
 * before closing the static step log, line store and item cache, so nothing stays open into the
 * next slot. Namespace helpers build backend rows, tapped card records and stored lines, and class
 * helpers build the view, type into named fields and find or answer dialogs.
 */
#include "common/sqlite_db.h"
#include "db/all_item_db.h"
#include "db/line_list_store.h"
#include "fake_purchase_backend.h"
#include "message_log_capture.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "purchases/purchase_lines.h"
#include "shared/item_record.h"
#include "shared/operation_step_log.h"
#include "test_env.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/purchases/stock_update_view.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Builds one backend item row in which the id also fills isr and ans, and strength, form and unit
// are fixed. Passing QJsonValue::Undefined for dpr or sfx leaves that key out, which is how the
// re-read tests make a row with a missing price.
QJsonObject itemRow(const QString& id, const QString& company, const QJsonValue& dpr = "10",
                    const QJsonValue& sfx = "8")
{
    QJsonObject data { { "isr", id },       { "ans", id },    { "str", "500 mg" },
                       { "bfs", "Tablet" }, { "unt", "pcs" }, { "bbg", company } };
    if (!dpr.isUndefined())
        data.insert("dpr", dpr);
    if (!sfx.isUndefined())
        data.insert("sfx", sfx);
    // htl sits at the top level beside item_id, not inside data, so a test that changes htl edits
    // the returned object directly.
    return { { "item_id", id }, { "htl", 40 }, { "jfx", "" }, { "data", data } };
}

// Card record as passed to onCardTapped, with string prices dpr 10, sfx 8 and htl 40; its company
// text is what the supplier lock compares.
StockItem record(const QString& id, const QString& company)
{
    return StockItem::fromRecord({ { "iid", id },
                                   { "isr", id },
                                   { "ans", id },
                                   { "bbg", company },
                                   { "dpr", "10" },
                                   { "sfx", "8" },
                                   { "htl", "40" } });
}

// Stored purchase line whose current DPR copies the MRP and whose HTL and SFX are "1". The default
// tbuy of "0" is used as a line without a total buy price.
LineListEntry line(const QString& id, const QString& qty, const QString& mrp, const QString& tbuy = "0")
{
    LineListEntry e;
    e.itemId = id;
    // The " ()" suffix is what appears in the invoice text, as in "beta () | Qty: 2.5".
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
    // Directory for one slot's preferences file; created in init and dropped last in cleanup.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Preferences> m_prefs;
    // Held by value and reassigned in init, so queued rows, delays, errors and recorded calls
    // never carry over between slots; the view receives a pointer to it.
    FakePurchaseBackend m_backend;
    // Recreated by build(); some slots reset it and build again to act as an app restart.
    std::unique_ptr<StockUpdateView> m_view;

    // Call after seeding lines and preferences, because the slots expect the view to show them
    // right after construction. Showing it makes the isVisible checks on dialogs and child widgets
    // meaningful.
    void build()
    {
        m_view = std::make_unique<StockUpdateView>(&m_backend, m_prefs.get(), Clock::real());
        m_view->resize(1000, 800);
        m_view->show();
    }

    // Records the title of every visible MessageDialog and closes each one with done(0). It then
    // runs pending events so the view reacts before the next assertion. An empty result means no
    // dialog was raised.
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
        // A null result means no snack bar is showing, and the helper then returns an empty
        // string.
        auto* s = SnackBar::shown(m_view.get());
        return s ? s->text() : QString();
    }

    QLineEdit* edit(const char* name) { return m_view->findChild<QLineEdit*>(QLatin1String(name)); }

    /// Replaces a money field's text the way a user types it, key by key.
    void type(const char* name, const QString& text)
    {
        auto* e = edit(name);
        e->setFocus();
        // Selecting all first makes the key clicks overwrite the current text, such as the "0" in
        // Adjust, instead of appending to it.
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    // Order is total buy, paid, due, adjust, the same as the shown column in dueFollowsTypedMoney.
    QStringList fields()
    {
        return { edit("purchaseTotalBuyPrice")->text(), edit("purchasePaidAmount")->text(), edit("purchaseDue")->text(),
                 edit("purchaseAdjustAmount")->text() };
    }

    /// Answers the open "Confirm Purchase" with Yes (true) or No.
    void answerConfirm(bool yes)
    {
        MessageDialog* found = nullptr;
        // The dialog may open only after the view awaits something, so this polls until it is
        // visible.
        QTRY_VERIFY((found = visibleDialog("Confirm Purchase")) != nullptr);
        if (yes)
            found->accept();
        else
            found->reject();
    }

    // Returns the first visible dialog with this title; hidden dialogs that remain as children are
    // skipped.
    MessageDialog* visibleDialog(const QString& title)
    {
        for (auto* d : m_view->findChildren<MessageDialog*>()) {
            if (d->isVisible() && d->title() == title)
                return d;
        }
        return nullptr;
    }

    /// Fills a list of two lines from one supplier: "alpha" with a total buy price (qty 4, total 100), then the
    /// newer "beta" without one (qty 2.5).
    void twoLinePurchase()
    {
        // alpha is inserted first, so in the newest-first list it comes second, after beta.
        StockUpdateDB::insertItem(line("alpha", "4", "30", "100"));
        StockUpdateDB::insertItem(line("beta", "2.5", "10"));
        // With lines already stored, the supplier is read from this preference key when the view
        // is built.
        m_prefs->setString("purchase_current_company", "Acme Pharma Ltd.");
        build();
        QCOMPARE(m_view->lineRows().size(), 2);
        type("purchaseTotalBuyPrice", "300");
        type("purchasePaidAmount", "200");
        type("purchaseInvoiceId", "INV-9");
        // Due is 300 − 200 − 0 = 100, formatted to two decimals, while typed fields keep the text
        // exactly as typed.
        QCOMPARE(fields(), (QStringList { "300", "200", "100.00", "0" }));
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_prefs = std::make_unique<Preferences>(m_env->path() + "/prefs.json");
        // Assigning a new fake clears any state the previous slot queued on it.
        m_backend = FakePurchaseBackend();
    }

    void cleanup()
    {
        // The view is destroyed first, then the static stores are closed, then the preferences,
        // and the environment directory last.
        m_view.reset();
        OperationStepLog::close();
        StockUpdateDB::store().close();
        AllItemDB::close();
        m_prefs.reset();
        m_env.reset();
    }

    void searchNeedsThreeCleanCharacters()
    {
        build();
        // Removing the comma leaves only "na", two characters, so no backend search is sent.
        m_view->findChild<QLineEdit*>("purchaseSearchInput")->setText("n,a");
        QCOMPARE(m_view->searchMessage(), QStringLiteral("Type minimum 3 character"));
        QVERIFY(m_backend.searches.isEmpty());
        m_backend.searchRows.insert("nap", { itemRow("napa", "Beximco") });
        // "N-a,p" is lowercased with the dash and comma dropped, giving "nap", the key queued just
        // above.
        m_view->findChild<QLineEdit*>("purchaseSearchInput")->setText("N-a,p");
        QTRY_COMPARE(m_view->results().size(), 1);
        QCOMPARE(m_backend.searches, QStringList { "nap" });
        // A found row is also written to the local item cache under the item id and the backend
        // owner id.
        QVERIFY(AllItemDB::findItem("napa", "owner-1")); // cached on the way
        m_backend.owner.clear();
        // With no owner id, a second view stops the search before any result and reports the
        // missing user.
        StockUpdateView noUser(&m_backend, m_prefs.get(), Clock::real());
        QCoro::waitFor(noUser.searchItems("napa"));
        QCOMPARE(noUser.searchMessage(), QStringLiteral("User not found"));
    }

    void anOvertakenSearchNeverWins()
    {
        m_backend.searchRows.insert("napa", { itemRow("napa", "Beximco") });
        // napa answers after 150 ms and napx after 20 ms, so the later search finishes first.
        m_backend.searchDelayMs.insert("napa", 150);
        m_backend.searchRows.insert("napx", { itemRow("napx", "Beximco") });
        m_backend.searchDelayMs.insert("napx", 20);
        build();
        m_view->searchItems("napa");
        m_view->searchItems("napx");
        QVERIFY(m_view->isSearchBusy());
        QTRY_VERIFY(!m_view->isSearchBusy());
        // The newer search's answer is kept once it lands.
        QCOMPARE(m_view->results().first().id, QStringLiteral("napx"));
        // Waiting for the older answer proves that its late arrival does not replace or add to the
        // newer results.
        QTRY_VERIFY(m_backend.answered.contains("napa")); // the older answer has landed
        QCOMPARE(m_view->results().size(), 1);
        QCOMPARE(m_view->results().first().id, QStringLiteral("napx"));
        // An older answer landing while a newer search runs leaves that search busy, without results.
        m_backend.searchDelayMs.insert("slow1", 50);
        m_backend.searchDelayMs.insert("slow2", 600);
        m_view->searchItems("slow1");
        m_view->searchItems("slow2");
        QTRY_VERIFY(m_backend.answered.contains("slow1"));
        // slow1 has answered but slow2 is still pending, so busy stays on and the stale answer
        // adds nothing.
        QVERIFY(m_view->isSearchBusy());
        QCOMPARE(m_view->results().size(), 0);
        QTRY_VERIFY(!m_view->isSearchBusy());
        // No rows are queued for slow2, so its answer is empty and the view reports that no item
        // was found.
        QCOMPARE(m_view->searchMessage(), QStringLiteral("No item found"));
    }

    void searchFailureShowsErrorLoadingItems()
    {
        // Every search now fails; the view shows its error text and clears the busy flag.
        m_backend.searchError = "offline";
        build();
        QCoro::waitFor(m_view->searchItems("napa"));
        QCOMPARE(m_view->searchMessage(), QStringLiteral("Error loading items"));
        QVERIFY(!m_view->isSearchBusy());
    }

    // The supplier is locked by the first line, and later cards are compared against it.
    void supplierLockTakesOneSupplierWrittenManyWays()
    {
        m_backend.items.insert("ace", itemRow("ace", "Square Pharmaceuticals PLC"));
        m_backend.items.insert("seclo", itemRow("seclo", "SQUARE pharmaceuticals plc."));
        m_backend.items.insert("napa", itemRow("napa", "Beximco Pharmaceuticals Ltd."));
        build();
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square Pharmaceuticals PLC")));
        QVERIFY(m_view->isPanelShown());
        QCOMPARE(m_prefs->stringOr("purchase_current_company"), QStringLiteral("Square Pharmaceuticals PLC"));
        QCOMPARE(edit("purchaseCompany")->text(), QStringLiteral("Square Pharmaceuticals PLC"));
        // Adding the line closes the panel and leaves one row listed.
        QCoro::waitFor(m_view->handlePerform("2", "10", "0", false));
        QCOMPARE(m_view->lineRows().size(), 1);
        QVERIFY(!m_view->isPanelShown());

        // The company differs only in letter case, outer spaces and a trailing dot, and it is
        // accepted with no dialog.
        QCoro::waitFor(m_view->onCardTapped(record("seclo", " SQUARE pharmaceuticals plc. ")));
        QVERIFY(takeDialogs().isEmpty());
        QVERIFY(m_view->isPanelShown());
        QCoro::waitFor(m_view->onCardTapped(record("napa", "Beximco Pharmaceuticals Ltd.")));
        // A different supplier raises a dialog and leaves the stored supplier unchanged.
        QCOMPARE(takeDialogs(), QStringList { "Different Company" });
        QCOMPARE(m_prefs->stringOr("purchase_current_company"), QStringLiteral("Square Pharmaceuticals PLC"));
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square Pharmaceuticals PLC")));
        // Tapping an item already on the list is refused with its own dialog.
        QCOMPARE(takeDialogs(), QStringList { "Item Already Added" });
    }

    // With an empty list, the tapped card's company becomes the supplier before the backend
    // re-read. A failing read therefore leaves the supplier set while still showing the read-error
    // snack and a dialog.
    void emptyListSetsTheSupplierBeforeAFailedReRead()
    {
        m_backend.readError = "offline";
        build();
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square")));
        QCOMPARE(m_prefs->stringOr("purchase_current_company"), QStringLiteral("Square"));
        QCOMPARE(edit("purchaseCompany")->text(), QStringLiteral("Square"));
        QCOMPARE(snack(), QStringLiteral("Database থেকে price যাচাই করা যায়নি। আবার চেষ্টা করুন।"));
        QCOMPARE(takeDialogs(), QStringList { "Dialog Open Problem" });
    }

    // Four ways the re-read refuses to open the panel: no backend row, a missing dpr, a
    // non-numeric sfx, or a failing read. Each shows its own snack text.
    void reReadRefusals_data()
    {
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
        // An empty row leaves the fake with no entry for ace.
        if (!row.isEmpty())
            m_backend.items.insert("ace", row);
        if (readFails)
            m_backend.readError = "offline";
        build();
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square")));
        QCOMPARE(snack(), message);
        QVERIFY(!m_view->isPanelShown());
        QVERIFY(!m_view->selectedItem());
        // Each refusal leaves no panel and no selected item, and raises the same dialog.
        QCOMPARE(takeDialogs(), QStringList { "Dialog Open Problem" });
    }

    void reReadTakesTheBackendsValues()
    {
        // The backend prices differ from the card's dpr 10 and sfx 8, and dpr is given as a number
        // rather than a string.
        QJsonObject row = itemRow("ace", "Square", 12.5, "9");
        row.insert("htl", QJsonValue::Null);
        m_backend.items.insert("ace", row);
        build();
        QCoro::waitFor(m_view->onCardTapped(record("ace", "Square")));
        QVERIFY(m_view->isPanelShown());
        // The panel shows the re-read values, not the card's: numeric 12.5 becomes "12.5", and a
        // null htl becomes "0".
        QCOMPARE(m_view->panel()->params().currentDpr, QStringLiteral("12.5"));
        QCOMPARE(m_view->panel()->params().currentSfx, QStringLiteral("9"));
        QCOMPARE(m_view->panel()->params().currentHtl, QStringLiteral("0"));
        // The full name joins ans, strength and form, with the unit in parentheses.
        QCOMPARE(m_view->panel()->params().fullName, QStringLiteral("ace 500 mg Tablet (pcs)"));
        // The last argument marks that a total buy price was given, so the stored line keeps tbuy
        // 30.
        QCoro::waitFor(m_view->handlePerform("3", "13", "30", true));
        const QVariantMap stored = StockUpdateDB::getItems().first();
        QCOMPARE(stored.value("tbuy").toString(), QStringLiteral("30"));
        QCOMPARE(stored.value("pmrp").toString(), QStringLiteral("0.50"));
        QCOMPARE(stored.value("current_dpr").toString(), QStringLiteral("12.5"));
        QCOMPARE(snack(), QStringLiteral("Item added with total buy"));
        QCOMPARE(edit("purchaseTotalBuyPrice")->text(), QStringLiteral("30.000"));
        // Once a line carries a total buy price, the page total is filled from the lines and
        // cannot be typed over.
        QVERIFY(edit("purchaseTotalBuyPrice")->isReadOnly());
        QCOMPARE(m_view->netPay(), QStringLiteral("30.003"));
    }

    void deletingTheLastLineEmptiesTheMoneyFields()
    {
        m_prefs->setString("purchase_current_company", "Square");
        StockUpdateDB::store().insertItem(line("ace", "3", "10"));
        build();
        QCOMPARE(edit("purchaseCompany")->text(), QStringLiteral("Square"));
        // Total MRP is qty 3 × MRP 10 = 30.00.
        QCOMPARE(edit("purchaseTotalMrp")->text(), QStringLiteral("30.00"));
        edit("purchaseTotalBuyPrice")->setText("27");
        edit("purchasePaidAmount")->setText("20");
        edit("purchaseInvoiceId")->setText("INV-7");
        edit("purchaseAdjustAmount")->setText("5");
        edit("purchaseDue")->setText("7");
        // The percent is recomputed later rather than on the keystroke, hence the polling: (30 −
        // 27) / 30 × 100 = 10, stored as "10.000".
        QTRY_COMPARE(m_view->lineRows().first().percent, 10.0);
        QCOMPARE(StockUpdateDB::getItems().first().value("percent_text").toString(), QStringLiteral("10.000"));
        QCOMPARE(m_view->netPay(), QStringLiteral("27.003"));
        // Removing the only line clears supplier, total, paid and invoice id, and resets adjust
        // and due to "0".
        m_view->deleteLine(m_view->lineRows().first().id);
        QVERIFY(m_view->lineRows().isEmpty());
        QCOMPARE(edit("purchaseCompany")->text(), QString());
        QCOMPARE(edit("purchaseTotalBuyPrice")->text(), QString());
        QCOMPARE(edit("purchasePaidAmount")->text(), QString());
        QCOMPARE(edit("purchaseInvoiceId")->text(), QString());
        QCOMPARE(edit("purchaseAdjustAmount")->text(), QStringLiteral("0"));
        QCOMPARE(edit("purchaseDue")->text(), QStringLiteral("0"));
    }

    void aLinePickedAgainStartsFromAnEmptyPanel()
    {
        m_prefs->setString("purchase_current_company", "Square");
        // zeta keeps the list non-empty, so the stored supplier stays set across the loop.
        StockUpdateDB::insertItem(line("zeta", "1", "10"));
        m_backend.items.insert("ace", itemRow("ace", "Square"));
        build();
        for (const QString& qty : { QStringLiteral("5000"), QStringLiteral("20") }) {
            QCoro::waitFor(m_view->onCardTapped(record("ace", "Square")));
            QVERIFY(m_view->isPanelShown());
            auto* qtyField = m_view->panel()->findChild<QLineEdit*>("panelQtyInput");
            auto* mrpField = m_view->panel()->findChild<QLineEdit*>("panelMrpInput");
            QCOMPARE(qtyField->text(), QString());
            // Each time the panel opens, quantity is empty and MRP comes from the backend dpr. The
            // previous pass's 5000 and 11 must not remain.
            QCOMPARE(mrpField->text(), QStringLiteral("10"));
            QTest::keyClicks(qtyField, qty);
            mrpField->setText("11");
            QTest::mouseClick(m_view->panel()->findChild<QPushButton*>("panelAddButton"), Qt::LeftButton);
            QTRY_VERIFY(!m_view->isPanelShown());
            const QVariantMap added = StockUpdateDB::getItems().first(); // newest first
            QCOMPARE(added.value("item_id").toString(), QStringLiteral("ace"));
            QCOMPARE(added.value("qty").toString(), qty);
            // Deleting the added line lets the next pass tap ace again without the already-added
            // dialog.
            m_view->deleteLine(added.value("id").toLongLong());
        }
    }

    void aBurstOfTotalBuyEditsEndsAtTheFinalPercent()
    {
        // Twenty lines of qty 1 at MRP 10 give a total MRP of 200.
        for (int i = 0; i < 20; ++i)
            StockUpdateDB::store().insertItem(line(QString("item%1").arg(i), "1", "10"));
        build();
        auto* total = edit("purchaseTotalBuyPrice");
        total->setFocus();
        QTest::keyClicks(total, "150");
        QCOMPARE(total->text(), QStringLiteral("150"));
        // Each keystroke may start a recompute, but only the final text counts: (200 − 150) / 200
        // × 100 = 25 for every line.
        QTRY_VERIFY(m_view->lineRows().first().percent == 25.0);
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
        MessageLogCapture log({ "corvanta.purchases" });
        // After a failed store write, the view keeps showing the unchanged stored rows.
        edit("purchaseTotalBuyPrice")->setText("27");
        // The shares are worked out on a zero timer; their write fails and changes nothing.
        QTRY_VERIFY(log.hasLineStartingWith("Purchase percent update failed: "));
        // The percent stays 0 because the failed write left the stored rows unchanged.
        QCOMPARE(m_view->lineRows().first().percent, 0.0);
        QCOMPARE(StockUpdateDB::getItems().first().value("percent_text").toString(), QStringLiteral("0"));
        m_view->deleteLine(m_view->lineRows().first().id);
        // Deleting also fails to write, so the row stays listed.
        QCOMPARE(m_view->lineRows().size(), 1);
        m_backend.items.insert("napa", itemRow("napa", "Square"));
        QCoro::waitFor(m_view->onCardTapped(record("napa", "Square")));
        QCoro::waitFor(m_view->handlePerform("1", "10", "0", false));
        // The add fails to store as well, and the list still has one row.
        QCOMPARE(m_view->lineRows().size(), 1);
        // Writes are allowed again so later slots start with a writable store.
        StockUpdateDB::database().exec("PRAGMA query_only = OFF");
    }

    void dueFollowsTypedMoney_data()
    {
        QTest::addColumn<QStringList>("typed"); // "field=text", in order
        QTest::addColumn<QStringList>("shown"); // total, paid, due, adjust
        // Adjust 50 on a total of 1000 refills paid with the maximum 950.00, leaving due 0.
        QTest::newRow("adjust refills paid") << QStringList { "purchaseTotalBuyPrice=1000", "purchaseAdjustAmount=50" }
                                             << QStringList { "1000", "950.00", "0", "50" };
        // Paid 600 leaves due 1000 − 50 − 600 = 350.00.
        QTest::newRow("paid leaves a due")
            << QStringList { "purchaseTotalBuyPrice=1000", "purchaseAdjustAmount=50", "purchasePaidAmount=600" }
            << QStringList { "1000", "600", "350.00", "50" };
        // Adjust above the total is held to 1000.00, which leaves nothing to pay.
        QTest::newRow("adjust above total") << QStringList { "purchaseTotalBuyPrice=1000", "purchaseAdjustAmount=1200" }
                                            << QStringList { "1000", "0", "0", "1000.00" };
        // The field keeps twelve whole digits, and Due is worked out from what it keeps.
        QTest::newRow("twenty digits of total")
            << QStringList { "purchaseTotalBuyPrice=12345678901234567890", "purchasePaidAmount=1000" }
            << QStringList { "123456789012", "1000", "123456788012.00", "0" };
        // Paid 2000 is held to the maximum 1000 − 50 = 950.00.
        QTest::newRow("paid above the maximum")
            << QStringList { "purchaseTotalBuyPrice=1000", "purchaseAdjustAmount=50", "purchasePaidAmount=2000" }
            << QStringList { "1000", "950.00", "0", "50" };
    }
    void dueFollowsTypedMoney()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, shown);
        build();
        for (const QString& t : typed)
            type(t.section('=', 0, 0).toLatin1().constData(), t.section('=', 1));
        QCOMPARE(fields(), shown);
        // The paid maximum is total minus adjust, never below zero; for example 1000 − 50 = 950.
        QCOMPARE(m_view->maxPaidAmount(), std::max(shown.at(0).toDouble() - shown.at(3).toDouble(), 0.0));
    }

    // Due is what Total Buy Price leaves after Adjust Amount and Paid Amount also when the lines set that total: the
    // save sends the Due shown, and the supplier is owed no more and no less than that remainder.
    void programMadeTotalBuyMovesDue()
    {
        StockUpdateDB::insertItem(line("alpha", "4", "30", "100"));
        build();
        // The line's tbuy of 100 fills the total, which is shown with three decimals.
        QCOMPARE(edit("purchaseTotalBuyPrice")->text(), QString("100.000"));
        QCOMPARE(edit("purchaseDue")->text(), QString("100.00"));
        type("purchasePaidAmount", "60");
        QCOMPARE(edit("purchaseDue")->text(), QString("40.00"));
        StockUpdateDB::insertItem(line("beta", "1", "80", "50"));
        // Reloading adds beta's tbuy 50, giving a total of 150. The typed paid of 60 is kept, so
        // due becomes 90.00.
        m_view->loadSqliteItems();
        QCOMPARE(edit("purchaseTotalBuyPrice")->text(), QString("150.000"));
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("60"));
        QCOMPARE(edit("purchaseDue")->text(), QString("90.00"));
        // A line taken off lowers the total below what was paid: Paid Amount is held to it, nothing is left owed.
        type("purchasePaidAmount", "140");
        QCOMPARE(edit("purchaseDue")->text(), QString("10.00"));
        // The first row is beta, the newest, so its 50 leaves. Paid 140 is held to the new total
        // of 100.00 and due drops to 0.
        m_view->deleteLine(m_view->lineRows().first().id);
        QCOMPARE(edit("purchaseTotalBuyPrice")->text(), QString("100.000"));
        QCOMPARE(edit("purchasePaidAmount")->text(), QString("100.00"));
        QCOMPARE(edit("purchaseDue")->text(), QString("0"));
    }

    void amountCleaner_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        // Rounding is to three decimals, so 0.0004 falls to 0 and 12.3456 rounds up to 12.346.
        QTest::newRow("below the rounding") << 0.0004 << 0.0;
        QTest::newRow("three decimals") << 12.3456 << 12.346;
        QTest::newRow("negative") << -2.0004 << -2.0;
    }
    void amountCleaner()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(StockUpdateView::cleanPaymentAmount(in), out);
    }

    void onlyPaidEmptyMarksOnlyPaid()
    {
        twoLinePurchase();
        edit("purchasePaidAmount")->clear();
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        // An empty paid amount on save flags only that field; the other fields stay unflagged.
        QCOMPARE(m_view->hasFieldError(StockUpdateView::Field::Paid), true);
        for (auto f : { StockUpdateView::Field::Company, StockUpdateView::Field::Adjust,
                        StockUpdateView::Field::TotalBuy, StockUpdateView::Field::InvoiceId })
            QVERIFY(!m_view->hasFieldError(f));
        // The error is also set as a fieldError property on the edit itself.
        QVERIFY(edit("purchasePaidAmount")->property("fieldError").toBool());
        QVERIFY(!edit("purchaseInvoiceId")->property("fieldError").toBool());
        QVERIFY(!visibleDialog("Confirm Purchase"));
        // A field error stops the save before the confirmation dialog and before any backend call.
        QVERIFY(m_backend.stockActions.isEmpty());
        type("purchasePaidAmount", "5");
        QVERIFY(!m_view->hasFieldError(StockUpdateView::Field::Paid)); // an edit clears it
    }

    void saveSendsTheParametersAndTheInvoice()
    {
        twoLinePurchase();
        const QList<StockListLine> rows = m_view->lineRows();
        const QString netPay = m_view->netPay();
        // The rows and net pay are captured before saving, because a successful save empties the
        // list.
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        answerConfirm(true);
        QTRY_VERIFY(visibleDialog("Invoice Saved"));
        visibleDialog("Invoice Saved")->accept();
        QTRY_COMPARE(snack(), QString("✅ Purchase saved successfully."));

        QCOMPARE(m_backend.stockActions.size(), 1);
        const QJsonObject a = m_backend.stockActions.first();
        QCOMPARE(a.value("p_owner_uid").toString(), QString("owner-1"));
        // The supplier id sent is the company name in lower case with spaces and punctuation
        // dropped.
        QCOMPARE(a.value("p_comid").toString(), QString("acmepharmaltd"));
        QCOMPARE(a.value("p_company_name").toString(), QString("Acme Pharma Ltd."));
        QCOMPARE(a.value("p_net_pay").toDouble(), netPay.toDouble());
        // p_paid_amount carries the total buy price of 300, and p_paid_given carries the typed
        // paid 200.
        QCOMPARE(a.value("p_paid_amount").toDouble(), 300.0);
        QCOMPARE(a.value("p_paid_given").toDouble(), 200.0);
        QCOMPARE(a.value("p_due").toDouble(), 100.0);
        QCOMPARE(a.value("p_adjust").toDouble(), 0.0);
        QCOMPARE(a.value("p_reason").toString(), QString("Purchase"));
        QCOMPARE(a.value("p_today").toString(), QDate::currentDate().toString("yyyy-MM-dd"));
        QVERIFY(a.value("p_idempotency_key").toString().endsWith(":stock"));
        const QJsonArray items = a.value("p_items").toArray();
        QCOMPARE(items.size(), 2);
        // Newest first; a decimal quantity keeps its decimals, a whole one goes as an integer.
        QCOMPARE(items.at(0).toObject().value("item_id").toString(), QString("beta"));
        QCOMPARE(items.at(0).toObject().value("dqty").toDouble(), 2.5);
        QCOMPARE(items.at(0).toObject().value("dbuy1").toDouble(), PurchaseLines::calcUnitBuy(rows.at(0)));
        QCOMPARE(items.at(1).toObject().value("item_id").toString(), QString("alpha"));
        QCOMPARE(QJsonDocument(items.at(1).toObject()).toJson(QJsonDocument::Compact).contains("\"dqty\":4,"), true);
        QCOMPARE(items.at(1).toObject().value("dmrp").toDouble(), 30.0);
        // alpha's unit buy comes from its own total buy price of 100 over qty 4.
        QCOMPARE(items.at(1).toObject().value("dbuy1").toDouble(), 25.001);

        QCOMPARE(m_backend.invoices.size(), 1);
        const QJsonObject inv = m_backend.invoices.first();
        // The invoice lists lines newest first and shows Buy only for a line with a total buy
        // price. It then gives the money fields as shown and the invoice id.
        const QString text = "Purchase\n\nbeta () | Qty: 2.5\nalpha () | Qty: 4 | Buy: 25.000\n\n"
                             "Invoice Cost : 300\nPaid Amount  : 200\nDue Amount   : 100.00\nAdjustment   : 0\n"
                             "Invoice ID   : INV-9";
        QCOMPARE(inv.value("item_name").toString(), text);
        QCOMPARE(inv.value("won_uid").toString(), QString("owner-1"));
        QCOMPARE(inv.value("inv_id").toString(), QString("INV-9"));
        QCOMPARE(inv.value("cname").toString(), QString("Acme Pharma Ltd."));
        QCOMPARE(m_view->makeInvoicePreviewText(), text);

        // The list, the supplier and the money fields are empty; the preview stays.
        QVERIFY(m_view->lineRows().isEmpty());
        QVERIFY(!m_prefs->contains("purchase_current_company"));
        QCOMPARE(fields(), (QStringList { "", "", "0", "0" }));
        // The preview panel stays visible after the save and keeps the saved invoice's totals.
        QVERIFY(m_view->findChild<QWidget*>("purchaseInvoicePreview")->isVisible());
        QCOMPARE(m_view->findChild<QLabel*>("previewTotal")->text(), QString("Invoice Cost : 300"));
    }

    void answeringNoSendsNothing()
    {
        twoLinePurchase();
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        answerConfirm(false);
        // A No answer ends the save with no backend call and leaves both lines in place.
        QTRY_VERIFY(!m_view->isSaveBusy());
        QVERIFY(m_backend.stockActions.isEmpty());
        QCOMPARE(m_view->lineRows().size(), 2);
    }

    void twoPressesAndASearchSendOneCall()
    {
        m_backend.searchRows.insert("alp", QJsonArray { itemRow("alpha", "Acme") });
        m_backend.searchDelayMs.insert("alp", 30);
        twoLinePurchase();
        auto* save = m_view->findChild<QPushButton*>("purchaseSaveButton");
        QTest::mouseClick(save, Qt::LeftButton);
        // The button is disabled on the press itself, so a second press cannot open a second
        // confirmation.
        QVERIFY(!save->isEnabled()); // before the confirmation is even answered
        // A second save request while the first is pending sends nothing more.
        m_view->confirmAndCallStockAction(); // a second press
        // A search that starts and ends meanwhile never enables it.
        m_view->searchItems("alp");
        QTRY_VERIFY(!m_view->isSearchBusy());
        QVERIFY(!save->isEnabled());
        answerConfirm(true);
        QTRY_VERIFY(visibleDialog("Invoice Saved"));
        // The button stays disabled while the success dialog is open, and is enabled again only
        // after it is accepted.
        QVERIFY(!save->isEnabled());
        visibleDialog("Invoice Saved")->accept();
        QTRY_VERIFY(save->isEnabled());
        QCOMPARE(m_backend.stockActions.size(), 1);
        QVERIFY(!visibleDialog("Confirm Purchase"));
    }

    void aFailureAfterTheStockLeavesTheListReadOnlyUntilSaved()
    {
        twoLinePurchase();
        // The stock step succeeds but the invoice step fails afterwards.
        m_backend.invoiceError = "insert refused";
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        answerConfirm(true);
        QTRY_COMPARE(snack(), QString("Purchase saved failed.: insert refused"));
        QTRY_VERIFY(!m_view->isSaveBusy());
        QCOMPARE(m_backend.stockActions.size(), 1);
        // Because stock was already sent, the list locks and a note shows until the invoice is
        // saved.
        QVERIFY(m_view->isListReadOnly());
        QVERIFY(m_view->findChild<QLabel*>("purchasePendingNote")->isVisible());
        QCOMPARE(m_view->lineRows().size(), 2);
        QVERIFY(edit("purchasePaidAmount")->isReadOnly());
        m_view->deleteLine(m_view->lineRows().first().id);
        // Deleting is ignored while the list is locked.
        QCOMPARE(m_view->lineRows().size(), 2);

        // After a restart the page still finishes the rest only.
        m_view.reset();
        // Rebuilding the view acts as a restart; the lock and the invoice id survive it.
        build();
        QVERIFY(m_view->isListReadOnly());
        QCOMPARE(edit("purchaseInvoiceId")->text(), QString("INV-9"));
        m_backend.invoiceError.clear();
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        answerConfirm(true);
        QTRY_VERIFY(visibleDialog("Invoice Saved"));
        visibleDialog("Invoice Saved")->accept();
        QTRY_COMPARE(snack(), QString("✅ Purchase saved successfully."));
        // The retry sends only the invoice, so there is still exactly one stock action.
        QCOMPARE(m_backend.stockActions.size(), 1);
        QCOMPARE(m_backend.invoices.size(), 1);
        QVERIFY(!m_view->isListReadOnly());
        QVERIFY(m_view->lineRows().isEmpty());
    }

    void aLostInvoiceAnswerStoresOneInvoice()
    {
        twoLinePurchase();
        // The fake stores the invoice but reports the call as failed.
        m_backend.invoiceAnswerLost = "connection reset";
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        answerConfirm(true);
        QTRY_COMPARE(snack(), QString("Purchase saved failed.: connection reset"));
        QTRY_VERIFY(!m_view->isSaveBusy());
        QCOMPARE(m_backend.invoices.size(), 1);
        m_backend.invoiceAnswerLost.clear();
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        answerConfirm(true);
        QTRY_VERIFY(visibleDialog("Invoice Saved"));
        visibleDialog("Invoice Saved")->accept();
        QTRY_COMPARE(snack(), QString("✅ Purchase saved successfully."));
        // The retry finishes without a second stored invoice.
        QCOMPARE(m_backend.invoices.size(), 1);
        QCOMPARE(m_backend.stockActions.size(), 1);
    }

    void aFailedStockStepChangesNothing()
    {
        twoLinePurchase();
        // If the stock step fails, no invoice is sent and the list stays editable with both lines.
        m_backend.stockError = "stock refused";
        QTest::mouseClick(m_view->findChild<QPushButton*>("purchaseSaveButton"), Qt::LeftButton);
        answerConfirm(true);
        QTRY_COMPARE(snack(), QString("Purchase saved failed.: stock refused"));
        QVERIFY(!m_view->isListReadOnly());
        QCOMPARE(m_view->lineRows().size(), 2);
        QVERIFY(m_backend.invoices.isEmpty());
    }

    void adjustAmountMakesWayForTyping()
    {
        build();
        auto* adjust = edit("purchaseAdjustAmount");
        QCOMPARE(adjust->text(), QStringLiteral("0"));
        adjust->setFocus();
        // Focus entering an adjust field that holds "0" empties it for typing.
        QApplication::sendEvent(adjust, new QFocusEvent(QEvent::FocusIn));
        QCOMPARE(adjust->text(), QString());
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(adjust, &out);
        // Leaving it empty puts "0" back.
        QCOMPARE(adjust->text(), QStringLiteral("0"));
    }

    void helpTextReadsAsWritten()
    {
        const QString text = StockUpdateView::purchaseHelpText();
        // Fragments of the help text are compared verbatim, including the numbering exactly as
        // written.
        QVERIFY(text.startsWith("1. Search and select an item from the left.\n\n2. Enter the purchase quantity.\n\n"
                                "2. Always Use latest MRP."));
        QVERIFY(text.contains("8. Click \"Save Purchase\".\n\n9. Confirm to complete the purchase."));
        QVERIFY(text.contains("Field Guide:\n• Total Buy Price:\n   Enter the original"));
        QVERIFY(text.endsWith("• The average buy price will be updated automatically."));
    }
};

#include "test_main.h"
// Expands the test_main.h macro with this class as the test to run; the moc include follows
// because Q_OBJECT is declared in this file.
CORVANTA_TEST_MAIN(TestStockUpdateView)
#include "tst_stock_update_view.moc"
