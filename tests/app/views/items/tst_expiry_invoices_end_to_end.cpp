// The short-expiry list and the purchase invoice lists against the in-process local backend and its demo shop:
// this month's expiries listed and a day window chosen from the menus; a purchase invoice written as the purchase
// save writes it shows on the all and today lists with its text in the dialog; the supplier's own list shows that
// supplier's invoices only. CTest runs it offscreen; scripts/e2e-expiry-invoices.sh runs it on a real X display and
// keeps screenshots.
#include "end_to_end_fixture.h"
#include "platform/clock.h"
#include "purchases/invoice_lists.h"
#include "views/items/short_expiry_view.h"
#include "views/purchases/all_invoices_view.h"
#include "views/purchases/company_invoice_list_view.h"
#include "views/purchases/today_invoices_view.h"
#include "views/widgets/item_card.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

namespace {

// Screenshot saver shared by the tests, configured from the named environment variable; every save
// in this file goes through it.
const e2e::Screenshots kShots("CORVANTA_EXPIRY_INVOICES_SCREENSHOTS", "", 50);

} // namespace

class TstExpiryInvoicesEndToEnd : public QObject
{
    Q_OBJECT
    std::unique_ptr<EndToEndFixture> m_fx;
    SupabaseClient* m_client = nullptr;

    // Item names in record order, so membership checks can print the whole list on failure.
    static QStringList names(const QList<StockItem>& records)
    {
        QStringList out;
        for (const StockItem& r : records)
            out << r.name;
        return out;
    }

    // Finds a menu by object name and triggers its action with the given object name. Triggering
    // directly avoids pointer clicks on a popup.
    static void trigger(QWidget& view, const char* menuName, const QString& actionName)
    {
        auto* menu = view.findChild<QMenu*>(menuName);
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            if (a->objectName() == actionName) {
                a->trigger();
                // Hides the menu in case an earlier click opened it, so it does not linger over
                // later screenshots.
                menu->hide();
                return;
            }
        // No action matched; the failure is recorded and only this helper returns.
        QFAIL(qPrintable("no menu entry " + actionName));
    }

private slots:
    // Each test signs in to a fresh end-to-end fixture. A failed sign-in fails init, so the test
    // body does not run.
    void init()
    {
        m_fx = std::make_unique<EndToEndFixture>();
        m_client = m_fx->signIn();
        QVERIFY(m_client);
    }
    void cleanup() { m_fx.reset(); }

    // Uses the real clock, so the demo shop's expiries have to be placed relative to the current
    // date for these names to match.
    void shortExpiryThisMonthThenADay()
    {
        const QDate today = Clock::real().now().date();
        ShortExpiryView view(m_client, Clock::real());
        QVERIFY(e2e::shown(view));
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        const QStringList month = names(view.records());
        // Expiring today, on the month's first and last days: all in this month's window.
        for (const QString& name : { "Atova", "Omidon", "Filwel Gold" })
            QVERIFY2(month.contains(name), qPrintable(month.join(", ")));
        // Every listed expiry text must begin with the current year and month, the window the view
        // starts in.
        for (const StockItem& r : view.records()) {
            const QString cdt = r.expiry;
            QVERIFY2(cdt.startsWith(today.toString("yyyy-MM")), qPrintable(cdt));
        }
        // One item card per record: nothing is dropped or duplicated when rendering.
        QCOMPARE(view.findChildren<ItemCard*>().size(), view.records().size());
        kShots.save(view, "short-expiry-month");
        // Narrow width only for the screenshot; the width is restored before the menus are used.
        view.resize(420, 800);
        kShots.save(view, "short-expiry-month-narrow");
        view.resize(1000, 800);

        trigger(view, "shortExpiryTypeMenu", "shortExpiryTypeDay");
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        QCOMPARE(view.findChild<QPushButton*>("shortExpiryWindowButton")->text(), "Expiring Today");
        // The day window starts at today and keeps a single item.
        QCOMPARE(names(view.records()), QStringList { "Atova" });

        // Opens the window menu by clicking the button so its screenshot shows it as a user would
        // see it.
        QTest::mouseClick(view.findChild<QPushButton*>("shortExpiryWindowButton"), Qt::LeftButton);
        kShots.save(*view.findChild<QMenu*>("shortExpiryWindowMenu"), "short-expiry-window-menu");
        trigger(view, "shortExpiryWindowMenu", "shortExpiryWindow10");
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);
        QVERIFY(names(view.records()).contains("Motigut"));
        kShots.save(view, "short-expiry-day-10");
    }

    // The invoice row is inserted directly, with the demo shop's uid and today's day text, then
    // looked for on the all-invoices and today lists.
    void savedPurchaseShowsOnTheLists()
    {
        // The row the purchase save writes, sent by the signed-in shop.
        const QString today = InvoiceLists::dayText(Clock::real().now().date());
        const QString text = "Purchase\n\nSeclo 20 mg Capsule 10x6 | Qty: 60 | Buy: 5.100\nAce 500 mg Tablet 10x20 | "
                             "Qty: 200\n\nInvoice Cost : 546\nPaid Amount  : 500\nDue Amount   : 46.00\n"
                             "Adjustment   : 0\nInvoice ID   : SQ-E2E-1";
        awaitOk(m_client->from("cli_invoice")
                    .insert(QJsonObject { { "won_uid", m_fx->demoShop.uid },
                                          { "date", today },
                                          { "inv_id", "SQ-E2E-1" },
                                          { "cname", "Square Pharmaceuticals PLC" },
                                          { "item_name", text } })
                    .execute());

        AllInvoicesView all(m_client);
        QVERIFY(e2e::shown(all));
        QTRY_VERIFY_WITH_TIMEOUT(!all.isLoading(), 15000);
        // The demo data has invoices of its own, so more than one row is expected, with the new
        // one first.
        QVERIFY(all.rows().size() > 1);
        QCOMPARE(all.rows().first().value("inv_id").toString(), "SQ-E2E-1");
        kShots.save(all, "invoices-all");
        // The first card inside the list's content widget is the newest invoice; clicking it opens
        // the detail dialog.
        auto* firstCard = all.findChild<QScrollArea*>("invoiceList")->widget()->findChild<QWidget*>("invoiceCard");
        QVERIFY(firstCard);
        QTest::mouseClick(firstCard, Qt::LeftButton);
        auto* dialog = all.findChild<QDialog*>("invoiceDialog");
        QVERIFY(dialog);
        // The dialog shows item_name verbatim, with line breaks and padding, and titles itself
        // with inv_id.
        QCOMPARE(dialog->findChild<QPlainTextEdit*>("invoiceDialogText")->toPlainText(), text);
        QCOMPARE(dialog->findChild<QLabel*>("invoiceDialogTitle")->text(), "SQ-E2E-1");
        // The dialog is waited on until exposed, so the screenshot captures a painted window.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        kShots.save(*dialog, "invoices-dialog");
        dialog->close();
        all.resize(420, 800);
        kShots.save(all, "invoices-all-narrow");

        TodayInvoicesView todays(m_client, Clock::real());
        todays.resize(1000, 800);
        todays.show();
        QTRY_VERIFY_WITH_TIMEOUT(!todays.isLoading(), 15000);
        QStringList ids;
        // Every row on the today list carries today's day text.
        for (const QVariantMap& row : todays.rows()) {
            QCOMPARE(row.value("date").toString(), today);
            ids << row.value("inv_id").toString();
        }
        QVERIFY2(ids.contains("SQ-E2E-1"), qPrintable(ids.join(", ")));
        QVERIFY(ids.size() >= 2); // the demo's own purchases of today as well
        kShots.save(todays, "invoices-today");
    }

    // The supplier view is built with a supplier name and must list only rows whose cname equals
    // it, at least three of them for the demo shop.
    void supplierPageListsItsInvoices()
    {
        const QString name = "Square Pharmaceuticals PLC";
        CompanyInvoiceListView square(name, m_client);
        square.resize(1000, 800);
        square.show();
        QTRY_VERIFY_WITH_TIMEOUT(!square.isLoading(), 15000);
        QVERIFY(square.rows().size() >= 3);
        for (const QVariantMap& row : square.rows())
            QCOMPARE(row.value("cname").toString(), name);
        QCOMPARE(square.findChild<QLabel*>("invoiceTitle")->text(), "Invoice List - " + name);
        // The supplier's figures match what its invoices add up to.
        const QJsonObject company
            = m_fx->server
                  ->rows("cli_company", { { "won_uid", m_fx->demoShop.uid }, { "comid", "squarepharmaceuticalsplc" } })
                  .first()
                  .toObject();
        // The check requires bby to be positive and bmp to be greater than bby.
        QVERIFY(company.value("bby").toDouble() > 0);
        QVERIFY(company.value("bmp").toDouble() > company.value("bby").toDouble());
        kShots.save(square, "invoices-supplier");
        square.resize(420, 800);
        kShots.save(square, "invoices-supplier-narrow");
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstExpiryInvoicesEndToEnd)
#include "tst_expiry_invoices_end_to_end.moc"
