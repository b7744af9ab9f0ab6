// The dashboard summary page against the local backend's demo shop, on a held clock.

#include "answer_watch.h"
#include "client_backend_fixture.h"
#include "dashboard/dashboard_category.h"
#include "fake_dashboard_backend.h"
#include "message_log_capture.h"
#include "mock_clock.h"
#include "views/dashboards/dashboard_view2.h"
#include "views/widgets/dashboard_category_card.h"
#include "views/widgets/sales_ranking_chart.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

using namespace localbackend;

namespace {

// The mock clock holds this day, so "2026-03-10" and "2026-03" are today's daily and month keys in
// every test.
const QDate kDashboardToday(2026, 3, 10);

// Unlike the end-to-end helper, a missed lookup returns a marker naming which lookup missed, so a
// failed comparison shows the cause.
QString figure(DashboardView2& view, const QString& period, const QString& label)
{
    auto* column = view.findChild<QWidget*>("periodColumn_" + period);
    if (!column)
        return QStringLiteral("<no column>");
    auto* value = column->findChild<QLabel*>("metricValue_" + DashboardCategoryCard::slug(label));
    return value ? value->text() : QStringLiteral("<no metric>");
}

// The card is looked up by the slug of its title within scope; the result is null when no such
// card exists.
DashboardCategoryCard* card(QWidget& scope, const QString& title)
{
    return scope.findChild<DashboardCategoryCard*>("categoryCard_" + DashboardCategoryCard::slug(title));
}

// Counts are taken over the call log since the last clearCallLog, so tests clear the log before
// the step they measure.
int callsOf(LocalBackend& backend, const QString& name)
{
    int n = 0;
    for (const CallRecord& r : backend.callLog())
        n += r.name == name ? 1 : 0;
    return n;
}

} // namespace

class TstDashboardView2 : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The clock is fixed at 10:30 on kDashboardToday. It is made before the fixture, and
        // cleanup drops it only after the fixture stops.
        m_clock = std::make_unique<MockClock>(QDateTime(kDashboardToday, QTime(10, 30)));
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop));
    }
    void cleanup()
    {
        ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client);
        m_clock.reset();
    }

    void showsTheCounterRowsOfEachPeriod()
    {
        // Today and the month get sales and today gets a sell_items row, while the year has no
        // rows, so its column must show zeros.
        sales("daily_other_record", "2026-03-10", 1234, 5);
        sales("month_other_record", "2026-03", 5000, 9);
        m_backend->insertRow("daily_other_record",
                             { { "owner_uid", m_shop.uid },
                               { "chart", "sell_items" },
                               { "record_date", "2026-03-10" },
                               { "cnta", 12 } });
        DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        view.resize(1000, 800);
        view.show();
        // Right after show, loading has not finished and the busy widget is visible; the load
        // completes later.
        QVERIFY(view.isLoading());
        QVERIFY(view.findChild<QWidget*>("dashboardBusy")->isVisible());
        QTRY_VERIFY(!view.isLoading());
        // 1234 with a count of 5 reads "৳ 1,234.00 (5)", the sell_items cnta of 12 reads "12.00",
        // and the missing year rows read "৳ 0.00 (0)".
        QCOMPARE(figure(view, "today", "Sales"), QString("৳ 1,234.00 (5)"));
        QCOMPARE(figure(view, "today", "Items counts"), QString("12.00"));
        QCOMPARE(figure(view, "month", "Sales"), QString("৳ 5,000.00 (9)"));
        QCOMPARE(figure(view, "year", "Sales"), QString("৳ 0.00 (0)"));
        QVERIFY(view.productCount() > 0);
        QVERIFY(view.supplierCount() > 0);
        QVERIFY(view.record(4).stockMrp > 0);

        // A tap on "Sales & Return" outside its header opens the period's dialog.
        DashboardCategoryCard* salesCard = card(*view.findChild<QWidget*>("periodColumn_today"), "Sales & Return");
        // The click lands centred, 4 px above the card's bottom edge, which keeps it off the
        // header (a header click toggles expansion instead).
        QTest::mouseClick(salesCard, Qt::LeftButton, {}, QPoint(salesCard->width() / 2, salesCard->height() - 4));
        auto* dialog = view.findChild<QDialog*>("salesReturnDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>("salesReturnLine2")->text(), QString("SLP : 1,234.00"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("salesReturnCloseButton"), Qt::LeftButton);
    }

    void aFailedFirstLoadShowsZerosAndALaterFailureKeepsTheFigures()
    {
        // The failing overview call fails the whole first load, so even the sales row inserted
        // next does not show.
        m_backend->injectError("get_stock_sales_overview", "boom");
        sales("daily_other_record", "2026-03-10", 300, 2);
        {
            // The block ensures the failing view is destroyed before the injections are cleared
            // and a second view is built.
            DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
            QTRY_VERIFY(!view.isLoading());
            QCOMPARE(figure(view, "today", "Sales"), QString("৳ 0.00 (0)"));
            QCOMPARE(figure(view, "today", "Sales Profit"), QString("৳ 0.00 (0.00%)"));
            QCOMPARE(figure(view, "today", "Visited Customers"), QString("0.00"));
            QCOMPARE(view.productCount(), qint64(0));
        }
        m_backend->clearInjections();
        DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        QTRY_VERIFY(!view.isLoading());
        QTRY_COMPARE(figure(view, "today", "Sales"), QString("৳ 300.00 (2)"));
        const qint64 products = view.productCount();

        // Counts that are not integers fail the load: the page keeps what it shows.
        m_backend->registerRpc("get_stock_sales_overview", [](CallContext&, const QJsonObject&) -> QJsonValue {
            return QJsonArray { QJsonObject { { "total_products", "12" }, { "total_suppliers", 1 } } };
        });
        m_backend->clearCallLog();
        // AnswerWatch counts this client's answers per procedure. The check below waits until
        // every overview call is answered, so the failed reload has finished before the figures
        // are read.
        AnswerWatch answers(m_client);
        // The change reaches the view through its channels; had the failed load overwritten the
        // page, 999 would show.
        m_backend->updateRows("daily_other_record",
                              { { "owner_uid", m_shop.uid }, { "chart", "charta" }, { "record_date", "2026-03-10" } },
                              { { "cntc", 999 } });
        QTRY_VERIFY(callsOf(*m_backend, "get_stock_sales_overview") >= 1);
        QTRY_COMPARE(answers.count("get_stock_sales_overview"), callsOf(*m_backend, "get_stock_sales_overview"));
        QCOMPARE(figure(view, "today", "Sales"), QString("৳ 300.00 (2)"));
        QCOMPARE(view.productCount(), products);
    }

    // The four period columns share one expansion state per category, and initially only Sales &
    // Return is open.
    void oneExpandedStateForAllColumns()
    {
        DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        QTRY_VERIFY(!view.isLoading());
        for (const QString& period : { "today", "month", "year", "total" }) {
            auto* column = view.findChild<QWidget*>("periodColumn_" + period);
            QVERIFY(card(*column, "Sales & Return")->isExpanded());
            QVERIFY(!card(*column, "Expense")->isExpanded());
        }
        // Opening Expense in the today column opens it in all four columns; closing it in the year
        // column closes it in today's as well.
        QTest::mouseClick(
            card(*view.findChild<QWidget*>("periodColumn_today"), "Expense")->findChild<QToolButton*>("categoryHeader"),
            Qt::LeftButton);
        for (const QString& period : { "today", "month", "year", "total" })
            QVERIFY(card(*view.findChild<QWidget*>("periodColumn_" + period), "Expense")->isExpanded());
        QTest::mouseClick(
            card(*view.findChild<QWidget*>("periodColumn_year"), "Expense")->findChild<QToolButton*>("categoryHeader"),
            Qt::LeftButton);
        QVERIFY(!card(*view.findChild<QWidget*>("periodColumn_today"), "Expense")->isExpanded());

        // The stock card sits outside the period columns but still follows collapse-all and
        // expand-all.
        auto* stock = card(*view.findChild<QWidget*>("stockAndRanking"), "Current Stock");
        QVERIFY(stock->isExpanded());
        QTest::mouseClick(view.findChild<QPushButton*>("collapseAllButton"), Qt::LeftButton);
        QVERIFY(!stock->isExpanded());
        for (DashboardCategoryCard* c : view.findChildren<DashboardCategoryCard*>())
            QVERIFY2(!c->isExpanded(), qPrintable(c->title()));
        QTest::mouseClick(view.findChild<QPushButton*>("expandAllButton"), Qt::LeftButton);
        for (DashboardCategoryCard* c : view.findChildren<DashboardCategoryCard*>())
            QVERIFY2(c->isExpanded(), qPrintable(c->title()));
        QCOMPARE(DashboardView2::expandableTitles().size(), 7);
    }

    // The navigation's click returns before the page is made; what the user asks for meanwhile holds once it is.
    void theClickReturnsBeforeThePageIsMadeAndEarlyRequestsHold()
    {
        sales("daily_other_record", "2026-03-09", 100, 1);
        DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        view.resize(1000, 800);
        view.show();
        // No cards exist right after construction, because the page is built after the constructor
        // returns.
        QVERIFY(view.findChildren<DashboardCategoryCard*>().isEmpty());
        QVERIFY(view.findChild<QWidget*>("dashboardBusy")->isVisible());
        // Both requests are made before the page exists; the checks below require them to hold
        // once it is built.
        view.expandAllCategories();
        view.selectView(1);
        QTRY_VERIFY(!view.isLoading());
        // Four period columns of six cards each, plus the Current Stock card, gives 25.
        QCOMPARE(view.findChildren<DashboardCategoryCard*>().size(), 4 * 6 + 1);
        for (DashboardCategoryCard* c : view.findChildren<DashboardCategoryCard*>())
            QVERIFY2(c->isExpanded(), qPrintable(c->title()));
        QCOMPARE(view.selectedView(), 1);
        QVERIFY(view.findChild<QWidget*>("stockAndRanking")->isVisible());
        QTRY_VERIFY(!view.isChartLoading() && !view.chart()->bars().isEmpty());
    }

    void chartLoadsTheRangeAndTheArrangeDialogOnlyResorts()
    {
        // 2026-02-20 is 18 days before today, so it falls only in the 30-day range.
        const QList<QPair<QString, double>> days { { "2026-03-07", 100 },
                                                   { "2026-03-08", 50 },
                                                   { "2026-03-09", 100 },
                                                   { "2026-03-10", 0 },
                                                   { "2026-02-20", 70 } };
        for (const auto& [day, value] : days)
            sales("daily_other_record", day, value, 1);
        DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        QTRY_VERIFY(!view.isLoading());
        m_backend->clearCallLog();
        QTest::mouseClick(view.findChild<QPushButton*>("rankingViewButton"), Qt::LeftButton);
        QCOMPARE(view.selectedView(), 1);
        QTRY_VERIFY(!view.isChartLoading());
        QCOMPARE(view.chart()->bars().size(), 4); // 2026-02-20 is outside the last 7 days
        // Ties share a rank: both 100s are rank 1, 50 is rank 2, and today's 0 is rank 3 of the 4
        // bars.
        QCOMPARE(view.chart()->bars().last().rankText, QString("Rank 3/4"));
        QVERIFY(view.chart()->bars().last().today);
        QJsonObject query;
        // This keeps the last daily_other_record read and checks that it carries a record_date
        // bound.
        for (const CallRecord& r : m_backend->callLog()) {
            if (r.name == "daily_other_record")
                query = r.args.toObject();
        }
        QCOMPARE(query.value("record_date").toString().isEmpty(), false);
        // This baseline confirms that applying an arrangement later makes no backend request.
        const int requests = m_backend->callLog().size();

        view.showChartFilterDialog();
        auto* dialog = view.findChild<QDialog*>("salesRankingArrangeDialog");
        QVERIFY(dialog);
        dialog->findChild<QRadioButton*>("arrangeRankChoice")->click();
        dialog->findChild<QRadioButton*>("orderDescendingChoice")->click();
        QTest::mouseClick(dialog->findChild<QPushButton*>("arrangeCancelButton"), Qt::LeftButton);
        // Cancel leaves the default arrangement, date ascending, so the earliest day comes first.
        QCOMPARE(view.chart()->arrangement(), SalesRanking::Arrangement::Date);
        QVERIFY(view.chart()->ascending());
        QCOMPARE(view.chart()->bars().first().recordDate, QString("2026-03-07"));

        // The closed dialog must be gone before reopening, or findChild could return the old one.
        QTRY_VERIFY(!view.findChild<QDialog*>("salesRankingArrangeDialog"));
        view.showChartFilterDialog();
        dialog = view.findChild<QDialog*>("salesRankingArrangeDialog");
        dialog->findChild<QRadioButton*>("arrangeRankChoice")->click();
        QTest::mouseClick(dialog->findChild<QPushButton*>("arrangeApplyButton"), Qt::LeftButton);
        QStringList order;
        for (const auto& b : view.chart()->bars())
            order << b.recordDate;
        // In rank order the two 100s keep their date order, then come 50 and 0.
        QCOMPARE(order, QStringList({ "2026-03-07", "2026-03-09", "2026-03-08", "2026-03-10" }));
        QCOMPARE(m_backend->callLog().size(), requests);

        // 15 days on 2026-03-10 reach back to 2026-02-24; 30 days include 2026-02-20.
        view.selectChartRange(15);
        QTRY_VERIFY(!view.isChartLoading());
        QCOMPARE(view.chart()->bars().size(), 4);
        view.selectChartRange(30);
        QTRY_VERIFY(!view.isChartLoading());
        QCOMPARE(view.chart()->bars().size(), 5);
        QCOMPARE(view.chartRange(), 30);
    }

    // Going offline fails only the chart read; the page itself has already loaded.
    void chartLoadErrorIsLoggedAndLeavesTheChartEmpty()
    {
        DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        QTRY_VERIFY(!view.isLoading());
        MessageLogCapture log({ "corvanta.dashboard" });
        m_backend->setOffline(true);
        view.selectView(1);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isChartLoading(), 20000);
        // The backend is back online before the checks, since only the chart load needed to fail.
        m_backend->setOffline(false);
        // The error is logged under the corvanta.dashboard category with the range in its prefix.
        QVERIFY(log.hasLineStartingWith("7 days chart load error: "));
        QVERIFY(view.chart()->bars().isEmpty());
        QVERIFY(view.chart()->findChild<QLabel*>("chartEmptyText")->isVisibleTo(view.chart()));
    }

    // The two rows sit on either side of the 700 px boundary.
    void guideIsASheetBelow700Pixels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("shown");
        QTest::newRow("699") << 699 << "financialTermsSheet";
        QTest::newRow("700") << 700 << "financialTermsDialog";
    }
    void guideIsASheetBelow700Pixels()
    {
        QFETCH(int, width);
        QFETCH(QString, shown);
        DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        view.resize(width, 800);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        QTest::mouseClick(view.findChild<QToolButton*>("termsHelpButton"), Qt::LeftButton);
        QWidget* guide = view.findChild<QWidget*>(shown);
        QVERIFY(guide);
        // Exactly one of the sheet or the dialog exists after the click.
        QCOMPARE(view.findChildren<QWidget*>(QRegularExpression("^financialTerms(Sheet|Dialog)$")).size(), 1);
        // The guide has six term sections, and one of them holds the DMPV tile.
        QCOMPARE(guide->findChildren<QWidget*>("termSection").size(), 6);
        QVERIFY(guide->findChild<QWidget*>("termTile_DMPV"));
    }

    void aNewerLoadIsNotOverwrittenByAnOlderOne()
    {
        sales("daily_other_record", "2026-03-10", 100, 1);
        DashboardView2 view(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        QTRY_VERIFY(!view.isLoading());
        // Waiting for the channels means the row updates below also notify the view, so extra
        // loads may run; the counts use >=.
        QTRY_VERIFY(channelsJoined());
        QCOMPARE(figure(view, "today", "Sales"), QString("৳ 100.00 (1)"));

        // The older load waits on its last request; the newer one answers at once.
        AnswerWatch answers(m_client);
        // Only the first refresh's overview call is delayed, by 1500 ms. The injection is cleared
        // once that call is seen, so the second refresh answers at once.
        m_backend->injectDelay("get_stock_sales_overview", 1500);
        setSales(200);
        m_backend->clearCallLog();
        view.refresh();
        QTRY_VERIFY(callsOf(*m_backend, "get_stock_sales_overview") >= 1);
        m_backend->clearInjections();
        setSales(300);
        view.refresh();
        // The newer load shows 300 while the older one is still waiting.
        QTRY_COMPARE(figure(view, "today", "Sales"), QString("৳ 300.00 (1)"));
        // The older answer arrives: every overview asked for has been answered.
        QTRY_VERIFY_WITH_TIMEOUT(answers.count("get_stock_sales_overview") >= 2
                                     && answers.count("get_stock_sales_overview")
                                         >= callsOf(*m_backend, "get_stock_sales_overview"),
                                 10000);
        // Once every overview call is answered, the late answer carrying 200 must not have
        // replaced 300.
        QCOMPARE(figure(view, "today", "Sales"), QString("৳ 300.00 (1)"));
    }

    void counterChangesOfTheAccountReloadThePage()
    {
        // The other account's rows must not reload this view.
        const QString other = m_backend->createUser("other@example.com", "secret-pass-1");
        auto view = std::make_unique<DashboardView2>(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        QTRY_VERIFY(!view->isLoading());
        QTRY_VERIFY(channelsJoined());
        QStringList names;
        for (auto* c : m_client->channels())
            names << c->name();
        // Each channel name is one of these prefixes followed by the shop's uid.
        for (const char* prefix : { "dashboard-daily-", "dashboard-month-", "dashboard-year-", "dashboard-total-" })
            QVERIFY2(names.contains(prefix + m_shop.uid), qPrintable(names.join(',')));

        m_backend->clearCallLog();
        m_backend->insertRow(
            "daily_other_record",
            { { "owner_uid", other }, { "chart", "charta" }, { "record_date", "2026-03-10" }, { "cntc", 5 } });
        m_backend->insertRow(
            "month_other_record",
            { { "owner_uid", m_shop.uid }, { "chart", "charta" }, { "record_date", "2026-03" }, { "cntc", 777 } });
        // The month row has no count row, so the count reads 0.
        QTRY_COMPARE(figure(*view, "month", "Sales"), QString("৳ 777.00 (0)"));
        // The other account's row came first; a load it started would have asked by the time this one ended.
        QTest::qWait(300);
        // Since the log was cleared, only the shop's own month row has started an overview call.
        QCOMPARE(callsOf(*m_backend, "get_stock_sales_overview"), 1); // the other account's row loaded nothing

        // A sale's stock step moves the current stock figures.
        const QJsonObject item = m_backend->rows("all_client_data", { { "owner_uid", m_shop.uid } }).first().toObject();
        const double before = view->record(4).stockByp;
        // Selling one unit through the shop's client lowers the stock figure through the channels.
        awaitOk(m_client->rpc("process_sell_transaction",
                              { { "p_item_id", item.value("item_id") }, { "p_name", "x" }, { "p_qty", 1 } }));
        QTRY_VERIFY(view->record(4).stockByp < before);

        // Destroying the view must leave the client with no channels.
        view.reset();
        QTRY_COMPARE(m_client->channels().size(), 0);
    }

    void chartLoadsAnsweredOutOfOrderShowTheNewest()
    {
        auto fake = std::make_shared<FakeDashboardBackend>();
        const QJsonArray older { QJsonObject { { "record_date", "2026-03-08" }, { "cntc", 5 } },
                                 QJsonObject { { "record_date", "2026-03-09" }, { "cntc", 6 } } };
        const QJsonArray newer { QJsonObject { { "record_date", "2026-03-10" }, { "cntc", 7 } } };
        // Each chart answer pairs rows with a delay in ms: the 7-day read answers after 600 ms,
        // the 15-day read at once.
        fake->chartAnswers = { { older, 600 }, { newer, 0 } };
        {
            DashboardView2 view(fake, *m_clock);
            QTRY_VERIFY(!view.isLoading());
            // The fake listens for changes on the same owner it reads for.
            QCOMPARE(fake->listenedOwner, fake->owner);
            view.selectView(1); // 7 days, answered late
            view.selectChartRange(15); // answered at once
            QTRY_VERIFY(!view.isChartLoading());
            // The newest range answers first and shows its single bar.
            QCOMPARE(view.chart()->bars().size(), 1);
            QTRY_COMPARE(fake->chartsAnswered, 2); // the older answer arrives
            // The older 7-day answer arrives afterwards and is dropped, leaving the 15-day bar.
            QCOMPARE(view.chart()->bars().size(), 1);
            QCOMPARE(view.chart()->bars().first().recordDate, QString("2026-03-10"));
            QCOMPARE(fake->chartReads.size(), 2);
            // Ranges include today: 7 days reach back to 2026-03-04 and 15 days to 2026-02-24.
            QCOMPARE(fake->chartReads.at(0), QStringList({ "owner-1", "2026-03-04", "2026-03-10" }));
            QCOMPARE(fake->chartReads.at(1), QStringList({ "owner-1", "2026-02-24", "2026-03-10" }));

            // A change on the counter channels loads the figures again.
            const qsizetype reads = fake->counterReads.size();
            fake->onChange();
            // On the fake, a full reload makes 29 counter reads, and one change triggers exactly
            // one reload.
            QTRY_COMPARE(fake->counterReads.size(), reads + 29);
        }
        // Destroying the view stops the fake's listening and clears its change callback.
        QVERIFY(fake->stopped >= 1);
        QVERIFY(!fake->onChange);
    }

    void wheelOverTheStripScrollsThePageAndPullingAtTheTopReloads()
    {
        auto fake = std::make_shared<FakeDashboardBackend>();
        DashboardView2 view(fake, *m_clock);
        view.resize(1000, 600);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        view.expandAllCategories();
        auto* page = view.findChild<QScrollArea*>("dashboardScroll");
        auto* strip = view.findChild<QScrollArea*>("periodStrip");
        QTRY_VERIFY(page->verticalScrollBar()->maximum() > 0);
        // turn sends a wheel event with vertical angle delta dy at local point (50, 50); a
        // negative dy scrolls down.
        const auto turn = [](QWidget* target, int dy) {
            QWheelEvent wheel(QPointF(50, 50), target->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, dy),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &wheel);
        };
        // A wheel over the horizontal strip scrolls the page vertically and leaves the strip at
        // its start.
        turn(strip->viewport(), -120);
        QVERIFY(page->verticalScrollBar()->value() > 0);
        QCOMPARE(strip->horizontalScrollBar()->value(), 0);

        turn(strip->viewport(), 120);
        QTRY_COMPARE(page->verticalScrollBar()->value(), 0);
        // After the page is back at the top, two upward turns load nothing and the third starts a
        // full reload of 29 reads.
        const qsizetype reads = fake->counterReads.size();
        turn(page->viewport(), 120);
        turn(page->viewport(), 120);
        QCOMPARE(fake->counterReads.size(), reads);
        turn(page->viewport(), 120);
        QTRY_COMPARE(fake->counterReads.size(), reads + 29);
    }

    void withoutASignedInUserNothingLoads()
    {
        auto fake = std::make_shared<FakeDashboardBackend>();
        // With no owner, the view reads nothing and opens no channel.
        fake->owner.clear();
        DashboardView2 view(fake, *m_clock);
        QVERIFY(view.isLoading());
        QVERIFY(fake->counterReads.isEmpty());
        QVERIFY(!fake->onChange); // no channel either
        view.refresh();
        // A refresh without an owner keeps the page loading rather than reading.
        QVERIFY(view.isLoading());
        view.selectView(1);
        // The page is made after the constructor returns, loaded or not.
        QTRY_VERIFY(view.chart() && view.selectedView() == 1 && !view.isChartLoading());
        // The chart view is shown empty, without any chart read.
        QVERIFY(fake->chartReads.isEmpty());
        QVERIFY(view.chart()->bars().isEmpty());
    }

private:
    // The result is true only when exactly four joined channels start with "dashboard-".
    bool channelsJoined() const
    {
        int joined = 0;
        for (auto* c : m_client->channels())
            joined += c->name().startsWith("dashboard-") && c->isJoined() ? 1 : 0;
        return joined == 4;
    }

    // Two rows are inserted: the "charta" row holds the amount and the "chart_counta" row holds
    // the count. For example, 300 and 2 read "৳ 300.00 (2)".
    void sales(const QString& table, const QString& key, double value, int count)
    {
        m_backend->insertRow(table,
                             { { "owner_uid", m_shop.uid },
                               { "chart", "charta" },
                               { "record_date", key },
                               { "cntc", value },
                               { "cnta", 0 } });
        m_backend->insertRow(
            table,
            { { "owner_uid", m_shop.uid }, { "chart", "chart_counta" }, { "record_date", key }, { "cnth", count } });
    }

    // Only today's "charta" amount changes; the count row stays as it was.
    void setSales(double value)
    {
        m_backend->updateRows("daily_other_record",
                              { { "owner_uid", m_shop.uid }, { "chart", "charta" }, { "record_date", "2026-03-10" } },
                              { { "cntc", value } });
    }

    // m_clock is declared before m_fx, so on destruction the fixture also ends before the clock.
    std::unique_ptr<MockClock> m_clock;
    std::unique_ptr<ClientBackendFixture> m_fx;
    LocalBackend* m_backend = nullptr;
    SupabaseClient* m_client = nullptr;
    DemoShop m_shop;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstDashboardView2)
#include "tst_dashboard_view2.moc"
