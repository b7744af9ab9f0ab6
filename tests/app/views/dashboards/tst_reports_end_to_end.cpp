// The report pages on the demo shop, with its past sales and returns, against the in-process local backend: a sale
// and a return made today show on "Sales Records", "Sales History" and "Sales Return History"; "Daily Records" lists
// the demo's days and a day's dialog shows its counter figures; "Total & Monthly Sales" lists the items and opens a
// month panel. CTest runs it offscreen; scripts/e2e-reports.sh runs it on a real X display (Xvfb) and keeps
// screenshots of every page at 1000x800 and 420x800.
#include "client_backend_fixture.h"
#include "list_view_clicks.h"
#include "platform/clock.h"
#include "shared/amounts.h"
#include "views/dashboards/dashboard_detail_view.h"
#include "views/sales_records/day_sell_items_view.h"
#include "views/sales_records/item_based_total_sales_view.h"
#include "views/sales_records/sell_history_return_view.h"
#include "views/sales_records/sell_history_view.h"
#include "views/widgets/dashboard_category_card.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QtTest>

#include <memory>

using namespace localbackend;

// Each test function gets a fresh fixture from init and loses it in cleanup, so the two tests
// share no data; the sale and return made in the first test are never seen by the second.
class TstReportsEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function. The backend pointer, signed-in client and
    // shop copy are taken out of the fixture so the tests and helpers can use them directly.
    void init()
    {
        // With the demo's past sales and returns.
        m_fx = std::make_unique<ClientBackendFixture>(ClientBackendFixture::Start::LivedInDemoShop);
        QVERIFY(m_fx->started);
        m_backend = m_fx->server.get();
        m_client = m_fx->signInDemoShop();
        m_shop = m_fx->demoShop;
    }
    // Qt Test calls this after every test function. All three members are handed to the fixture's
    // stop helper together.
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    void saleAndReturnTodayShowOnTheHistoryPages()
    {
        // The sale and return are made before any page is built, so each page's first load already
        // includes them.
        const QString name = saleAndReturnToday();

        DaySellItemsView records(std::make_shared<SupabaseSalesRecordsBackend>(m_client), Clock::real());
        records.resize(1000, 800);
        records.show();
        QTRY_VERIFY_WITH_TIMEOUT(!records.isLoading(), 10000);
        QCOMPARE(records.itemDay(), 30);
        QCOMPARE(records.selectedDay(), QDate::currentDate());
        // rowNamed answers an empty object when no row carries the name. The missing "aqn" then
        // reads as 0 and the compare fails instead of crashing. The 3.0 is the quantity sold in
        // saleAndReturnToday.
        const QJsonObject sold = rowNamed(records.rows(), name);
        QCOMPARE(sold.value("aqn").toDouble(), 3.0);
        QVERIFY(cardTexts(records).contains(name));
        screenshots(records, "sales-records");

        SellHistoryView history(std::make_shared<SupabaseSalesRecordsBackend>(m_client), Clock::real());
        history.resize(1000, 800);
        history.show();
        QTRY_VERIFY_WITH_TIMEOUT(!history.isLoading(), 10000);
        // "snm" is the "USER2" written into the history line by save_sell_history_and_memo.
        QCOMPARE(rowNamed(history.rows(), name).value("snm").toString(), QString("USER2"));
        QVERIFY(cardTexts(history).contains("Sold by: USER2"));
        screenshots(history, "sales-history");

        SellHistoryReturnView returns(std::make_shared<SupabaseSalesRecordsBackend>(m_client), Clock::real());
        returns.resize(1000, 800);
        returns.show();
        QTRY_VERIFY_WITH_TIMEOUT(!returns.isLoading(), 10000);
        // Ours and the demo shop's own return of today, newest first.
        QVERIFY(returns.rows().size() >= 2);
        // Ours comes first because its p_date_time is sixty seconds after now, which puts it ahead
        // of the demo shop's own return of today.
        QCOMPARE(returns.rows().first().toObject().value("ans").toString(), name);
        QCOMPARE(returns.rows().first().toObject().value("aqn").toDouble(), 1.0);
        QVERIFY(returns.rows().first().toObject().value("memo_id").toString().endsWith('r'));
        screenshots(returns, "sales-return-history");

        // An earlier day of the demo shop, from the drop-down.
        const QDate earlier = QDate::currentDate().addDays(-9);
        // The demo shop must hold exactly one return on the day nine days back, as the compare
        // below requires.
        returns.changeDay(earlier);
        QTRY_VERIFY_WITH_TIMEOUT(!returns.isLoading(), 10000);
        QCOMPARE(returns.rows().size(), 1);
    }

    void dailyRecordsAndItemTotals()
    {
        QSet<QString> days;
        // A day can have several rows, one per chart as the queries below show, so only distinct
        // record_date values are counted.
        for (const QJsonValue& v : m_backend->rows("daily_other_record", { { "owner_uid", m_shop.uid } }))
            days.insert(v.toObject().value("record_date").toString());
        QVERIFY(days.size() > 30);

        DashboardDetailView daily("all_days", std::make_shared<SupabaseDashboardBackend>(m_client));
        daily.resize(1000, 800);
        daily.show();
        QTRY_VERIFY_WITH_TIMEOUT(!daily.isLoading(), 10000);
        // The page lists one key per distinct day, so its key count must match the set built
        // above.
        QCOMPARE(daily.keys().size(), days.size());
        screenshots(daily, "daily-records");

        // The newest day with sales: its dialog shows the counter rows' figures.
        QString day;
        QJsonObject sales;
        // Keys are walked in the page's order and the first one with a "charta" row is taken. Per
        // the comment above, that is the newest day with sales.
        for (const QString& key : daily.keys()) {
            const QJsonArray found = m_backend->rows(
                "daily_other_record", { { "owner_uid", m_shop.uid }, { "chart", "charta" }, { "record_date", key } });
            if (!found.isEmpty()) {
                day = key;
                sales = found.first().toObject();
                break;
            }
        }
        QVERIFY(!day.isEmpty());
        // The same day's "chart_counta" row supplies the count that appears in parentheses after
        // the amount.
        const QJsonArray counts = m_backend->rows(
            "daily_other_record", { { "owner_uid", m_shop.uid }, { "chart", "chart_counta" }, { "record_date", day } });
        QVERIFY(clickRowWithText(daily.recordList(), day));
        QTRY_VERIFY_WITH_TIMEOUT(daily.recordDialog() && !daily.isDialogLoading(), 10000);
        auto* value = daily.recordDialog()->findChild<QLabel*>("metricValue_sales");
        QVERIFY(value);
        // If "cntc" were 1250 and "cnth" were 7, the label would read "৳ " followed by
        // Amounts::reportText(1250) and then " (7)". The count goes through qint64, so it prints
        // with no decimals.
        QCOMPARE(value->text(),
                 QString::fromUtf8("৳ %1 (%2)")
                     .arg(Amounts::reportText(sales.value("cntc").toDouble()))
                     .arg(qint64(counts.first().toObject().value("cnth").toDouble())));
        screenshots(daily, "daily-record-dialog");
        auto* scroll = daily.recordDialog()->findChild<QScrollArea*>("recordDialogScroll");
        QVERIFY(scroll->widget()->findChild<QWidget*>("categoryCard_cashbox"));
        // Scrolling to the bottom lets the next screenshot show the end of the dialog, below the
        // cashbox card.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        screenshots(daily, "daily-record-dialog-end");
        daily.closeRecordDialog();

        DashboardDetailView yearly("all_years", std::make_shared<SupabaseDashboardBackend>(m_client));
        yearly.resize(1000, 800);
        yearly.show();
        QTRY_VERIFY_WITH_TIMEOUT(!yearly.isLoading(), 10000);
        // The current year must appear among the keys because the sale above was made today.
        QVERIFY(yearly.keys().contains(QString::number(QDate::currentDate().year())));

        QSet<QString> items;
        // An item can have several rows, so only distinct item ids are counted. The page should
        // list one total per item.
        for (const QJsonValue& v : m_backend->rows("lfst_item_sell", { { "owner_uid", m_shop.uid } }))
            items.insert(v.toObject().value("item_id").toString());
        ItemBasedTotalSalesView totals(std::make_shared<SupabaseDashboardBackend>(m_client));
        totals.resize(1000, 800);
        totals.show();
        QTRY_VERIFY_WITH_TIMEOUT(!totals.isLoading(), 10000);
        QCOMPARE(totals.totals().size(), items.size());
        screenshots(totals, "item-totals");
        auto* list = totals.findChild<QListView*>("itemTotalsList");
        // The click lands in viewport coordinates, at the centre of the first row's rectangle. The
        // panel is open at once, while its rows load afterwards.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QVERIFY(totals.isMonthPanelOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!totals.isMonthPanelLoading(), 10000);
        QVERIFY(!totals.monthRows().isEmpty());
        // The month rows must add up to the item's total. For example, months of 4 and 6 units
        // must match a total qty of 10.
        qint64 months = 0;
        for (const ItemTotal& m : totals.monthRows())
            months += m.qty;
        QCOMPARE(months, totals.totals().first().qty);
        screenshots(totals, "item-month-panel");
    }

private:
    /// A sale of three units by USER2 today and a return of one of them, as the counter and the return screen
    /// call the backend; answers the item's name.
    QString saleAndReturnToday()
    {
        // The loop keeps the last row with "htl" of at least 10, not the first. If no row
        // qualifies, the item is empty and so are its id and name.
        QJsonObject item;
        for (const QJsonValue& v : m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } })) {
            if (v.toObject().value("htl").toDouble() >= 10)
                item = v.toObject();
        }
        const QJsonObject data = item.value("data").toObject();
        const QString itemId = item.value("item_id").toString();
        const QString name = data.value("ans").toString();
        // Line values are per-unit values times the quantity. A "dpr" of 5 gives an mrp of 15, and
        // the return below divides it back to 15 / 3 = 5 for its single unit.
        const double qty = 3;
        const double mrp = data.value("dpr").toDouble() * qty;
        const double buy = data.value("sfx").toDouble() * qty;
        const QString memoId = "USER2-E2E01";
        const QDateTime now = QDateTime::currentDateTime();
        const QString today = now.date().toString("yyyy-MM-dd");
        // The calls run in a fixed order, each awaited before the next: stock sale, history and
        // memo, running totals, then the return. Each call has its own idempotency key, so none is
        // taken for a repeat of another.
        awaitOk(m_client->rpc(
            "process_sell_transaction",
            { { "p_item_id", itemId }, { "p_name", name }, { "p_qty", qty }, { "p_idempotency_key", "e2e:sell" } }));
        // The history id memoId + "-1" is reused as final_history_id in the return, which ties the
        // return to this line.
        const QJsonArray lines { QJsonObject { { "item_id", itemId },
                                               { "history_id", memoId + "-1" },
                                               { "sell_date", today },
                                               { "name", name },
                                               { "company", data.value("bbg") },
                                               { "date_time", now.toString("dd-MM-yyyy hh:mm AP") },
                                               { "qty", qty },
                                               { "bby", buy },
                                               { "bmp", mrp },
                                               { "csp", mrp },
                                               { "snm", "USER2" } } };
        // The memo is fully paid: payable and paid both equal mrp, and the discount and all dues
        // are zero.
        awaitOk(m_client->rpc("save_sell_history_and_memo",
                              { { "p_items", lines },
                                { "p_memo_id", memoId },
                                { "p_adj_date", "" },
                                { "p_sub_total", mrp },
                                { "p_disc", 0 },
                                { "p_prev_due", 0 },
                                { "p_payable", mrp },
                                { "p_paid", mrp },
                                { "p_due", 0 },
                                { "p_mobile", "" },
                                { "p_name", "" },
                                { "p_date_time", now.toString("dd-MM-yyyy hh:mm AP") },
                                { "p_idempotency_key", "e2e:memo" } }));
        awaitOk(m_client->rpc("apply_company_itemdaymonthlfst_amount_updates",
                              { { "p_items",
                                  QJsonArray { QJsonObject { { "item_id", itemId },
                                                             { "name", name },
                                                             { "company_name", data.value("bbg") },
                                                             { "qty", qty },
                                                             { "bby", buy },
                                                             { "bmp", mrp },
                                                             { "csp", mrp } } } },
                                { "p_byp", buy },
                                { "p_mrp", mrp },
                                { "p_csp", mrp },
                                { "p_today", today },
                                { "p_idempotency_key", "e2e:totals" } }));
        // The return takes back one unit at the per-unit buy, MRP and selling prices of the sale.
        const QJsonObject back { { "final_item_id", itemId },
                                 { "final_history_id", memoId + "-1" },
                                 { "name", name },
                                 { "item_date", today },
                                 { "company", data.value("bbg") },
                                 { "nqty", 1 },
                                 { "nbby", buy / qty },
                                 { "nbmp", mrp / qty },
                                 { "fcsp", mrp / qty },
                                 { "ndisc", 0 } };
        // The return is stamped a minute after now in ISO form. Everything else on the memo stays
        // at the sale's figures, with no discount or due.
        awaitOk(m_client->rpc("process_return_transaction_from_memo",
                              { { "p_memo_id", memoId },
                                { "p_items", QJsonArray { back } },
                                { "p_rd", mrp / qty },
                                { "p_uprice", mrp },
                                { "p_udisc", 0 },
                                { "p_upay", mrp },
                                { "p_upaid", mrp },
                                { "p_udue", 0 },
                                { "p_due", 0 },
                                { "p_username", "USER2" },
                                { "p_memo_date", today },
                                { "p_date_time", now.addSecs(60).toString(Qt::ISODate) },
                                { "p_idempotency_key", "e2e:return" } }));
        return name;
    }

    // Answers the first row whose "ans" equals the name, or an empty object when none does.
    static QJsonObject rowNamed(const QJsonArray& rows, const QString& name)
    {
        for (const QJsonValue& v : rows) {
            if (v.toObject().value("ans").toString() == name)
                return v.toObject();
        }
        return {};
    }

    // Collects the text of every QLabel under every widget named "historyCard", nested labels
    // included, so a check can look for a line anywhere on any card.
    static QStringList cardTexts(QWidget& page)
    {
        QStringList out;
        for (QWidget* card : page.findChildren<QWidget*>("historyCard")) {
            for (QLabel* l : card->findChildren<QLabel*>())
                out << l->text();
        }
        return out;
    }

    // Does nothing unless CORVANTA_REPORTS_SCREENSHOTS is set. Each page is saved twice, as
    // reports-<name>-1000.png and reports-<name>-420.png. The 300 ms wait lets the resized page
    // lay out and paint before it is grabbed.
    void screenshots(QWidget& page, const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_REPORTS_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) }) {
            page.resize(size);
            QTest::qWait(300);
            QVERIFY(page.grab().save(QStringLiteral("%1/reports-%2-%3.png").arg(folder, name).arg(size.width())));
        }
        // The page is put back to 1000x800 so the checks after a screenshot see the size the test
        // set.
        page.resize(1000, 800);
    }

    std::unique_ptr<ClientBackendFixture> m_fx;
    // Borrowed from m_fx and refreshed in every init. The fixture owns the backend and the client.
    LocalBackend* m_backend = nullptr;
    SupabaseClient* m_client = nullptr;
    DemoShop m_shop;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstReportsEndToEnd)
#include "tst_reports_end_to_end.moc"
