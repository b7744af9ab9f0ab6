// A list whose load failed says so where its rows would be, on every page that shows its lists through ListStates,
// against the local backend's demo shop with a table whose reads the server answers with 500 (a damaged data file):
// never the text of an empty list. A later load that succeeds shows the rows again.
#include "client_backend_fixture.h"
#include "mock_clock.h"
#include "temp_preferences.h"

#include "shared/operation_step_log.h"
#include "ui/common/wrap_label.h"
#include "utils/local_session.h"
#include "views/money/cash_out_view.h"
#include "views/money/customers_due_view.h"
#include "views/money/daily_cash_view.h"
#include "views/money/other_cost_view.h"
#include "views/staff/employees_view.h"

#include <QLabel>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Each value names one list under test. CashPersonHistory, EmployeeHistory and CustomerHistory are
// the lists of a selected row, so they load only after the page's main list has loaded.
enum class ListOf {
    CashHistory,
    CashPersons,
    CashPersonHistory,
    OtherCosts,
    Employees,
    EmployeeHistory,
    CustomerHistory
};

// The test makes the server answer reads of the table with this reason, then checks that the
// failure label's text contains it. The label therefore has to show the server's reason, not only
// a fixed prefix.
const QString kDamaged = QStringLiteral("database disk image is malformed");

} // namespace

class TstListStates : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientBackendFixture> fx;
    // Set by ClientBackendFixture::startDemoShop in init and cleared by stopDemoShop in cleanup,
    // so these pointers are usable only inside a test function.
    LocalBackend* server = nullptr;
    SupabaseClient* client = nullptr;
    localbackend::DemoShop shop;
    // Passed to the cash pages. It starts at the real current time, so their date-based loads read
    // today's demo data.
    MockClock clock { QDateTime::currentDateTime() };
    // init saves the signed-in session into these preferences, and the views built in open read
    // them.
    TempPreferences m_store;
    // Owns the page under test. open replaces it through reset, and cleanup resets it before
    // stopping the backend, so the view goes while its client still exists.
    std::unique_ptr<QWidget> m_page;

    /// The page of the list, shown; `idle` tells when it has no load running; `select` picks the row whose own list
    /// (a history) is the one under test, and is empty for a page's main list.
    struct Page
    {
        // Polled by QTRY_VERIFY_WITH_TIMEOUT. For pages with a history it is false while either
        // the main list or the history is loading.
        std::function<bool()> idle;
        std::function<void()> select;
        // For history lists this holds the same callable as select, so a reload repeats the
        // selection, which starts a new history load.
        std::function<void()> reload;
    };

    // Builds the page for the given list, hands ownership to m_page, shows it, and returns the
    // callables the test drives it with. Nothing in here waits for a load.
    Page open(ListOf list)
    {
        Page p;
        switch (list) {
        case ListOf::CashHistory: {
            auto* view = new DailyCashView(client, clock);
            m_page.reset(view);
            p.idle = [view] { return !view->isLoading(); };
            p.reload = [view] { view->reload(); };
            break;
        }
        case ListOf::CashPersons:
        case ListOf::CashPersonHistory: {
            // Inserted before the view is built so that its first load finds one person, and
            // persons().first() in the select callable has a row to pick.
            server->insertRow("cash_outin",
                              { { "uid", shop.uid }, { "pid", "01999000111" }, { "name", "Rahim" }, { "amount", 0 } });
            auto* view = new CashOutView(client, m_store.prefs, clock);
            m_page.reset(view);
            // Selecting a person starts a second load, so the page counts as idle only when both
            // the person list and the history are done.
            p.idle = [view] { return !view->isLoading() && !view->isHistoryLoading(); };
            if (list == ListOf::CashPersons)
                p.reload = [view] { view->reload(); };
            else
                p.select = p.reload = [view] { view->selectPerson(view->persons().first()); };
            break;
        }
        case ListOf::OtherCosts: {
            auto* view = new OtherCostView(client);
            m_page.reset(view);
            p.idle = [view] { return !view->isLoading(); };
            p.reload = [view] { view->reload(); };
            break;
        }
        case ListOf::Employees:
        case ListOf::EmployeeHistory: {
            auto* view = new EmployeesView(client, m_store.prefs);
            m_page.reset(view);
            p.idle = [view] { return !view->isLoading() && !view->isHistoryLoading(); };
            if (list == ListOf::Employees)
                p.reload = [view] { view->reload(); };
            else
                p.select = p.reload = [view] { view->showHistoryTab(); };
            break;
        }
        case ListOf::CustomerHistory: {
            auto* view = new CustomersDueView(client, m_store.prefs);
            m_page.reset(view);
            p.idle = [view] { return !view->isLoading() && !view->isHistoryLoading(); };
            // Relies on the demo shop's customer_due data giving allCustomers() at least one entry
            // to take first() of.
            p.select = p.reload = [view] { view->showCustomerRecords(view->allCustomers().first()); };
            break;
        }
        }
        // A width of 1000 leaves the labels room for a single line.
        // aLongReasonStaysInsideTheNarrowPage narrows the page afterwards.
        m_page->resize(1000, 800);
        m_page->show();
        return p;
    }

    // Searches all descendants of the page by object name and returns null when none matches. The
    // callers check for that null.
    QLabel* label(const QString& name) const { return m_page->findChild<QLabel*>(name); }

private slots:
    void init()
    {
        // Qt runs init before every test function and every data row, so each case gets a fresh
        // demo shop with no injected errors left over.
        QVERIFY(ClientBackendFixture::startDemoShop(fx, server, client, shop));
        // Stores a signed-in owner session for the demo shop's uid, which the views take as the
        // current account.
        QVERIFY(LocalSession::saveNow(m_store.prefs, shop.uid, "key", "OWNER", shop.email, "session"));
    }
    void cleanup()
    {
        // The page goes first: its pending requests and its client pointer must not outlive the
        // backend stopped on the next line.
        m_page.reset();
        ClientBackendFixture::stopDemoShop(fx, server, client);
        OperationStepLog::close();
    }

    // Each row gives the table whose reads fail, the object name of the failure label, the text
    // that label must start with, and the object name of the label a page shows for an empty list.
    void aFailedLoadIsShownInPlaceOfTheRows_data()
    {
        QTest::addColumn<ListOf>("list");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("failureLabel");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("emptyLabel");
        QTest::newRow("All Cash Out/In") << ListOf::CashHistory << "cash_outin_history"
                                         << "cashHistoryError"
                                         << "Failed to load cash history: "
                                         << "emptyText";
        QTest::newRow("Cash Out/In's persons") << ListOf::CashPersons << "cash_outin"
                                               << "personsError"
                                               << "Load failed: "
                                               << "noPersons";
        QTest::newRow("a person's cash history") << ListOf::CashPersonHistory << "cash_outin_history"
                                                 << "historyError"
                                                 << "History load failed: "
                                                 << "noHistory";
        QTest::newRow("Other Cost") << ListOf::OtherCosts << "other_cost"
                                    << "costError"
                                    << "Load Failed: "
                                    << "noCostLabel";
        QTest::newRow("Employees") << ListOf::Employees << "employee"
                                   << "employeesError"
                                   << "Load failed: "
                                   << "noEmployeesLabel";
        QTest::newRow("an employee's history") << ListOf::EmployeeHistory << "employee_history"
                                               << "historyError"
                                               << "History load failed: "
                                               << "noHistoryLabel";
        QTest::newRow("a customer's due history") << ListOf::CustomerHistory << "customer_due"
                                                  << "historyError"
                                                  << "History load failed: "
                                                  << "noHistoryLabel";
    }
    void aFailedLoadIsShownInPlaceOfTheRows()
    {
        QFETCH(ListOf, list);
        QFETCH(QString, table);
        QFETCH(QString, failureLabel);
        QFETCH(QString, failure);
        QFETCH(QString, emptyLabel);

        // History lists need their main list to load successfully first, so there is a row to
        // select. Their error is injected only once the page is idle.
        const bool ofARow
            = list == ListOf::CashPersonHistory || list == ListOf::EmployeeHistory || list == ListOf::CustomerHistory;
        // For a main list the error is in place before open, so the very first load fails.
        if (!ofARow)
            server->injectTableReadError(table, kDamaged);
        Page page = open(list);
        QTRY_VERIFY_WITH_TIMEOUT(page.idle(), 10000);
        if (ofARow) {
            server->injectTableReadError(table, kDamaged);
            page.select();
            QTRY_VERIFY_WITH_TIMEOUT(page.idle(), 10000);
        }
        QLabel* shown = label(failureLabel);
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        QVERIFY2(shown->text().startsWith(failure) && shown->text().contains(kDamaged), qPrintable(shown->text()));
        // Passes when the page has no label of that name, or when the label exists but is hidden.
        // Either way the empty-list text is not shown next to the failure.
        QVERIFY(!label(emptyLabel) || !label(emptyLabel)->isVisible());

        server->clearInjections();
        // For a history list this reselects the same row, so the history is read again with the
        // error gone.
        page.reload();
        QTRY_VERIFY_WITH_TIMEOUT(page.idle(), 10000);
        // The success path must hide the failure label that the test kept a pointer to earlier.
        QTRY_VERIFY(!shown->isVisible());
    }

    /// A reason of 300 unbroken characters (a server's own text) wraps inside the narrowest window: the failure's
    /// first words stay in sight and nothing reaches past the page.
    void aLongReasonStaysInsideTheNarrowPage()
    {
        // The prefix and the 300 x's form one unbroken word, far wider than the 420-pixel page, so
        // only breaking inside the word can keep it in the page.
        server->injectTableReadError("employee", "damaged_" + QString(300, u'x'));
        Page page = open(ListOf::Employees);
        // Narrowed after open but before the load settles, so the failure is laid out at the
        // narrow width.
        m_page->resize(420, 800);
        QTRY_VERIFY_WITH_TIMEOUT(page.idle(), 10000);
        auto* shown = qobject_cast<WrapLabel*>(label("employeesError"));
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        // The label's minimum width must fit the page; otherwise the layout could not shrink it to
        // 420.
        QVERIFY(shown->minimumSizeHint().width() <= m_page->width());
        // Maps the label's right edge into page coordinates, so this also counts the label's
        // offset inside the page.
        QVERIFY(shown->mapTo(m_page.get(), QPoint(shown->width(), 0)).x() <= m_page->width());
        // shownLines returns the text split the way the label wraps it at the given width. More
        // than two lines means the long word was itself broken.
        const QStringList lines = shown->shownLines(shown->contentsRect().width());
        QVERIFY2(lines.size() > 2, qPrintable(lines.join('|')));
        // The prefix stands alone on the first line, so the failure's first words stay readable
        // before the long reason.
        QCOMPARE(lines.first(), QString("Load failed:"));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstListStates)
#include "tst_list_states.moc"
