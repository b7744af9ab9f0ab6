/*
 * Drives a shown AppShell through resizes, menu clicks, static navigation calls and page
 * selections, then checks which navigation, buttons, widths and page widgets result. Each test
 * builds its own TestEnv and shell. After every user step, settle() flushes events and deferred
 * deletions, so that QPointer checks see the pages the shell has released. The resize cases are
 * table driven: resizeSequences_data lists steps and expected widths, and resizeSequences replays
 * them in order on a window 800 pixels high. Log expectations are checked by enabling the
 * corvanta.shell category and registering the debug lines with QTest::ignoreMessage, which fails
 * the test if a registered line never arrives.
 */
#include "layout/app_shell.h"
#include "layout/side_nav.h"
#include "log_category_switch.h"
#include "screens/account_status_screen.h"
#include "shell_context.h"
#include "test_env.h"
#include "views/counter/home_view.h"
#include "views/dashboards/dashboard_detail_view.h"
#include "views/settings/user_manage_screen.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

namespace {

void settle()
{
    // Runs pending events, then sends DeferredDelete explicitly, because deleteLater requests are
    // not reliably handled by processEvents outside a running event loop; the last pass handles
    // anything the deletions posted. Without the middle step a QPointer to a replaced page could
    // still be non-null.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QToolButton* showMenuButton(AppShell& shell)
{
    // Looked up by object name on every call. The tests dereference the result directly, relying
    // on the shell keeping this button whether the navigation is shown or not.
    return shell.findChild<QToolButton*>("showMenuButton");
}

} // namespace

class TstAppShell : public QObject
{
    Q_OBJECT

private slots:
    void resizeSequences_data();
    void resizeSequences();
    void narrowWindowFitsPageAndScrollsOnlyForNavigation();
    void menuButtonLeavesThePageUncovered();
    void collapseButtonHidesAndShowMenuBringsBack();
    void staticOperationsWithoutFrameDoNothing();
    void accountStatusThenHomeGivesFreshSalesPage();
    void userManageFillsWindowUntilHome();
    void reselectingCurrentPageKeepsIt();
    void salesPageToldAboutNavigationWithoutRebuild();
    void recordPagesAreNewForEachMode();
    void firstFrameHookRunsOnce();
};

// Steps: "w<width>" resizes, "show" presses "Show menu", "hide" presses the navigation's menu button.
void TstAppShell::resizeSequences_data()
{
    // Worked numbers from the rows: a wide window leaves the page 206 pixels narrower than the row
    // (1000 → 794, 720 → 514). Below 720 the page takes the whole width. Showing the menu in a
    // narrow window keeps the page at 420 and widens the row to 626 = 420 + 206, so at 600 or 500
    // wide the row overflows the window.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("navigationShown");
    QTest::addColumn<int>("rowWidth");
    QTest::addColumn<int>("contentWidth");

    QTest::newRow("wide start") << QStringList { "w1000" } << true << 1000 << 794;
    QTest::newRow("600 hides navigation, page gets the window") << QStringList { "w600" } << false << 600 << 600;
    QTest::newRow("smallest window") << QStringList { "w420" } << false << 420 << 420;
    QTest::newRow("600 then show menu") << QStringList { "w600", "show" } << true << 626 << 420;
    QTest::newRow("exactly 720 is wide") << QStringList { "w720" } << true << 720 << 514;
    QTest::newRow("719 is narrow") << QStringList { "w719" } << false << 719 << 719;
    // A hide pressed by the user holds through later wide resizes, so at 800 the page fills the
    // whole row.
    QTest::newRow("user hide survives wide resizes")
        << QStringList { "w1000", "hide", "w1200", "w800" } << false << 800 << 800;
    // Passing through a narrow width clears that hide: returning to 1000 shows the navigation and
    // the 794-pixel page again.
    QTest::newRow("narrow then wide shows it again")
        << QStringList { "w1000", "hide", "w600", "w1000" } << true << 1000 << 794;
    // Shown while narrow, the navigation survives a further narrow resize: at 500 the row is still
    // 626 and the page 420, both wider than the window.
    QTest::newRow("shown while narrow stays through narrow resizes")
        << QStringList { "w600", "show", "w500" } << true << 626 << 420;
}

void TstAppShell::resizeSequences()
{
    TestEnv env;
    QFETCH(QStringList, steps);
    QFETCH(bool, navigationShown);
    QFETCH(int, rowWidth);
    QFETCH(int, contentWidth);

    ShownShell shown;
    AppShell& shell = shown.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    for (const QString& step : steps) {
        if (step.startsWith('w')) {
            // Only the width changes and the height stays 800, so a step carries one number, e.g.
            // "w719" gives width 719.
            shell.resize(step.mid(1).toInt(), 800);
        } else if (step == "show") {
            // The button must be visible before it is clicked, so a "show" step only makes sense
            // while the navigation is hidden.
            QVERIFY(showMenuButton(shell)->isVisible());
            QTest::mouseClick(showMenuButton(shell), Qt::LeftButton);
        } else if (step == "hide") {
            QVERIFY(shell.sideNav());
            // The collapse button lives inside the SideNav, so the navigation must exist for a
            // "hide" step.
            QTest::mouseClick(shell.sideNav()->findChild<QToolButton*>("navCollapseButton"), Qt::LeftButton);
        }
        // Settling after each step removes any page or navigation released by that step before the
        // next step looks them up.
        settle();
    }
    QCOMPARE(shell.navigationShown(), navigationShown);
    // sideNav() returns null whenever the navigation is not shown, so the widget is dropped rather
    // than merely hidden.
    QCOMPARE(shell.sideNav() != nullptr, navigationShown);
    QCOMPARE(showMenuButton(shell)->isVisible(), !navigationShown);
    QCOMPARE(shell.rowWidth(), rowWidth);
    QCOMPARE(shell.contentWidth(), contentWidth);
    // The page widget itself must have the content width, not only the shell's reported value.
    QCOMPARE(shell.currentPageWidget()->width(), contentWidth);
}

void TstAppShell::narrowWindowFitsPageAndScrollsOnlyForNavigation()
{
    TestEnv env;
    ShownShell shown({ 600, 800 });
    AppShell& shell = shown.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    settle();
    QScrollBar* bar = shell.scrollArea()->horizontalScrollBar();
    // At 600 wide with the navigation hidden, the page fits, so the horizontal bar has no range
    // and stays hidden.
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(!bar->isVisible());
    QCOMPARE(showMenuButton(shell)->toolTip(), QString("Show menu"));
    // The floating button sits 6 pixels in from the top-left and is 30 by 30, so its bottom edge
    // is y = 35.
    QCOMPARE(showMenuButton(shell)->geometry(), QRect(6, 6, 30, 30));

    QTest::mouseClick(showMenuButton(shell), Qt::LeftButton);
    settle();
    QVERIFY(bar->isVisible());
    // Showing the menu makes the row 626 wide (page 420 plus navigation), so a 600-pixel viewport
    // gives a bar range of 626 − 600 = 26.
    QCOMPARE(bar->maximum(), 26);
    // The page row keeps the full height: the thumb does not push the page off the window.
    QCOMPARE(shell.currentPageWidget()->height(), shell.scrollArea()->viewport()->height());
}

// The floating menu button never covers a page: other pages start below it; the sales page makes room beside its
// search box itself and keeps the full height.
void TstAppShell::menuButtonLeavesThePageUncovered()
{
    TestEnv env;
    ShownShell shown({ 420, 800 });
    AppShell& shell = shown.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    settle();
    // At 420 wide the navigation is hidden, yet the starting page is not pushed down.
    QCOMPARE(shell.currentPageWidget()->y(), 0);

    shell.selectPage(AppPage::allMonths);
    settle();
    QToolButton* menu = showMenuButton(shell);
    QVERIFY(menu->isVisible());
    QWidget* page = shell.currentPageWidget();
    QCOMPARE(page->width(), 420);
    // With the button's bottom at y = 35, the page must start at y = 36 or lower.
    QVERIFY(page->geometry().top() >= menu->geometry().bottom() + 1);

    QTest::mouseClick(menu, Qt::LeftButton);
    settle();
    // Once the navigation is shown the floating button is hidden, so the same kind of page returns
    // to the top.
    QCOMPARE(shell.currentPageWidget()->y(), 0);
}

void TstAppShell::collapseButtonHidesAndShowMenuBringsBack()
{
    TestEnv env;
    ShownShell shown;
    AppShell& shell = shown.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    // This shell starts with its navigation shown, so the floating button is hidden and nothing
    // overflows.
    QVERIFY(!showMenuButton(shell)->isVisible());
    QScrollBar* bar = shell.scrollArea()->horizontalScrollBar();
    QVERIFY(!bar->isVisible());

    QTest::mouseClick(shell.sideNav()->findChild<QToolButton*>("navCollapseButton"), Qt::LeftButton);
    settle();
    // Collapsing removes the navigation widget, not just its visibility.
    QVERIFY(!shell.sideNav());
    QVERIFY(showMenuButton(shell)->isVisible());
    QTest::mouseClick(showMenuButton(shell), Qt::LeftButton);
    settle();
    QVERIFY(shell.sideNav());
    QVERIFY(!showMenuButton(shell)->isVisible());
}

void TstAppShell::staticOperationsWithoutFrameDoNothing()
{
    TestEnv env;
    // The static goto functions act on AppShell::current(); with no shell they return without
    // creating one.
    QVERIFY(!AppShell::current());
    AppShell::gotoHome();
    AppShell::gotoUserManage();
    AppShell::gotoAccountStatus("inactive");
    QVERIFY(!AppShell::current());

    // A frame that is gone is not reached either.
    {
        ShellContext services;
        AppShell shell(services.context);
        // Constructing a shell, even one never shown, makes it current().
        QCOMPARE(AppShell::current(), &shell);
    }
    // Leaving the scope destroys the shell and current() reverts to null, so the later static call
    // has no stale shell to reach.
    QVERIFY(!AppShell::current());
    AppShell::gotoAccountStatus("inactive");
    QVERIFY(!AppShell::current());
}

void TstAppShell::accountStatusThenHomeGivesFreshSalesPage()
{
    TestEnv env;
    ShownShell shown;
    AppShell& shell = shown.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QPointer<QWidget> firstSales = shell.currentPageWidget();
    QVERIFY(qobject_cast<HomeView*>(firstSales));

    // Enables the corvanta.shell debug category for this scope so the two registered lines are
    // emitted and matched.
    const LogCategorySwitch logged({ "corvanta.shell" });
    QTest::ignoreMessage(QtDebugMsg, "OPEN ACCOUNT STATUS");
    QTest::ignoreMessage(QtDebugMsg, "CURRENT PAGE => accountStatus");
    // The account-status page replaces the current one and carries the same status word, while
    // navigation, the floating button and the scroll area are all hidden.
    AppShell::gotoAccountStatus("inactive");
    settle();
    auto* status = qobject_cast<AccountStatusScreen*>(shell.currentPageWidget());
    QVERIFY(status);
    QCOMPARE(status->status(), QString("inactive"));
    QCOMPARE(shell.statusWord(), QString("inactive"));
    QVERIFY(!shell.sideNav());
    QVERIFY(!showMenuButton(shell)->isVisible());
    QVERIFY(!shell.scrollArea()->isVisible());
    QVERIFY(!firstSales); // released with its state

    // Home brings back a new HomeView, since the first was deleted; the status word is cleared and
    // the navigation and scroll area return.
    AppShell::gotoHome();
    settle();
    auto* sales = qobject_cast<HomeView*>(shell.currentPageWidget());
    QVERIFY(sales);
    QCOMPARE(shell.currentPage(), AppPage::home);
    QVERIFY(shell.statusWord().isEmpty());
    QVERIFY(shell.sideNav());
    QVERIFY(shell.scrollArea()->isVisible());
}

void TstAppShell::userManageFillsWindowUntilHome()
{
    TestEnv env;
    ShownShell shown({ 600, 800 }); // narrow: the navigation is hidden before, and must be hidden after
    AppShell& shell = shown.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    settle();
    // Both calls run before any settle. Back on the user page must still lead to the no_owner
    // status page opened first.
    AppShell::gotoAccountStatus("no_owner");
    AppShell::gotoUserManage();
    settle();
    auto* users = qobject_cast<UserManageScreen*>(shell.currentPageWidget());
    QVERIFY(users);
    // Opened over a no_owner status, the user page is in first-owner mode and offers Back.
    QVERIFY(users->firstOwnerMode());
    QVERIFY(users->allowBack());
    QVERIFY(shell.wholeWindowUserManage());

    // Back leads to the account-status page that opened it.
    users->findChild<QToolButton*>("userManageBackButton")->click();
    settle();
    auto* back = qobject_cast<AccountStatusScreen*>(shell.currentPageWidget());
    QVERIFY(back);
    QCOMPARE(back->status(), QString("no_owner"));
    AppShell::gotoUserManage();
    settle();
    QVERIFY(qobject_cast<UserManageScreen*>(shell.currentPageWidget()));

    // The account-status page wins over user management, which stays flagged.
    AppShell::gotoAccountStatus("inactive");
    settle();
    QVERIFY(qobject_cast<AccountStatusScreen*>(shell.currentPageWidget()));
    QVERIFY(shell.wholeWindowUserManage());

    AppShell::gotoHome();
    settle();
    QVERIFY(qobject_cast<HomeView*>(shell.currentPageWidget()));
    // Only going home clears the flag. The 600-pixel window then returns to its narrow layout,
    // with the navigation hidden and the floating button shown.
    QVERIFY(!shell.wholeWindowUserManage());
    QVERIFY(!shell.navigationShown());
    QVERIFY(showMenuButton(shell)->isVisible());
}

void TstAppShell::reselectingCurrentPageKeepsIt()
{
    TestEnv env;
    ShownShell shown;
    AppShell& shell = shown.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTest::mouseClick(shell.sideNav()->findChild<QWidget*>("navItem_company"), Qt::LeftButton);
    settle();
    QPointer<QWidget> company = shell.currentPageWidget();
    QCOMPARE(company->objectName(), QString("companyView"));
    // A dynamic property tags this exact widget instance, so a rebuilt page, which would lack it,
    // is detected.
    company->setProperty("marker", 42);

    const LogCategorySwitch logged({ "corvanta.shell" });
    QTest::ignoreMessage(QtDebugMsg, "BUILD PAGE = AppPage.company");
    QTest::mouseClick(shell.sideNav()->findChild<QWidget*>("navItem_company"), Qt::LeftButton);
    // A resize after the second click must not rebuild the page either.
    shell.resize(1100, 800);
    settle();
    QCOMPARE(shell.currentPageWidget(), company.data());
    QCOMPARE(company->property("marker").toInt(), 42);

    QTest::mouseClick(shell.sideNav()->findChild<QWidget*>("navItem_employees"), Qt::LeftButton);
    settle();
    // Choosing a different page releases the old one once settle() has delivered its deferred
    // deletion.
    QVERIFY(!company); // the old page is released
    QCOMPARE(shell.currentPageWidget()->objectName(), QString("employeesView"));
}

void TstAppShell::salesPageToldAboutNavigationWithoutRebuild()
{
    TestEnv env;
    ShownShell shown;
    AppShell& shell = shown.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QPointer<HomeView> sales = qobject_cast<HomeView*>(shell.currentPageWidget());
    QVERIFY(sales);
    QVERIFY(sales->sideNavVisible());

    // Hiding the navigation in code updates the existing HomeView's sideNavVisible instead of
    // replacing the page.
    shell.setNavigationShown(false);
    settle();
    QCOMPARE(shell.currentPageWidget(), sales.data());
    QVERIFY(!sales->sideNavVisible());

    // Two resizes before one settle: going narrow then wide ends with the navigation shown, and
    // the same HomeView is told so.
    shell.resize(600, 800);
    shell.resize(1000, 800);
    settle();
    QCOMPARE(shell.currentPageWidget(), sales.data());
    QVERIFY(sales->sideNavVisible());
}

void TstAppShell::recordPagesAreNewForEachMode()
{
    TestEnv env;
    ShownShell shown;
    AppShell& shell = shown.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    // No settle before reading the widget: selectPage installs the new page at once.
    shell.selectPage(AppPage::allMonths);
    QPointer<DashboardDetailView> months = qobject_cast<DashboardDetailView*>(shell.currentPageWidget());
    QVERIFY(months);
    QCOMPARE(months->mode(), QString("all_months"));

    shell.selectPage(AppPage::allYears);
    settle();
    auto* years = qobject_cast<DashboardDetailView*>(shell.currentPageWidget());
    QVERIFY(years);
    QCOMPARE(years->mode(), QString("all_years"));
    // Both modes use DashboardDetailView, yet switching mode deletes the old instance rather than
    // reusing it.
    QVERIFY(!months);
}

void TstAppShell::firstFrameHookRunsOnce()
{
    TestEnv env;
    QList<QObject*> calls;
    // Records each frame the signal passes. calls outlives the shells, so counts stay readable
    // after they are destroyed.
    const auto record = [&calls](QObject* frame) { calls.append(frame); };
    {
        ShellContext services;
        AppShell shell(services.context);
        QObject::connect(&shell, &AppShell::firstFrameShown, record);
        shell.resize(1000, 800);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        // The signal may arrive after exposure, so the count is polled until it reaches 1, up to
        // QTRY_COMPARE's default timeout.
        QTRY_COMPARE(calls.size(), 1);
        QCOMPARE(calls.first(), &shell);
        shell.hide();
        shell.show();
        settle();
        // Hiding and showing again does not emit a second time.
        QCOMPARE(calls.size(), 1);

        // A frame gone before its first frame starts nothing.
        auto* shortLived = new AppShell(services.context);
        QObject::connect(shortLived, &AppShell::firstFrameShown, record);
        shortLived->show();
        // Deleted right after show(), before any event processing; the settle that follows shows
        // that no delayed emission from it reaches record.
        delete shortLived;
        settle();
        QCOMPARE(calls.size(), 1);
    }
}

#include "test_main.h"
// The moc include that follows is needed because TstAppShell, a Q_OBJECT class, is declared in
// this source file.
CORVANTA_TEST_MAIN(TstAppShell)
#include "tst_app_shell.moc"
