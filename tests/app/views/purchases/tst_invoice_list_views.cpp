/*
 * Tests the all-invoices, today's-invoices and one-supplier invoice pages against the in-process
 * local backend and its demo shop, with a mock clock set to 2025-03-10 15:00. Each test writes or
 * clears the shop's cli_invoice rows straight through the server, then openPage builds a fresh
 * view of the chosen page and waits until it stops loading before reading rows(), its cards or its
 * dialog. Data-driven tests choose the page through the Page column. cleanup resets the view
 * before the clock and the backend it was built from.
 */
#include "client_backend_fixture.h"
#include "mock_clock.h"

#include "local_backend/local_store.h"
#include "purchases/invoice_lists.h"
#include "ui/navigator.h"
#include "views/purchases/all_invoices_view.h"
#include "views/purchases/company_invoice_list_view.h"
#include "views/purchases/today_invoices_view.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// Selects which of the three views openPage builds; also used as a data column.
enum class Page { All, Today, Company };

QString labelText(QWidget* in, const char* objectName)
{
    auto* l = in->findChild<QLabel*>(objectName);
    return l ? l->text() : QStringLiteral("<none>");
}

// Looks for cards only inside the content widget of the scroll area named invoiceList, so widgets
// elsewhere in the view are not counted.
QList<QWidget*> cardsOf(QWidget* view)
{
    QList<QWidget*> out;
    for (QWidget* w : view->findChild<QScrollArea*>("invoiceList")->widget()->findChildren<QWidget*>("invoiceCard"))
        out << w;
    return out;
}

// Turns rows into their inv_id texts in the view's order, which the ordering tests compare
// against.
QStringList idsOf(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& r : rows)
        out << InvoiceLists::text(r.value("inv_id"));
    return out;
}

} // namespace

// Needed so QTest::addColumn<Page> and QFETCH can store and read the enum.
Q_DECLARE_METATYPE(Page)

class TstInvoiceListViews : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Fills the fixture, server, client and demo shop; if start-up fails, init fails and so
        // does the test.
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_server, m_client, m_shop));
        // Makes "today" 2025-03-10 for the today page unless a test moves the clock.
        m_clock = std::make_unique<MockClock>(QDateTime(QDate(2025, 3, 10), QTime(15, 0)));
    }
    void cleanup()
    {
        // The view goes first, before the clock and backend it was built from.
        m_view.reset();
        m_clock.reset();
        ClientBackendFixture::stopDemoShop(m_fx, m_server, m_client);
    }

    // Every row seeds the same invoice: id of two spaces, company Acme, empty item text. Where the
    // other pages show "No Invoice ID", the today card shows an empty id. It also titles its
    // dialog "Invoice" and says "No item data". The supplier page shows no company label on card
    // or dialog.
    void fallbacks_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QString>("cardId");
        QTest::addColumn<QString>("cardCompany");
        QTest::addColumn<QString>("dialogTitle");
        QTest::addColumn<QString>("dialogText");
        QTest::addColumn<QString>("dialogCompany");
        QTest::newRow("all") << Page::All << "No Invoice ID"
                             << "Acme"
                             << "Invoice Details"
                             << "No item text found."
                             << "Acme";
        QTest::newRow("today") << Page::Today << ""
                               << "Acme"
                               << "Invoice"
                               << "No item data"
                               << "Acme";
        QTest::newRow("supplier") << Page::Company << "No Invoice ID"
                                  << "<none>"
                                  << "Invoice Details"
                                  << "No item text found."
                                  << "<none>";
    }

    void fallbacks()
    {
        QFETCH(Page, page);
        QFETCH(QString, cardId);
        QFETCH(QString, cardCompany);
        QFETCH(QString, dialogTitle);
        QFETCH(QString, dialogText);
        QFETCH(QString, dialogCompany);
        clearInvoices();
        // An id of only spaces counts as missing, and the empty item text triggers each page's
        // text fallback.
        addInvoice("2025-03-10", "  ", "Acme", QString());
        openPage(page, "Acme");
        const QList<QWidget*> cards = cardsOf(m_view.get());
        QCOMPARE(cards.size(), 1);
        QCOMPARE(labelText(cards.first(), "invoiceCardDate"), "2025-03-10");
        QCOMPARE(labelText(cards.first(), "invoiceCardId"), cardId);
        QCOMPARE(labelText(cards.first(), "invoiceCardCompany"), cardCompany);

        // Clicking the card opens a dialog named invoiceDialog as a child of the view.
        QTest::mouseClick(cards.first(), Qt::LeftButton);
        auto* dialog = m_view->findChild<QDialog*>("invoiceDialog");
        QVERIFY(dialog);
        QCOMPARE(labelText(dialog, "invoiceDialogTitle"), dialogTitle);
        QCOMPARE(labelText(dialog, "invoiceDialogDate"), "2025-03-10");
        QCOMPARE(labelText(dialog, "invoiceDialogCompany"), dialogCompany);
        QCOMPARE(dialog->findChild<QPlainTextEdit*>("invoiceDialogText")->toPlainText(), dialogText);
        QTest::mouseClick(dialog->findChild<QPushButton*>("invoiceDialogClose"), Qt::LeftButton);
        // Polled, because the dialog may not be gone at once after the close click.
        QTRY_VERIFY(!m_view->findChild<QDialog*>("invoiceDialog"));
    }

    void missingDateOnTheCard_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QString>("shown");
        QTest::newRow("all") << Page::All << "-";
        QTest::newRow("supplier") << Page::Company << "-";
    }

    void missingDateOnTheCard()
    {
        QFETCH(Page, page);
        QFETCH(QString, shown);
        clearInvoices();
        // Inserted without a date key, so the card has to fall back to "-".
        m_server->insertRow("cli_invoice", { { "won_uid", m_shop.uid }, { "inv_id", "A1" }, { "cname", "Acme" } });
        openPage(page, "Acme");
        QCOMPARE(labelText(cardsOf(m_view.get()).value(0), "invoiceCardDate"), shown);
    }

    void dialogShowsTheInvoiceText()
    {
        // A multi-line text that must reach the dialog exactly as stored.
        const QString text = "Purchase\n\nNapa 500 mg Tablet | Qty: 4 | Buy: 25.000\n\nInvoice Cost : 100\n"
                             "Paid Amount  : 100\nDue Amount   : 0\nAdjustment   : 0\nInvoice ID   : INV-9";
        addInvoice("2025-03-10", "INV-9", "Square", text);
        openPage(Page::All);
        const int at = int(idsOf(m_view->rows()).indexOf("INV-9"));
        QVERIFY(at >= 0);
        // showInvoiceDialog takes a row index, so the index is looked up by id rather than
        // assumed.
        QDialog* dialog = m_view->showInvoiceDialog(at);
        QVERIFY(dialog);
        auto* content = dialog->findChild<QPlainTextEdit*>("invoiceDialogText");
        QCOMPARE(content->toPlainText(), text);
        QVERIFY(content->isReadOnly());
        QVERIFY(content->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(content->width(), InvoiceListView::kDialogTextWidth);
        // With a real id, the dialog's title is that id instead of "Invoice Details".
        QCOMPARE(labelText(dialog, "invoiceDialogTitle"), "INV-9");
        dialog->close();
    }

    void ordersOfThePages()
    {
        clearInvoices();
        addInvoice("2025-03-08", "B-2", "Square");
        addInvoice("2025-03-10", "A-1", "Square");
        addInvoice("2025-03-10", "C-3", "Beximco");
        // A null date leaves the date key out, giving the row with no date.
        addInvoice(QString(), "N-0", "Square");
        addInvoice("2025-03-09", "D-4", "Square");
        openPage(Page::All);
        // Newest date first, rows without a date last; one day's rows newest saved first.
        QCOMPARE(idsOf(m_view->rows()), (QStringList { "C-3", "A-1", "D-4", "B-2", "N-0" }));
        // Only the two 2025-03-10 rows, C-3 still ahead of A-1.
        openPage(Page::Today);
        QCOMPARE(idsOf(m_view->rows()), (QStringList { "C-3", "A-1" }));
        // Beximco's C-3 drops out; the rest keep the all-page order.
        openPage(Page::Company, "Square");
        QCOMPARE(idsOf(m_view->rows()), (QStringList { "A-1", "D-4", "B-2", "N-0" }));
    }

    void todayIsTheDateOfTheLoad()
    {
        clearInvoices();
        // Ten seconds before midnight, so 2025-03-10 is today at load time.
        m_clock->set(QDateTime(QDate(2025, 3, 10), QTime(23, 59, 50)));
        addInvoice("2025-03-10", "EVE", "Square");
        addInvoice("2025-03-11", "MORNING", "Square");
        openPage(Page::Today);
        QCOMPARE(idsOf(m_view->rows()), QStringList { "EVE" });
        m_clock->set(QDateTime(QDate(2025, 3, 11), QTime(0, 0, 10)));
        QTest::qWait(20); // midnight passing alone reloads nothing, so there is nothing to wait on
        // The list still holds EVE, because "today" was fixed when the list was loaded.
        QCOMPARE(idsOf(m_view->rows()), QStringList { "EVE" });
        // listSettled marks the end of the refresh's load, so the test waits on it rather than on
        // time.
        QSignalSpy settled(m_view.get(), &InvoiceListView::listSettled);
        QTest::mouseClick(m_view->findChild<QPushButton*>("invoiceRefreshButton"), Qt::LeftButton);
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(idsOf(m_view->rows()), QStringList { "MORNING" });
    }

    // Only the exact name matches: a change of case ("p&g") or added spaces ("P & G") is excluded.
    void supplierMatchesExactly()
    {
        clearInvoices();
        addInvoice("2025-03-10", "1", "P&G");
        addInvoice("2025-03-10", "2", "p&g");
        addInvoice("2025-03-10", "3", "P & G");
        openPage(Page::Company, "P&G");
        QCOMPARE(idsOf(m_view->rows()), QStringList { "1" });
        QCOMPARE(labelText(m_view.get(), "invoiceTitle"), "Invoice List - P&G");
        openPage(Page::Company, "Unilever");
        // The empty message names the supplier that was asked for.
        QCOMPARE(labelText(m_view.get(), "invoiceMessage"), "No invoice found under Unilever.");
    }

    void emptyTexts_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << Page::All << "No invoice found.";
        QTest::newRow("today") << Page::Today << "No invoice found for today.";
    }

    void emptyTexts()
    {
        QFETCH(Page, page);
        QFETCH(QString, text);
        clearInvoices();
        openPage(page);
        QCOMPARE(labelText(m_view.get(), "invoiceMessage"), text);
        QVERIFY(cardsOf(m_view.get()).isEmpty());
    }

    void signedOut_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<bool>("withClient");
        QTest::newRow("all") << Page::All << true;
        QTest::newRow("today") << Page::Today << true;
        QTest::newRow("supplier") << Page::Company << true;
        QTest::newRow("all, no client") << Page::All << false;
        QTest::newRow("today, no client") << Page::Today << false;
        QTest::newRow("supplier, no client") << Page::Company << false;
    }

    // Covers a client that is signed out and no client at all. The cleared call log proves no
    // request reached the server. The refresh button stays enabled.
    void signedOut()
    {
        QFETCH(Page, page);
        QFETCH(bool, withClient);
        if (withClient)
            awaitOk(m_client->auth().signOut());
        m_server->clearCallLog();
        openPage(page, "Square", withClient ? m_client : nullptr);
        QVERIFY(m_server->callLog().isEmpty());
        QCOMPARE(labelText(m_view.get(), "invoiceMessage"), "User not logged in.");
        QVERIFY(m_view->rows().isEmpty());
        QVERIFY(m_view->findChild<QPushButton*>("invoiceRefreshButton")->isEnabled());
    }

    void failedRead_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("all") << Page::All << "Failed to load invoices: ";
        QTest::newRow("today") << Page::Today << "Failed to load today invoices: ";
        QTest::newRow("supplier") << Page::Company << "Failed to load invoice list: ";
    }

    // The page first loads normally, then goes offline for one direct reload. The backend is put
    // back online before any check, so a failing check cannot leave it offline. Only the
    // page-specific prefix is compared, and the full message is printed on failure.
    void failedRead()
    {
        QFETCH(Page, page);
        QFETCH(QString, prefix);
        openPage(page, "Square");
        m_server->setOffline(true);
        QSignalSpy settled(m_view.get(), &InvoiceListView::listSettled);
        m_view->loadInvoices();
        QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 15000);
        m_server->setOffline(false);
        QVERIFY2(labelText(m_view.get(), "invoiceMessage").startsWith(prefix),
                 qPrintable(labelText(m_view.get(), "invoiceMessage")));
        QVERIFY(m_view->rows().isEmpty());
    }

    // 1200 invoices, one per day from 2021-01-01, must all come back newest first: N-1199 down to
    // N-0, with 1200 cards.
    void readsPastTheRowCap()
    {
        clearInvoices();
        const QDate first(2021, 1, 1);
        for (int i = 0; i < 1200; ++i)
            addInvoice(first.addDays(i).toString("yyyy-MM-dd"), QStringLiteral("N-%1").arg(i), "Square");
        openPage(Page::All);
        QStringList want;
        for (int i = 1199; i >= 0; --i)
            want << QStringLiteral("N-%1").arg(i);
        QCOMPARE(idsOf(m_view->rows()), want);
        QCOMPARE(cardsOf(m_view.get()).size(), 1200);
    }

    // The back arrow emits backRequested even though no route navigator is set.
    void backArrowWithoutRoutes()
    {
        openPage(Page::Company, "Square");
        QSignalSpy back(m_view.get(), &InvoiceListView::backRequested);
        QTest::mouseClick(m_view->findChild<QToolButton*>("invoiceBackButton"), Qt::LeftButton);
        QCOMPARE(back.size(), 1);
        // The other pages have no title bar.
        openPage(Page::All);
        QVERIFY(!m_view->findChild<QToolButton*>("invoiceBackButton"));
    }

    // A frame sits at "/home" and openOverFrame pushes the list over it, giving depth 2. The
    // supplier name is one of the demo shop's suppliers with invoices. The QPointer shows the list
    // is deleted once back pops it. The navigator instance is cleared before the stack-local
    // navigator is destroyed.
    void openOverTheFrameAndBack()
    {
        QStackedWidget stack;
        Navigator navigator(&stack);
        RouteNavigator::setInstance(&navigator);
        auto* frame = new QWidget;
        navigator.push(frame, "/home");
        stack.resize(1000, 800);
        stack.show();
        QVERIFY(CompanyInvoiceListView::openOverFrame("Square Pharmaceuticals PLC", m_client));
        QCOMPARE(navigator.depth(), 2);
        auto* list = qobject_cast<CompanyInvoiceListView*>(navigator.top());
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), 15000);
        QVERIFY(!list->rows().isEmpty());
        QPointer<CompanyInvoiceListView> guard(list);
        QTest::mouseClick(list->findChild<QToolButton*>("invoiceBackButton"), Qt::LeftButton);
        QCOMPARE(navigator.depth(), 1);
        QCOMPARE(navigator.top(), frame);
        QTRY_VERIFY(!guard);
        RouteNavigator::setInstance(nullptr);
    }

private:
    void clearInvoices()
    {
        // Deletes only this shop's rows, then confirms none remain.
        m_server->store().deleteRows("cli_invoice", { { "won_uid", m_shop.uid } });
        QCOMPARE(m_server->rows("cli_invoice", { { "won_uid", m_shop.uid } }).size(), 0);
    }

    void addInvoice(const QString& date, const QString& id, const QString& company, const QString& text = "Purchase")
    {
        QJsonObject row { { "won_uid", m_shop.uid }, { "inv_id", id }, { "cname", company }, { "item_name", text } };
        // Only a null date omits the key; an empty but non-null string would still be stored as
        // the date.
        if (!date.isNull())
            row.insert("date", date);
        m_server->insertRow("cli_invoice", row);
    }

    // Defaults to supplier Acme and the signed-in client.
    void openPage(Page page, const QString& company = QStringLiteral("Acme")) { openPage(page, company, m_client); }
    void openPage(Page page, const QString& company, SupabaseClient* client)
    {
        // The old view is destroyed before the new one is built, so only one page exists at a
        // time.
        m_view.reset();
        switch (page) {
        case Page::All:
            m_view = std::make_unique<AllInvoicesView>(client);
            break;
        case Page::Today:
            m_view = std::make_unique<TodayInvoicesView>(client, *m_clock);
            break;
        case Page::Company:
            m_view = std::make_unique<CompanyInvoiceListView>(company, client);
            break;
        }
        m_view->resize(1000, 800);
        m_view->show();
        // Every test reads the view only after this wait of up to 15 s for its first load.
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->isLoading(), 15000);
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_server = nullptr;
    SupabaseClient* m_client = nullptr;
    localbackend::DemoShop m_shop;
    std::unique_ptr<MockClock> m_clock;
    // Held as the base type so each test uses rows(), isLoading() and listSettled the same way
    // whatever page was built.
    std::unique_ptr<InvoiceListView> m_view;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstInvoiceListViews)
#include "tst_invoice_list_views.moc"
