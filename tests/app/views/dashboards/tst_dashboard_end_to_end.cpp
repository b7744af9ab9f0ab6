// The dashboard summary on the demo shop, with its past sales, against the in-process local backend: the figures of
// the four periods as the counter rows hold them, a sale saved by a second client that changes "Today" within
// seconds, and the sales ranking over the demo's days. CTest runs it offscreen; scripts/e2e-dashboard.sh runs it on a
// real X display (Xvfb) and keeps screenshots of both views at 1000x800 and 420x800.
#include "client_backend_fixture.h"
#include "dashboard/dashboard_figures.h"
#include "platform/clock.h"
#include "shared/amounts.h"
#include "views/dashboards/dashboard_view2.h"
#include "views/widgets/dashboard_category_card.h"
#include "views/widgets/sales_ranking_chart.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace localbackend;

class TstDashboardEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // With the demo's past sales.
        m_fx = std::make_unique<ClientBackendFixture>(ClientBackendFixture::Start::LivedInDemoShop);
        QVERIFY(m_fx->started);
        m_backend = m_fx->server.get();
        m_client = m_fx->signInDemoShop();
        m_shop = m_fx->demoShop;
    }
    void cleanup() { ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client); }

    void summaryFollowsTheShopsSales()
    {
        // The view below is given Clock::real(), so this date is the day the view itself loads;
        // the month key and the 30-day window are both derived from it.
        const QDate today = QDate::currentDate();
        DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), Clock::real());
        view.resize(1000, 800);
        view.show();
        // Loading the demo's history from the local backend is allowed up to 15 seconds before the
        // test fails.
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 15000);

        // The demo's past sales, as the counter rows hold them.
        for (const auto& [period, table, key] :
             { std::tuple { "month", "month_other_record", DashboardFigures::monthKey(today) },
               std::tuple { "total", "total_other_record", QString("total") } }) {
            // The expected text is built from the same counter rows the view reads. The "charta"
            // row gives the amount and the "chart_counta" row gives the count in parentheses. A
            // missing row gives an empty object, whose values read as 0. For example, 1234 with a
            // count of 5 reads "৳ 1,234.00 (5)".
            const QJsonObject sales = counter(table, "charta", key);
            const QJsonObject counts = counter(table, "chart_counta", key);
            const QString expected = QStringLiteral("৳ %1 (%2)")
                                         .arg(Amounts::groupedTotal(sales.value("cntc").toDouble()))
                                         .arg(qint64(counts.value("cnth").toDouble()));
            QCOMPARE(figure(view, period, "Sales"), expected);
        }
        // These checks show that the demo has history, so the comparisons above are not passed by
        // zero figures alone.
        QVERIFY(view.record(DashboardView2::Total).salesCount > 0);
        QVERIFY(view.record(DashboardView2::Total).visitedCustomers > 0);
        QVERIFY(view.productCount() > 0);
        // The sale below must land after the view's four "dashboard-" channels have joined;
        // otherwise the change could arrive before the view listens and "Today" would not move.
        QTRY_VERIFY(channelsJoined());
        // These baselines are taken after loading and before the sale; the later waits compare
        // against them.
        const qint64 salesToday = view.record(DashboardView2::Today).salesCount;
        const double stockBefore = view.record(4).stockByp;
        view.expandAllCategories();
        screenshots(view, "summary");
        guideScreenshots(view);

        // A second computer of the shop sells two units of an item.
        SupabaseClient* second = m_fx->client("second-computer");
        awaitOk(second->auth().signInWithPassword(m_shop.email, m_shop.password));
        saveSale(*second, today);
        // One memo is saved, so today's sale count must rise by exactly one.
        QTRY_VERIFY_WITH_TIMEOUT(view.record(DashboardView2::Today).salesCount == salesToday + 1, 10000);
        // process_sell_transaction takes two units, which lowers this stock figure.
        QTRY_VERIFY_WITH_TIMEOUT(view.record(4).stockByp < stockBefore, 10000);
        // For example, if salesToday was 5, the text must end with " (6)".
        QVERIFY(figure(view, "today", "Sales").endsWith(QStringLiteral(" (%1)").arg(salesToday + 1)));

        // The ranking over the last 30 days: one bar per day with sales.
        QTest::mouseClick(view.findChild<QPushButton*>("rankingViewButton"), Qt::LeftButton);
        // 30 days on today covers today.addDays(-29) through today, which is the same lower bound
        // as first below.
        view.selectChartRange(30);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isChartLoading(), 10000);
        int days = 0;
        // The keys are compared as text, which relies on them sorting in date order. Today's row
        // is counted because of the sale above.
        const QString first = DashboardFigures::dayKey(today.addDays(-29));
        for (const QJsonValue& v :
             m_backend->rows("daily_other_record", { { "owner_uid", m_shop.uid }, { "chart", "charta" } }))
            days += v.toObject().value("record_date").toString() >= first ? 1 : 0;
        // Requiring more than one day means the chart holds more than the sale just saved.
        QVERIFY(days > 1);
        QCOMPARE(view.chart()->bars().size(), days);
        // Bars are in ascending date order by default, so the last bar is today's.
        QVERIFY(view.chart()->bars().last().today);
        screenshots(view, "ranking");
    }

private:
    // The period column is found by object name, then the metric label by its slug. Either lookup
    // missing yields an empty string, so a comparison fails instead of dereferencing null.
    QString figure(DashboardView2& view, const QString& period, const QString& label)
    {
        auto* column = view.findChild<QWidget*>("periodColumn_" + period);
        auto* value
            = column ? column->findChild<QLabel*>("metricValue_" + DashboardCategoryCard::slug(label)) : nullptr;
        return value ? value->text() : QString();
    }

    // This returns the first row matching owner, chart and record_date, or an empty object when no
    // row matches.
    QJsonObject counter(const QString& table, const QString& chart, const QString& key)
    {
        const QJsonArray rows
            = m_backend->rows(table, { { "owner_uid", m_shop.uid }, { "chart", chart }, { "record_date", key } });
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    // The result is true only when exactly four dashboard channels are joined; a fifth would also
    // make it false.
    bool channelsJoined() const
    {
        int joined = 0;
        for (auto* c : m_client->channels())
            joined += c->name().startsWith("dashboard-") && c->isJoined() ? 1 : 0;
        return joined == 4;
    }

    /// The sale procedures in the order the counter calls them.
    void saveSale(SupabaseClient& client, const QDate& day)
    {
        // The first catalog row of the shop supplies the item id and, through its data object, the
        // name, company and the two per-unit prices.
        const QJsonObject item = m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } }).first().toObject();
        const QJsonObject data = item.value("data").toObject();
        const double qty = 2;
        // Totals are the per-unit value times qty. For example, a "dpr" of 50 gives an mrp of 100.
        const double mrp = data.value("dpr").toDouble() * qty;
        const double buy = data.value("sfx").toDouble() * qty;
        const QString memoId = "E2E-00001";
        // Noon on the sale day in this format reads, for example, "10-03-2026 12:00 PM".
        const QString when = QDateTime(day, QTime(12, 0)).toString("dd-MM-yyyy hh:mm AP");
        // Each of the three calls carries its own fixed idempotency key, and each fixture is
        // fresh, so every procedure runs once per test.
        awaitOk(client.rpc("process_sell_transaction",
                           { { "p_item_id", item.value("item_id") },
                             { "p_name", data.value("ans") },
                             { "p_qty", qty },
                             { "p_idempotency_key", "e2e:sell" } }));
        const QJsonArray lines { QJsonObject { { "item_id", item.value("item_id") },
                                               { "history_id", memoId + "-1" },
                                               { "sell_date", day.toString("yyyy-MM-dd") },
                                               { "name", data.value("ans") },
                                               { "company", data.value("bbg") },
                                               { "date_time", when },
                                               { "qty", qty },
                                               { "bby", buy },
                                               { "bmp", mrp },
                                               { "csp", mrp },
                                               { "snm", "OWNER" } } };
        // The memo is fully paid: payable and paid equal mrp, and discount and due are zero.
        awaitOk(client.rpc("save_sell_history_and_memo",
                           { { "p_items", lines },
                             { "p_memo_id", memoId },
                             { "p_adj_date", "" },
                             { "p_sub_total", mrp },
                             { "p_disc", 0 },
                             { "p_prev_due", 0 },
                             { "p_payable", mrp },
                             { "p_paid", mrp },
                             { "p_due", 0 },
                             { "p_mobile", "01700000000" },
                             { "p_name", "Walk-in" },
                             { "p_date_time", when },
                             { "p_idempotency_key", "e2e:memo" } }));
        // This step repeats the item with company_name, and p_today is the sale day as yyyy-MM-dd.
        const QJsonArray totals { QJsonObject { { "item_id", item.value("item_id") },
                                                { "name", data.value("ans") },
                                                { "company_name", data.value("bbg") },
                                                { "qty", qty },
                                                { "bby", buy },
                                                { "bmp", mrp },
                                                { "csp", mrp } } };
        awaitOk(client.rpc("apply_company_itemdaymonthlfst_amount_updates",
                           { { "p_items", totals },
                             { "p_byp", buy },
                             { "p_mrp", mrp },
                             { "p_csp", mrp },
                             { "p_today", day.toString("yyyy-MM-dd") },
                             { "p_idempotency_key", "e2e:totals" } }));
    }

    // Nothing is written unless the environment variable names a folder. Files are named
    // dashboard-<name>-<width>.png, and the view returns to 1000x800 so the caller's later steps
    // see the same layout.
    void screenshots(DashboardView2& view, const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_DASHBOARD_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) }) {
            view.resize(size);
            QTest::qWait(350); // layouts and the cards' fades settle
            // A failed save returns from this helper only; the test is marked failed but the
            // caller keeps running.
            QVERIFY(view.grab().save(QStringLiteral("%1/dashboard-%2-%3.png").arg(folder, name).arg(size.width())));
        }
        view.resize(1000, 800);
    }

    /// The terms guide: a dialog at 1000 px, a sheet over the page at 420 px.
    void guideScreenshots(DashboardView2& view)
    {
        const QString folder = qEnvironmentVariable("CORVANTA_DASHBOARD_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        for (const QSize size : { QSize(1000, 800), QSize(420, 800) }) {
            view.resize(size);
            QTest::qWait(100);
            QTest::mouseClick(view.findChild<QToolButton*>("termsHelpButton"), Qt::LeftButton);
            // Below 700 px the guide is a sheet; otherwise it is a dialog. This is the same
            // threshold that guideIsASheetBelow700Pixels checks at 699 and 700.
            QWidget* guide = size.width() >= 700 ? view.findChild<QWidget*>("financialTermsDialog")
                                                 : view.findChild<QWidget*>("financialTermsSheet");
            QVERIFY(guide);
            QTest::qWait(400); // the sheet slides up
            // A dialog is grabbed alone. The sheet lies over the page, so the view is grabbed with
            // it.
            QVERIFY((size.width() >= 700 ? guide : static_cast<QWidget*>(&view))
                        ->grab()
                        .save(QStringLiteral("%1/dashboard-guide-%2.png").arg(folder).arg(size.width())));
            // The guide is deleted so that the next width's click is followed by a lookup that can
            // find only the new guide.
            delete guide;
        }
        view.resize(1000, 800);
    }

    // m_fx owns the backend and clients; the three members below are borrowed from it and set in
    // init.
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    SupabaseClient* m_client = nullptr;
    DemoShop m_shop;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstDashboardEndToEnd)
#include "tst_dashboard_end_to_end.moc"
