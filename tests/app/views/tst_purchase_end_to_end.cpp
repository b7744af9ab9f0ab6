// A purchase list on the Add Purchase page against the in-process local backend and its demo shop: two lines of one
// supplier written two ways, an item of another supplier refused, and the list, Company and Total MRP back after the
// page is built again as after a restart. CTest runs it offscreen; scripts/e2e-purchase.sh runs it on a real X
// display and keeps screenshots.
#include "client_backend_fixture.h"
#include "db/all_item_db.h"
#include "db/line_list_store.h"
#include "platform/preferences.h"
#include "ui/common/message_dialog.h"
#include "views/stock_update_view.h"
#include "views/widgets/item_card.h"
#include "views/widgets/stock_update_dialog_panel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TstPurchaseEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> m_fx;

    static void saveScreenshot(QWidget& view, const QString& stage)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_PURCHASE_SCREENSHOTS");
        if (!folder.isEmpty())
            QVERIFY(view.grab().save(folder + "/purchase-" + stage + ".png"));
    }

    static QLineEdit* edit(QWidget& view, const char* name) { return view.findChild<QLineEdit*>(QLatin1String(name)); }

    /// Types the search, waits for the first card and taps it.
    static void pick(StockUpdateView& view, const QString& search)
    {
        auto* box = edit(view, "purchaseSearchInput");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, search);
        QTRY_VERIFY(!view.isSearchBusy() && !view.results().isEmpty());
        QTRY_VERIFY(!view.findChildren<ItemCard*>().isEmpty());
        QTest::mouseClick(view.findChildren<ItemCard*>().first(), Qt::LeftButton);
    }

    static void addLine(StockUpdateView& view, const QString& qty)
    {
        QTRY_VERIFY(view.isPanelShown());
        auto* panel = view.panel();
        QTest::keyClicks(panel->findChild<QLineEdit*>("panelQtyInput"), qty);
        const int before = view.lineRows().size();
        QTest::mouseClick(panel->findChild<QPushButton*>("panelAddButton"), Qt::LeftButton);
        QTRY_COMPARE(view.lineRows().size(), before + 1);
        QTRY_VERIFY(!view.isPanelShown());
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<ClientBackendFixture>();
        QVERIFY(m_fx->started);
        Preferences::instance().clear();
        m_fx->signInDemoShop();
        StockUpdateDB::clearAll();
    }

    void cleanup()
    {
        StockUpdateDB::store().close();
        AllItemDB::close();
        m_fx.reset();
    }

    void oneSupplierPerListSurvivesARestart()
    {
        {
            StockUpdateView view;
            view.resize(1000, 800);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QTRY_VERIFY(view.isLoaded());

            pick(view, "xeldrin");
            addLine(view, "5");
            QCOMPARE(edit(view, "purchaseCompany")->text(), QStringLiteral("SQUARE PHARMACEUTICALS PLC"));
            pick(view, "xetril");
            QTRY_VERIFY(view.isPanelShown()); // "Square Pharmaceuticals PLC " is the same supplier
            saveScreenshot(view, "panel-1000");
            addLine(view, "3");

            pick(view, "napa500");
            QTRY_VERIFY(!view.findChildren<MessageDialog*>().isEmpty());
            auto* dialog = view.findChildren<MessageDialog*>().last();
            QCOMPARE(dialog->title(), QStringLiteral("Different Company"));
            saveScreenshot(*dialog, "different-company");
            dialog->done(0);
            QVERIFY(!view.isPanelShown());
            QCOMPARE(view.lineRows().size(), 2);

            auto* clear = view.findChild<QLineEdit*>("purchaseSearchInput");
            clear->clear();
            QTRY_VERIFY(view.results().isEmpty());
            QCOMPARE(edit(view, "purchaseTotalMrp")->text(), QStringLiteral("53.00")); // 5 x 7 + 3 x 6
            saveScreenshot(view, "list-1000");
            view.resize(420, 800);
            QCoreApplication::processEvents();
            saveScreenshot(view, "list-420");
        }
        // As after a restart: the store's handle is opened again and the page built anew.
        StockUpdateDB::store().close();
        StockUpdateView again;
        again.resize(1000, 800);
        again.show();
        QTRY_VERIFY(again.isLoaded());
        QCOMPARE(again.lineRows().size(), 2);
        QCOMPARE(again.lineRows().first().value("full_name").toString(),
                 QStringLiteral("Xetril 0.5 mg Tablet 10x10 (pcs)"));
        QCOMPARE(edit(again, "purchaseCompany")->text(), QStringLiteral("SQUARE PHARMACEUTICALS PLC"));
        QCOMPARE(edit(again, "purchaseTotalMrp")->text(), QStringLiteral("53.00"));
        QCOMPARE(edit(again, "purchaseAdjustAmount")->text(), QStringLiteral("0"));
        QCOMPARE(edit(again, "purchaseDue")->text(), QStringLiteral("0"));
        saveScreenshot(again, "restarted");
    }
};

QTEST_MAIN(TstPurchaseEndToEnd)
#include "tst_purchase_end_to_end.moc"
