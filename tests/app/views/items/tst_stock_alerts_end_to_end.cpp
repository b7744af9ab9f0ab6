// The low-stock list and the expired write-off page against the in-process local backend and its demo shop: the
// low-stock page lists the demo's low items and narrows them to one supplier; two expired units of a demo item
// are written off, its stock on the backend falls by two and the write-off shows under "Expired Stock". CTest runs
// it offscreen; scripts/e2e-stock-alerts.sh runs it on a real X display and keeps screenshots.
#include "end_to_end_fixture.h"
#include "platform/clock.h"
#include "ui/common/snack_bar.h"
#include "views/items/expired_entry_view.h"
#include "views/items/low_stock_list_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/write_off_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// One screenshot saver shared by both test functions; each save call passes a widget and a short
// name for its image.
const e2e::Screenshots kShots("CORVANTA_STOCK_ALERTS_SCREENSHOTS", "stock-alerts-", 50);

} // namespace

class TstStockAlertsEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<EndToEndFixture> m_fx;
    // Raw pointer returned by the fixture's signIn. It is set afresh in each init, and the views
    // below are handed it.
    SupabaseClient* m_client = nullptr;

private slots:
    // Qt Test calls init before every test function, so each test gets a new fixture and a new
    // signed-in client, and no state leaks between the two tests.
    void init()
    {
        m_fx = std::make_unique<EndToEndFixture>();
        // The test stops here if sign-in returned no client, before any view is built on a null
        // pointer.
        m_client = m_fx->signIn();
        QVERIFY(m_client);
        // The owner session is saved as well as signed in; the test stops if saving fails.
        QVERIFY(m_fx->saveOwnerSession());
    }
    // Destroying the fixture after each test leaves nothing for the next test's init.
    void cleanup() { m_fx.reset(); }

    void lowStockListNarrowsToOneSupplier()
    {
        // The real clock is used here, so dates come from the wall clock rather than a mock.
        LowStockListView view(m_client, Clock::real());
        QVERIFY(e2e::shown(view));
        // The first load goes through the backend, so the test polls for up to ten seconds rather
        // than checking at once.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
        // These are lower bounds on the demo data, so extra low items in the demo do not break the
        // test.
        QVERIFY(view.items().size() >= 5);
        QVERIFY(view.companies().size() >= 4);
        // Each listed item has exactly one card, and no card is left over from another state.
        QCOMPARE(view.findChildren<ItemCard*>().size(), view.items().size());
        for (const StockItem& item : view.items())
            QVERIFY(item.stock.value_or(0) <= item.alertLevel.value_or(0));
        kShots.save(view, "low-stock");

        SupplierSelector* selector = view.selector();
        // The popup is opened the way a user would, by clicking the button found by its object
        // name.
        QTest::mouseClick(view.findChild<QWidget*>("supplierSelectorButton"), Qt::LeftButton);
        QTRY_VERIFY(selector->isPopupOpen());
        // Typing into the popup's search field narrows its rows until exactly one supplier is
        // left.
        QTest::keyClicks(selector->searchField(), "square");
        QTRY_COMPARE(selector->popupRows().size(), 1);
        kShots.save(*selector->findChild<QWidget*>("supplierPopup"), "supplier-menu");
        // The spy is made before the row is chosen, so the listSettled emitted by the reload it
        // starts cannot be missed.
        QSignalSpy settled(&view, &LowStockListView::listSettled);
        selector->choosePopupRow(0);
        // Waits for that one reload to finish before the items are read.
        QTRY_COMPARE(settled.size(), 1);
        QVERIFY(!view.items().isEmpty());
        for (const StockItem& item : view.items())
            QCOMPARE(item.company, QStringLiteral("Square Pharmaceuticals PLC"));
        kShots.save(view, "low-stock-square");
        // A second screenshot at a narrow width shows how the same list lays out there.
        view.resize(420, 800);
        kShots.save(view, "low-stock-420");
    }

    void writeOffTwoExpiredUnits()
    {
        const QString id = QStringLiteral("fenadin120mgtablet10x5pcs");
        // The stock is read from the backend before the write-off, so the later check tests a fall
        // of exactly two, whatever the demo starts with.
        const double before = m_fx->stockOf(id);
        ExpiredEntryView view(m_client, m_fx->prefs(), Clock::real());
        QVERIFY(e2e::shown(view));
        // Waits until the first load is over and the page knows who performs the write-off, giving
        // both up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading() && !view.performer().isEmpty(), 10000);
        QVERIFY(!view.records().isEmpty()); // the demo's earlier write-offs
        // Switches the page to entry mode, where typing searches the items that can be written
        // off.
        QTest::mouseClick(view.findChild<QPushButton*>("writeOffEntryButton"), Qt::LeftButton);
        QTest::keyClicks(view.findChild<QLineEdit*>("writeOffSearch"), "fenadin");
        // The search text has to match exactly one item, so the single card found next is that
        // item's.
        QTRY_COMPARE(view.items().size(), 1);
        auto* card = view.findChild<ItemCard*>();
        QVERIFY(card && card->isExpired());
        kShots.save(view, "expired-entry");

        // Clicking the card opens the write-off dialog; the test polls because the dialog may
        // appear after the click returns.
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_VERIFY(view.dialog());
        WriteOffDialog* dialog = view.dialog();
        QTest::keyClicks(dialog->findChild<QLineEdit*>("writeOffQty"), "2");
        kShots.save(*dialog, "expire-dialog");
        QTest::mouseClick(dialog->findChild<QPushButton*>("writeOffSave"), Qt::LeftButton);
        // The dialog goes away only once the save has completed, which may take up to ten seconds
        // against the backend.
        QTRY_VERIFY_WITH_TIMEOUT(!view.dialog(), 10000);
        QCOMPARE(SnackBar::shown(&view)->text(), QStringLiteral("Expire Entry completed successfully"));
        // The backend's own stock for the item, read again, is exactly two lower than before.
        QCOMPARE(m_fx->stockOf(id), before - 2);

        // The search is cleared first, so the records list that loads next is not filtered by
        // "fenadin".
        view.findChild<QLineEdit*>("writeOffSearch")->clear();
        QTest::mouseClick(view.findChild<QPushButton*>("writeOffRecordsButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 10000);
        // The test relies on the records coming newest first, so the write-off just made is at the
        // front.
        const WriteOffRules::Record newest = view.records().first();
        QVERIFY(newest.itemName.startsWith("Fenadin 120 mg Tablet"));
        QCOMPARE(newest.qty.toDouble(), 2.0);
        kShots.save(view, "expired-stock");
        view.resize(420, 800);
        kShots.save(view, "expired-stock-420");
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstStockAlertsEndToEnd)
#include "tst_stock_alerts_end_to_end.moc"
