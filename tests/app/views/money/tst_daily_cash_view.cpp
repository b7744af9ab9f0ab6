// The cash history browser against the local backend's demo shop.

#include "client_backend_fixture.h"
#include "mock_clock.h"

#include "common/cash_record.h"
#include "local_backend/local_store.h"
#include "views/money/daily_cash_view.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

// Drives the daily cash history browser against a local backend seeded with a demo shop, checking
// both its static amount helpers and the reads it sends. Each test starts from an empty
// cash_outin_history table for the shop and a mock clock fixed on the same day that addRow uses by
// default. Rows are inserted directly on the server with addRow, the view is built with openView,
// and every filter change is followed by waitLoaded before rows or the call log are inspected.
// lastRead picks the newest GET on the history table from the server's call log, so that the exact
// query parameters can be compared.
class TstDailyCashView : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    // Set by ClientBackendFixture::startDemoShop in init; the tests use it to insert rows, inject
    // delays and read the call log.
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    // The demo shop whose uid scopes every inserted row and the uid filter of every read.
    localbackend::DemoShop shop;
    // Fixed time passed by reference to the view, so the date picker's default day equals addRow's
    // default day; cleanup drops the view before the clock.
    std::unique_ptr<MockClock> clock;
    std::unique_ptr<DailyCashView> view;

    // Inserts one history row straight into the backend: pid is "017" plus the name, hist_id comes
    // from "OWNER" and the day at 10:00, and the history text is built by CashRecord::text, whose
    // type and reason wording the type filter later matches against.
    void addRow(const QString& name, double amount, bool cashOut, const QString& reason = QStringLiteral("r"),
                const QString& day = QStringLiteral("2026-12-13"))
    {
        const QDateTime at(QDate::fromString(day, Qt::ISODate), QTime(10, 0));
        server->insertRow("cash_outin_history",
                          { { "uid", shop.uid },
                            { "date", day },
                            { "pid", "017" + name },
                            { "hist_id", CashRecord::histId("OWNER", at) },
                            { "history", CashRecord::text(at, name, "017" + name, amount, cashOut, reason) } });
    }

    void openView()
    {
        // The view keeps the client and the clock it is given, so both must outlive it.
        view = std::make_unique<DailyCashView>(client, *clock);
        view->resize(1000, 800);
        view->show();
        // Waits for the first read so each test starts from a loaded list.
        waitLoaded();
    }

    // Both flags must be down: a loadMore read sets isLoadingMore rather than isLoading, and
    // checking only one would let a test look at rows mid-read.
    void waitLoaded() { QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && !view->isLoadingMore(), 10000); }

    // Sorted so comparisons do not depend on the created_at.desc order the browser asks for.
    QStringList names() const
    {
        QStringList out;
        for (const CashHistoryRow& r : view->rows())
            out << r.name;
        out.sort();
        return out;
    }

    /// The query of the browser's last read.
    QJsonObject lastRead() const
    {
        // Every matching call overwrites the previous one, so the last read wins; with no matching
        // call the result stays an empty object.
        QJsonObject last;
        for (const auto& r : server->callLog())
            if (r.kind == "rest" && r.name == "cash_outin_history" && r.method == "GET")
                last = r.args.toObject();
        return last;
    }

    // Fills the amount panel by its widgets' object names and presses OK, which either applies the
    // bounds or is refused, as in minAboveMaxIsRefused; a missing panel fails the test through
    // QVERIFY and returns from this helper.
    void applyAmounts(const QString& min, const QString& max)
    {
        view->openAmountFilterPanel();
        QDialog* panel = view->amountPanel();
        QVERIFY(panel);
        panel->findChild<QLineEdit*>("minField")->setText(min);
        panel->findChild<QLineEdit*>("maxField")->setText(max);
        panel->findChild<QPushButton*>("amountOkButton")->click();
    }

private slots:
    void init()
    {
        // Same day as addRow's default, so a day filter picked from the defaults matches the
        // inserted rows.
        clock = std::make_unique<MockClock>(QDateTime(QDate(2026, 12, 13), QTime(17, 7)));
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        // Clears the demo shop's own history rows so each test sees only the rows it inserts.
        server->store().deleteRows("cash_outin_history", { { "uid", shop.uid } });
    }
    void cleanup()
    {
        // The view is destroyed before the backend stops and before the clock goes, since it holds
        // both the client and the clock.
        view.reset();
        ClientBackendFixture::stopDemoShop(fx, server, client);
        clock.reset();
    }

    // The bounds are compared as numbers and are inclusive: "500" and "500.0" make the same bound,
    // while blank, whitespace-only or unparsable text sets no bound on that side.
    void amountFilter_data()
    {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("kept");
        QTest::newRow("min = max, equal") << "500"
                                          << "500" << 500.0 << true;
        QTest::newRow("min = max, other") << "500"
                                          << "500" << 500.01 << false;
        QTest::newRow("500 and 500.0 are one number") << "500"
                                                      << "500.0" << 500.0 << true;
        QTest::newRow("500 and 500.0, other") << "500"
                                              << "500.0" << 499.0 << false;
        QTest::newRow("between") << "100"
                                 << "300" << 300.0 << true;
        QTest::newRow("outside") << "100"
                                 << "300" << 99.99 << false;
        QTest::newRow("only min, at it") << "100"
                                         << "" << 100.0 << true;
        QTest::newRow("only min, below") << "100"
                                         << " " << 99.0 << false;
        // With only a max of 100, an amount of 0 is still at or below the bound and is kept.
        QTest::newRow("only max, no amount line") << ""
                                                  << "100" << 0.0 << true;
        QTest::newRow("only max, above") << ""
                                         << "100" << 100.5 << false;
        // "abc" does not parse, so there is no lower bound and 1.0 is kept.
        QTest::newRow("letters are no bound") << "abc"
                                              << "" << 1.0 << true;
        QTest::newRow("none") << ""
                              << "" << 123456.0 << true;
    }
    void amountFilter()
    {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(double, amount);
        QFETCH(bool, kept);
        // amountKept is static, so these rows need no view or backend.
        QCOMPARE(DailyCashView::amountKept(amount, min, max), kept);
    }

    // The label works on trimmed texts: no bounds gives "Amount", identical texts give "Amount X",
    // differing texts give a range even when they are the same number, and one side alone gives
    // "Above" or "Below".
    void amountLabel_data()
    {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << " "
                              << ""
                              << "Amount";
        QTest::newRow("equal") << "500"
                               << "500"
                               << "Amount 500";
        QTest::newRow("texts differ") << "500"
                                      << "500.0"
                                      << "500 - 500.0";
        // Surrounding spaces are trimmed before the label is built: " 100" and "300 " give "100 -
        // 300".
        QTest::newRow("range") << " 100"
                               << "300 "
                               << "100 - 300";
        QTest::newRow("only min") << "100"
                                  << ""
                                  << "Above 100";
        QTest::newRow("only max") << ""
                                  << "100"
                                  << "Below 100";
    }
    void amountLabel()
    {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, label);
        QCOMPARE(DailyCashView::amountLabel(min, max), label);
    }

    // Three rows, one on the previous day; with no day picked the browser lists all days, so all
    // three appear before any filter is set.
    void theRowsFollowTheFilters()
    {
        addRow("Out300", 300, true);
        addRow("In500", 500, false);
        addRow("In1000", 1000, false, "r", "2026-12-12");
        openView();
        QCOMPARE(names(), (QStringList { "In1000", "In500", "Out300" }));
        // Each setType starts a new read, so waitLoaded has to follow before the rows are checked.
        view->setType("out");
        waitLoaded();
        QCOMPARE(names(), QStringList { "Out300" });
        // The page title follows the chosen type.
        QCOMPARE(view->findChild<QLabel*>("pageTitle")->text(), QString("Cash Out History"));
        view->setType("in");
        waitLoaded();
        QCOMPARE(names(), (QStringList { "In1000", "In500" }));
        // The bounds "500" and "500.0" both mean 500, so In1000 drops out and only In500 stays.
        applyAmounts("500", "500.0");
        waitLoaded();
        QCOMPARE(names(), QStringList { "In500" });
        // The filter button shows the amount label followed by two spaces and a down arrow.
        QCOMPARE(view->findChild<QPushButton*>("amountFilterButton")->text(), QString("500 - 500.0  ▾"));
        // A max of 100 excludes both cash-in rows, and the empty text then names the current type.
        applyAmounts("", "100");
        waitLoaded();
        QVERIFY(view->rows().isEmpty());
        QCOMPARE(view->findChild<QLabel*>("emptyText")->text(), QString("No cash in history found"));
    }

    // A type of out or in adds an ilike pattern on the history text while all adds none; picking a
    // day adds a date equality; the other parameters are the same in every row.
    void everyFilterCombinationAsksTheBackend_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("withDay");
        QTest::addColumn<QString>("history");
        QTest::newRow("all, every day") << "all" << false << "";
        QTest::newRow("out, every day") << "out" << false << "ilike.%Type: Cash Out%";
        QTest::newRow("in, one day") << "in" << true << "ilike.%Type: Cash In%";
        QTest::newRow("all, one day") << "all" << true << "";
    }
    void everyFilterCombinationAsksTheBackend()
    {
        QFETCH(QString, type);
        QFETCH(bool, withDay);
        QFETCH(QString, history);
        openView();
        if (withDay) {
            // The picker opens on the clock's day, so OK picks that day and a new read follows.
            view->pickDate();
            QTRY_VERIFY(view->datePicker());
            view->datePicker()->findChild<QPushButton*>("datePickerOk")->click();
            waitLoaded();
        }
        view->setType(type);
        waitLoaded();
        const QJsonObject q = lastRead();
        QCOMPARE(q.value("uid").toString(), "eq." + shop.uid);
        // Reads ask for the newest rows first, ten at a time until loadMore raises the limit.
        QCOMPARE(q.value("order").toString(), QString("created_at.desc.nullslast"));
        QCOMPARE(q.value("limit").toString(), QString("10"));
        // Without a picked day the read carries no date parameter at all, which toString turns
        // into an empty string.
        QCOMPARE(q.value("date").toString(), withDay ? QString("eq.2026-12-13") : QString());
        QCOMPARE(q.value("history").toString(), history);
    }

    // A min above the max is refused with a warning, the panel stays open, and no bound is
    // applied.
    void minAboveMaxIsRefused()
    {
        openView();
        applyAmounts("200", "100");
        QCOMPARE(view->lastMessage(), QString("Warning: Min cannot be greater than Max"));
        QVERIFY(view->amountPanel() && view->amountPanel()->isVisible());
        QCOMPARE(view->minText(), QString());
        // The panel is closed so applyAmounts opens it again before the accepted attempt.
        view->amountPanel()->close();
        applyAmounts("200", "");
        waitLoaded();
        QCOMPARE(view->minText(), QString("200"));
        QCOMPARE(view->findChild<QPushButton*>("amountFilterButton")->text(), QString("Above 200  ▾"));
    }

    // Cancelling the picker still sets the shown day to the clock's day but starts no read: the
    // call log's size does not change.
    void cancellingTheDatePickerLeavesToday()
    {
        openView();
        QVERIFY(view->dateText().isEmpty());
        const int reads = server->callLog().size();
        view->pickDate();
        QTRY_VERIFY(view->datePicker());
        view->datePicker()->findChild<QPushButton*>("datePickerCancel")->click();
        QCOMPARE(view->dateText(), QString("2026-12-13"));
        QCOMPARE(server->callLog().size(), reads);
    }

    // The type filter is the record text's pattern match: a cash in whose reason says "Type: Cash Out" is
    // listed under "Cash Out" too, and still under "Cash In".
    void aReasonMentioningCashOutIsListedUnderCashOut()
    {
        // A cash in whose reason text contains the Cash Out phrase, next to a real cash out.
        addRow("Mentioned", 50, false, "Type: Cash Out");
        addRow("Real", 60, true);
        openView();
        view->setType("out");
        waitLoaded();
        QCOMPARE(names().size(), 2);
        QVERIFY(names().contains("Mentioned"));
        QVERIFY(names().contains("Real"));
        view->setType("in");
        waitLoaded();
        // Under Cash In only Mentioned is listed, since Real's text says Cash Out.
        QCOMPARE(names(), QStringList { "Mentioned" });
    }

    // Twenty-five rows are paged ten at a time: limits of 10, 20 and 30 give 10, 20 and 25 rows,
    // and hasMore turns false once fewer rows come back than asked for.
    void theLimitGrowsByTenOnScrolling()
    {
        // Names P00 to P24 with amounts 10 to 34; even indices are cash outs.
        for (int i = 0; i < 25; ++i)
            addRow(QString("P%1").arg(i, 2, 10, QChar('0')), 10 + i, i % 2 == 0);
        openView();
        QCOMPARE(view->rows().size(), 10);
        QVERIFY(view->hasMore());
        view->loadMore();
        waitLoaded();
        QCOMPARE(view->limit(), 20);
        QCOMPARE(view->rows().size(), 20);
        view->loadMore();
        waitLoaded();
        QCOMPARE(view->rows().size(), 25);
        QVERIFY(!view->hasMore());
        // Once hasMore is false, loadMore still raises the limit to 30.
        view->loadMore();
        QCOMPARE(view->limit(), 30);
        // A filter change starts from ten rows again.
        view->setType("out");
        waitLoaded();
        QCOMPARE(view->limit(), 10);
    }

    // Two type changes overlap behind an 800 ms delay on the history reads; the view must emit
    // loaded once, for the newer filter, and apply nothing when the older read's answer arrives.
    void anOlderFiltersLateAnswerIsDropped()
    {
        addRow("Out1", 10, true);
        addRow("In1", 20, false);
        openView();
        // Both reads are slow; the "Cash Out" one is answered while the "Cash In" one still runs.
        server->injectDelay("cash_outin_history", 800);
        // The spy is created before the type changes so the first loaded signal cannot be missed.
        QSignalSpy loaded(view.get(), &DailyCashView::loaded);
        view->setType("out");
        view->setType("in");
        QVERIFY(loaded.wait(10000));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(names(), QStringList { "In1" });
        // A further 1.5 s without a loaded signal shows that the superseded "out" answer was never
        // applied.
        QVERIFY(!loaded.wait(1500)); // no other answer is applied
        QCOMPARE(names(), QStringList { "In1" });
        QCOMPARE(view->type(), QString("in"));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstDailyCashView)
#include "tst_daily_cash_view.moc"
