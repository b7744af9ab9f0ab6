// The daily, monthly and yearly record lists and their record dialog, against the local backend's demo shop (and a
// fake backend where a test needs to hold a read), on a held clock.

#include "client_backend_fixture.h"
#include "fake_dashboard_backend.h"
#include "list_view_clicks.h"
#include "local_backend/local_store.h"
#include "message_log_capture.h"
#include "mock_clock.h"
#include "views/dashboards/dashboard_detail_view.h"
#include "views/dashboards/dashboard_view2.h"
#include "views/widgets/dashboard_category_card.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace localbackend;

namespace {

// Drives DashboardDetailView in each list mode against either a FakeDashboardBackend, whose list
// rows, counter rows, errors and delays a test sets and whose read logs it checks, or the demo
// shop served by the local backend through a Supabase client. Before each test, init holds the
// clock at 10:30 on kToday and starts the shop; cleanup stops the shop and then drops the clock.
// Tests seed rows dated kToday through counter, open a record dialog by click or by
// showSelectedDashboardDetail, wait until it leaves its loading state, and read figures from
// labels found by object name.
const QDate kToday(2024, 5, 1);

// Reads the label named "metricValue_" plus the card slug of label inside scope; a missing scope
// or a missing label gives its own marker string, so a failed comparison shows which one was
// absent instead of dereferencing null.
QString metric(QWidget* scope, const QString& label)
{
    if (!scope)
        return QStringLiteral("<no dialog>");
    auto* value = scope->findChild<QLabel*>("metricValue_" + DashboardCategoryCard::slug(label));
    return value ? value->text() : QStringLiteral("<no metric>");
}

// Looks only inside the summary's "periodColumn_today" widget, so the same label in another period
// column is never read.
QString summaryFigure(DashboardView2& view, const QString& label)
{
    return metric(view.findChild<QWidget*>("periodColumn_today"), label);
}

// True only once the dialog exists, has finished loading and holds a visible child of that name;
// the QTRY waits poll this, so a dialog still on its progress indicator counts as not shown.
bool dialogShows(DashboardDetailView& view, const char* name)
{
    QWidget* dialog = view.recordDialog();
    if (!dialog || view.isDialogLoading())
        return false;
    QWidget* w = dialog->findChild<QWidget*>(name);
    return w && w->isVisible();
}

} // namespace

class TstDashboardDetailView : public QObject
{
    Q_OBJECT
private slots:
    // The clock is created before the shop starts, so anything that reads the time during setup
    // sees 2024-05-01 10:30.
    void init()
    {
        m_clock = std::make_unique<MockClock>(QDateTime(kToday, QTime(10, 30)));
        QVERIFY(ClientBackendFixture::startDemoShop(m_fx, m_backend, m_client, m_shop));
    }
    void cleanup()
    {
        // Tears down in the reverse order of init.
        ClientBackendFixture::stopDemoShop(m_fx, m_backend, m_client);
        m_clock.reset();
    }

    // Each row gives a mode, the rows the fake returns for that mode's table, the keys expected
    // newest first, and the page title.
    void listsDistinctKeysNewestFirst_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("title");
        // A row with no record_date at all, which must be skipped like the empty one.
        const QJsonObject missing { { "chart", "charta" } };
        // The first two rows share the date part before the T, so they yield the single key
        // "2024-05-01"; the empty and missing dates yield no key, leaving two keys.
        QTest::newRow("day keys cut at T, blanks and missing skipped, one tile per day")
            << "all_days"
            << QJsonArray { QJsonObject { { "record_date", "2024-05-01T00:00:00" }, { "chart", "charta" } },
                            QJsonObject { { "record_date", "2024-05-01" }, { "chart", "chartb" } },
                            QJsonObject { { "record_date", "" } }, missing,
                            QJsonObject { { "record_date", "2024-04-30" } } }
            << QStringList { "2024-05-01", "2024-04-30" } << "All days records";
        // Newest first holds across a year boundary ("2025-01" before "2024-12"), and the second
        // December row adds no key.
        QTest::newRow("months: 2025-01 before 2024-12")
            << "all_months"
            << QJsonArray { QJsonObject { { "record_date", "2024-12" } }, QJsonObject { { "record_date", "2025-01" } },
                            QJsonObject { { "record_date", "2024-12" } } }
            << QStringList { "2025-01", "2024-12" } << "All months records";
        QTest::newRow("years") << "all_years"
                               << QJsonArray { QJsonObject { { "record_date", "2023" } },
                                               QJsonObject { { "record_date", "2024" } } }
                               << QStringList { "2024", "2023" } << "All years records";
    }

    void listsDistinctKeysNewestFirst()
    {
        QFETCH(QString, mode);
        QFETCH(QJsonArray, rows);
        QFETCH(QStringList, keys);
        QFETCH(QString, title);
        auto fake = std::make_shared<FakeDashboardBackend>();
        // The table comes from RecordLists for the mode, so the fake answers the table the view
        // reads; listReads must then hold exactly that table once.
        const QString table = RecordLists::mode(mode)->table;
        fake->listRows.insert(table, rows);
        DashboardDetailView view(mode, fake);
        view.resize(1000, 800);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        QCOMPARE(fake->listReads, QStringList { table });
        QCOMPARE(view.keys(), keys);
        QCOMPARE(view.findChild<QLabel*>("pageTitle")->text(), title);
        for (const QString& key : keys)
            QVERIFY(rowWithText(view.recordList(), key).isValid());
        // Matching the row count to the key count shows duplicates and blanks add no rows.
        QCOMPARE(view.recordList()->model()->rowCount(), keys.size());
    }

    void emptyOrFailedListShowsTheEmptyText_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        // A null error makes the fake succeed with no rows.
        QTest::newRow("no days") << "all_days" << QString() << "No day record found";
        QTest::newRow("no months") << "all_months" << QString() << "No month record found";
        // A failed read is not an account without months: the page says the read failed.
        QTest::newRow("failed months") << "all_months"
                                       << "boom"
                                       << "Could not load the records.\nOpen the page again to retry.";
        QTest::newRow("no years") << "all_years" << QString() << "No year record found";
    }

    void emptyOrFailedListShowsTheEmptyText()
    {
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(QString, text);
        auto fake = std::make_shared<FakeDashboardBackend>();
        // A non-empty listError makes the fake's list read fail.
        fake->listError = error;
        DashboardDetailView view(mode, fake);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        auto* empty = view.findChild<QLabel*>("emptyText");
        QTRY_VERIFY(empty->isVisible());
        QCOMPARE(empty->text(), text);
    }

    // The dialog and the summary page read DCL from cntg and DSL from cntf, as the server books them, with the
    // counts beside them: one day never shows two cash boxes.
    void dialogReadsTheDueColumnsAsTheSummaryDoes()
    {
        // Today's demo-shop rows: cntf 100 and cntg 40 with counts 2 and 1 from chart_countb,
        // other cost cnta 12.3456, and from charta profit 60 and sales 120.
        counter("chartb", { { "cntf", 100 }, { "cntg", 40 }, { "cnta", 12.3456 } });
        counter("chart_countb", { { "cntf", 2 }, { "cntg", 1 } });
        counter("charta", { { "cnta", 60 }, { "cntb", 130 }, { "cntc", 120 } });
        counter("chart_counta", { { "cnth", 3 } });

        DashboardDetailView view("all_days", std::make_shared<SupabaseDashboardBackend>(m_client));
        view.resize(1000, 800);
        view.show();
        QTRY_VERIFY(!view.isLoading());
        QVERIFY(view.keys().contains("2024-05-01")); // beside the demo shop's own days
        // Clearing the log after the list has loaded makes the count below cover only the dialog's
        // reads.
        m_backend->clearCallLog();
        QVERIFY(clickRowWithText(view.recordList(), "2024-05-01"));
        QVERIFY(view.recordDialog());
        QCOMPARE(view.recordDialog()->findChild<QLabel*>("recordDialogTitle")->text(),
                 QString::fromUtf8("Day — 2024-05-01"));
        QTRY_VERIFY_WITH_TIMEOUT(dialogShows(view, "recordDialogScroll"), 10000);
        // The seven rows of the tile's key.
        int reads = 0;
        for (const CallRecord& r : m_backend->callLog())
            reads += r.name == "daily_other_record" ? 1 : 0;
        QCOMPARE(reads, 7);

        QWidget* dialog = view.recordDialog();
        QCOMPARE(metric(dialog, "DCL"), QString::fromUtf8("৳ 40 (1)"));
        QCOMPARE(metric(dialog, "DSL"), QString::fromUtf8("৳ 100 (2)"));
        // 120 sales + 40 collected - 100 on credit - 12.3456 other cost.
        QCOMPARE(metric(dialog, "Cash Box Balance"), QString::fromUtf8("৳ 47.654"));
        // 120 + 40 - 100 - 12.3456 = 47.6544, shown to three decimals; OTC rounds 12.3456 to
        // 12.346, and its count is 0 because no count row carries cnta.
        QCOMPARE(metric(dialog, "OTC"), QString::fromUtf8("৳ 12.346 (0)"));
        // Profit 60 over sales 120 gives the 50%.
        QCOMPARE(metric(dialog, "Sales Profit"), QString::fromUtf8("৳ 60 (50%)"));
        QCOMPARE(metric(dialog, "CIN"), QString::fromUtf8("৳ 0 (0)"));
        QVERIFY(dialog->findChild<QWidget*>("categoryCard_cashflow"));
        QVERIFY(dialog->findChild<QWidget*>("categoryCard_cashbox"));
        QCOMPARE(view.selectedCard()->dcl, 40.0);

        // The summary page gets its own backend object on the same client and the held clock, so
        // both pages read the same rows; it shows two decimals where the dialog shows up to three.
        DashboardView2 summary(std::make_shared<SupabaseDashboardBackend>(m_client), *m_clock);
        summary.show();
        QTRY_VERIFY_WITH_TIMEOUT(!summary.isLoading(), 10000);
        QCOMPARE(summaryFigure(summary, "DCL"), QString::fromUtf8("৳ 40.00 (1)"));
        QCOMPARE(summaryFigure(summary, "DSL"), QString::fromUtf8("৳ 100.00 (2)"));
        QCOMPARE(summary.record(DashboardView2::Today).cashBox, view.selectedCard()->cashBox);
    }

    void recordWithoutSalesRowShowsZeros()
    {
        // Only chartb is seeded, so today has no charta row; sales read 0 and the profit share
        // reads 0%.
        counter("chartb", { { "cnta", 5 } });
        DashboardDetailView view("all_days", std::make_shared<SupabaseDashboardBackend>(m_client));
        view.show();
        QTRY_VERIFY(!view.isLoading());
        view.showSelectedDashboardDetail("2024-05-01");
        QTRY_VERIFY_WITH_TIMEOUT(dialogShows(view, "recordDialogScroll"), 10000);
        QCOMPARE(metric(view.recordDialog(), "Sales"), QString::fromUtf8("৳ 0 (0)"));
        QCOMPARE(metric(view.recordDialog(), "Sales Profit"), QString::fromUtf8("৳ 0 (0%)"));
    }

    // A row that cannot be read is no record, not a record of zeros; the failure goes to the console.
    void failedRowReadShowsNoRecordFound()
    {
        counter("charta", { { "cntc", 120 } });
        DashboardDetailView view("all_days", std::make_shared<SupabaseDashboardBackend>(m_client));
        view.show();
        QTRY_VERIFY(!view.isLoading());
        // The capture starts before the backend goes offline so the error line is caught.
        MessageLogCapture log({ "corvanta.dashboard" });
        // The list already loaded while online; only the dialog's row reads fail.
        m_backend->setOffline(true);
        view.showSelectedDashboardDetail("2024-05-01");
        QTRY_VERIFY_WITH_TIMEOUT(dialogShows(view, "recordDialogEmpty"), 30000);
        QCOMPARE(view.recordDialog()->findChild<QLabel*>("recordDialogEmpty")->text(), QString("No record found"));
        // A failed read keeps no card, so no category cards are built.
        QVERIFY(!view.selectedCard());
        QVERIFY(!view.recordDialog()->findChild<QWidget*>("categoryCard_salesreturn"));
        QVERIFY(log.hasLineStartingWith("record load error:"));
        // Restores the backend before cleanup runs.
        m_backend->setOffline(false);
    }

    // A load that ends after its dialog closed never shows in the next dialog, which starts from its progress
    // indicator.
    void closingMidLoadLeavesTheNextDialogClean()
    {
        // Each counter answer is held 20 ms, so the close click lands while May's reads are still
        // pending.
        auto fake = std::make_shared<FakeDashboardBackend>();
        fake->listRows.insert(
            "month_other_record",
            QJsonArray { QJsonObject { { "record_date", "2024-05" } }, QJsonObject { { "record_date", "2024-04" } } });
        // Counter rows are keyed "table/chart/date".
        fake->counterRows.insert("month_other_record/charta/2024-05", QJsonObject { { "cntc", 500 } });
        fake->counterRows.insert("month_other_record/charta/2024-04", QJsonObject { { "cntc", 70 } });
        fake->counterRowDelayMs = 20;
        DashboardDetailView view("all_months", fake);
        view.show();
        QTRY_VERIFY(!view.isLoading());

        view.showSelectedDashboardDetail("2024-05");
        // Waits only until at least one of May's counter reads has been issued.
        QTRY_VERIFY(!fake->counterReads.isEmpty()); // May's load is under way
        QTest::mouseClick(view.recordDialog()->findChild<QToolButton*>("recordDialogClose"), Qt::LeftButton);
        QTRY_VERIFY(!view.recordDialog());
        QVERIFY(!view.selectedCard());

        view.showSelectedDashboardDetail("2024-04");
        // The new dialog opens loading and with no card, not with anything of May's.
        QVERIFY(view.isDialogLoading());
        QVERIFY(!view.selectedCard());
        QCOMPARE(view.recordDialog()->findChild<QLabel*>("recordDialogTitle")->text(),
                 QString::fromUtf8("Month — 2024-04"));
        QTRY_VERIFY_WITH_TIMEOUT(dialogShows(view, "recordDialogScroll"), 10000);
        QCOMPARE(metric(view.recordDialog(), "Sales"), QString::fromUtf8("৳ 70 (0)"));
        // May's reads have all ended (they run one after the other): April stays.
        QTRY_COMPARE(fake->counterAnswered.filter("2024-05").size(), 7);
        QCOMPARE(metric(view.recordDialog(), "Sales"), QString::fromUtf8("৳ 70 (0)"));
        QCOMPARE(view.selectedCard()->salesSlp, 70.0);

        // A tap on the shade outside the dialog closes it.
        view.resize(1000, 800);
        // At 1000 by 800 the dialog is 900 by 750, so (5, 5) on the dialog widget falls on the
        // shade rather than on the panel.
        QTest::mouseClick(view.recordDialog(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!view.recordDialog());
    }

    // With the server's cap of 1,000 rows a read, 200 days of seven row kinds (1,400 rows) are all listed.
    void everyDayIsListedBeyondTheServersCap()
    {
        // 200 days times seven row kinds is 1,400 rows, beyond the 1,000-row cap, so a single read
        // could not list every day.
        for (int d = 0; d < 200; ++d) {
            const QString day = kToday.addDays(-d).toString("yyyy-MM-dd");
            for (const char* chart :
                 { "charta", "chartb", "chartc", "product", "chart_counta", "sell_items", "chart_countb" })
                m_backend->store().insertRow(
                    "daily_other_record", { { "owner_uid", m_shop.uid }, { "chart", chart }, { "record_date", day } });
        }
        DashboardDetailView view("all_days", std::make_shared<SupabaseDashboardBackend>(m_client));
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 20000);
        // The demo shop's own days (this year's) come first, newest first as every key.
        const QStringList ours = view.keys().filter(QRegularExpression("^202[34]-"));
        QCOMPARE(ours.size(), 200);
        QCOMPARE(ours.first(), kToday.toString("yyyy-MM-dd"));
        QCOMPARE(ours.last(), kToday.addDays(-199).toString("yyyy-MM-dd"));
        // Keys are yyyy-MM-dd strings, so descending string order is newest first.
        QStringList sorted = view.keys();
        std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
        QCOMPARE(view.keys(), sorted);
    }

    void dialogFitsTheWindow()
    {
        // The three cases fit a 40-pixel margin within a 900 by 750 cap: 1000 wide gives 900, 420
        // gives 380, and 800 high gives 750 while 700 gives 660.
        QCOMPARE(DashboardDetailView::dialogSize(QSize(1000, 800)), QSize(900, 750));
        QCOMPARE(DashboardDetailView::dialogSize(QSize(420, 800)), QSize(380, 750));
        QCOMPARE(DashboardDetailView::dialogSize(QSize(1280, 700)), QSize(900, 660));
    }

private:
    // Inserts one daily_other_record row owned by the demo shop for the given chart, dated kToday,
    // through the backend rather than straight into the store.
    void counter(const char* chart, const QJsonObject& values)
    {
        QJsonObject row = values;
        row.insert("owner_uid", m_shop.uid);
        row.insert("chart", QString::fromLatin1(chart));
        row.insert("record_date", kToday.toString("yyyy-MM-dd"));
        m_backend->insertRow("daily_other_record", row);
    }

    // Created in init before the shop and reset in cleanup after it.
    std::unique_ptr<MockClock> m_clock;
    std::unique_ptr<ClientBackendFixture> m_fx;
    // Filled by startDemoShop in init, together with m_client and m_shop.
    LocalBackend* m_backend = nullptr;
    SupabaseClient* m_client = nullptr;
    DemoShop m_shop;
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstDashboardDetailView)
#include "tst_dashboard_detail_view.moc"
