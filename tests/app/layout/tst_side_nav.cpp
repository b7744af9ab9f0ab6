/*
 * Checks the side navigation both standalone and inside a shown AppShell: which tile builds which
 * page, which groups open, which tiles are highlighted or visible, what the header does, and how
 * the scroll arrows track the list. Tiles are found by object name through
 * SideNav::groupObjectName and SideNav::entryObjectName, so the tests follow SideNav's own naming.
 * A SideNav only reports choices through pageSelected. Inside a shell, the frame switches pages
 * and updates the highlighting, which is why frame tests settle events before checking
 * currentPage. The table in everyMenuEntryBuildsItsPage_data pairs each listed tile title with its
 * AppPage name, page class and, for record views, a mode string.
 */
#include "layout/app_shell.h"
#include "layout/nav_tile.h"
#include "layout/side_nav.h"
#include "log_category_switch.h"
#include "shell_context.h"
#include "test_env.h"
#include "views/dashboards/dashboard_detail_view.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

void sideNavSettle()
{
    // Same steps as the shell test's settle(): run events, send DeferredDelete explicitly so
    // replaced pages are really gone, then run events again.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

NavTile* tile(QWidget* nav, const QString& objectName)
{
    // findChild searches recursively, so it finds tiles nested inside group containers; it returns
    // null when no child has that name.
    return nav->findChild<NavTile*>(objectName);
}

NavTile* group(QWidget* nav, const QString& title)
{
    // Group tiles are named from their visible title, e.g. "Products".
    return tile(nav, SideNav::groupObjectName(title));
}

NavTile* entry(QWidget* nav, AppPage page)
{
    // Entry tiles are named from their AppPage, so no test needs literal object names.
    return tile(nav, SideNav::entryObjectName(page));
}

} // namespace

class TstSideNav : public QObject
{
    Q_OBJECT

private slots:
    void everyMenuEntryBuildsItsPage_data();
    void everyMenuEntryBuildsItsPage();
    void startsWithProductsOpenAndSalesHighlighted();
    void groupTapsInTheFrame();
    void closedGroupShowsOnlyCurrentEntry();
    void headerShowsProductAndCollapses();
    void arrowsFollowScrolling();
};

void TstSideNav::everyMenuEntryBuildsItsPage_data()
{
    // group is the title of the group tile holding the entry, empty for a top-level entry. title
    // is the exact tile text. page is the AppPage name parsed by appPageFromName. pageClass is the
    // built widget's class name. mode is set only for DashboardDetailView rows.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("pageClass");
    QTest::addColumn<QString>("mode");

    // A default QString, for which isEmpty() is true, marks a column as not applicable.
    const QString none;
    QTest::newRow("Settings") << none << "Settings"
                              << "settings"
                              << "SettingsView" << none;
    QTest::newRow("Dashboard Summary") << none << "Dashboard Summary"
                                       << "dashboard2"
                                       << "DashboardView2" << none;
    QTest::newRow("Add Product") << "Products"
                                 << "Add Product"
                                 << "addItems"
                                 << "AddItemsView" << none;
    QTest::newRow("All Product") << "Products"
                                 << "All Product/\nUpdate Product"
                                 << "allItems"
                                 << "AllItemsView" << none;
    QTest::newRow("Sales") << "Products"
                           << "Sales"
                           << "home"
                           << "HomeView" << none;
    QTest::newRow("Sales Return") << "Products"
                                  << "Sales Return"
                                  << "sellReturn"
                                  << "SellReturnView" << none;
    QTest::newRow("Low Stock") << "Products"
                               << "Low Stock Product"
                               << "lowstock"
                               << "LowStockListView" << none;
    QTest::newRow("Short Date") << "Products"
                                << "Short Date Product"
                                << "shortExpiry"
                                << "ShortExpiryView" << none;
    QTest::newRow("Transfer Stock") << "Purchase & Transfer"
                                    << "Transfer Stock"
                                    << "stockTransfer"
                                    << "StockTransferView" << none;
    QTest::newRow("Add Purchase") << "Purchase & Transfer"
                                  << "Add Purchase"
                                  << "stockUpdate"
                                  << "StockUpdateView" << none;
    QTest::newRow("Purchase Return") << "Purchase & Transfer"
                                     << "Purchase Return"
                                     << "purchaseReturn"
                                     << "PurchaseReturnView" << none;
    QTest::newRow("Today's Invoices") << "Purchase & Transfer"
                                      << "Today's Invoices"
                                      << "todayInvoices"
                                      << "TodayInvoicesView" << none;
    QTest::newRow("All Invoices") << "Purchase & Transfer"
                                  << "All Invoices"
                                  << "allInvoices"
                                  << "AllInvoicesView" << none;
    QTest::newRow("Expired") << "Expired & Damaged"
                             << "Expired Products & Entry"
                             << "expiredEntry"
                             << "ExpiredEntryView" << none;
    QTest::newRow("Damaged") << "Expired & Damaged"
                             << "Damaged Products & Entry"
                             << "damageEntry"
                             << "DamageEntryView" << none;
    QTest::newRow("Customers/Due") << none << "Customers/Due"
                                   << "customersDue"
                                   << "CustomersDueView" << none;
    QTest::newRow("Cash Out/In") << none << "Cash Out/In"
                                 << "cashOut"
                                 << "CashOutView" << none;
    QTest::newRow("All Cash Out/In") << none << "All Cash Out/In"
                                     << "dailyCash"
                                     << "DailyCashView" << none;
    QTest::newRow("Other Cost") << none << "Other Cost"
                                << "otherCost"
                                << "OtherCostView" << none;
    QTest::newRow("Daily Records") << "Dashboard Summary Records"
                                   << "Daily Records"
                                   << "allDays"
                                   << "DashboardDetailView"
                                   << "all_days";
    QTest::newRow("Monthly Records") << "Dashboard Summary Records"
                                     << "Monthly Records"
                                     << "allMonths"
                                     << "DashboardDetailView"
                                     << "all_months";
    QTest::newRow("Yearly Records") << "Dashboard Summary Records"
                                    << "Yearly Records"
                                    << "allYears"
                                    << "DashboardDetailView"
                                    << "all_years";
    QTest::newRow("Sales Records") << "Product Sales Records"
                                   << "Sales Records"
                                   << "todayItemSales"
                                   << "DaySellItemsView" << none;
    QTest::newRow("Sales History") << "Product Sales Records"
                                   << "Sales History"
                                   << "todaySalesHistory"
                                   << "SellHistoryView" << none;
    QTest::newRow("Sales Return History") << "Product Sales Records"
                                          << "Sales Return History"
                                          << "todaySalesHistoryReturn"
                                          << "SellHistoryReturnView" << none;
    QTest::newRow("Total & Monthly") << "Product Sales Records"
                                     << "Total & Monthly Sales"
                                     << "itemTotalMonthlySales"
                                     << "ItemBasedTotalSalesView" << none;
    QTest::newRow("Companies") << none << "Companies/Suppliers"
                               << "company"
                               << "CompanyView" << none;
    QTest::newRow("Employees") << none << "Employees"
                               << "employees"
                               << "EmployeesView" << none;
    QTest::newRow("All Saved Memo") << none << "All Saved Memo"
                                    << "allSavedMemo"
                                    << "AllSavedMemoView" << none;
    QTest::newRow("Help & Support") << none << "Help & Support"
                                    << "about"
                                    << "AboutView" << none;
}

void TstSideNav::everyMenuEntryBuildsItsPage()
{
    TestEnv env;
    QFETCH(QString, group);
    const QString groupTitle = group;
    QFETCH(QString, title);
    QFETCH(QString, page);
    QFETCH(QString, pageClass);
    QFETCH(QString, mode);

    // Each row gets a fresh environment and shown shell, so no row inherits another row's page or
    // open groups.
    ShownShell frame;
    AppShell& shell = frame.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    // Start elsewhere so that every entry, Sales too, really switches the page.
    shell.selectPage(AppPage::settings);
    sideNavSettle();

    SideNav* nav = shell.sideNav();
    // Entries inside a closed group are hidden unless current, so the group is tapped first to
    // show the entry before it is clicked. Top-level rows skip this.
    if (!groupTitle.isEmpty()) {
        QVERIFY(tile(nav, SideNav::groupObjectName(groupTitle)));
        QTest::mouseClick(tile(nav, SideNav::groupObjectName(groupTitle)), Qt::LeftButton);
        sideNavSettle();
    }
    // Every row's page name must be one appPageFromName accepts, since the result is dereferenced
    // directly.
    const AppPage expected = *appPageFromName(page);
    NavTile* item = entry(nav, expected);
    QVERIFY(item);
    QCOMPARE(item->text(), title);
    // The click below goes to a visible tile, as a user's would.
    QVERIFY(item->isVisible());
    const LogCategorySwitch logged({ "corvanta.shell" });
    // No build line is registered for Settings, which is already current from the selectPage
    // above. Every other entry must log its name, e.g. "BUILD PAGE = AppPage.allDays".
    if (expected != AppPage::settings)
        QTest::ignoreMessage(QtDebugMsg, qPrintable("BUILD PAGE = AppPage." + page));
    QTest::mouseClick(item, Qt::LeftButton);
    sideNavSettle();

    // After the settle, the frame has acted on the tile's pageSelected: currentPage, the page
    // widget's class and the tile highlight all follow.
    QCOMPARE(shell.currentPage(), expected);
    QWidget* shown = shell.currentPageWidget();
    // metaObject()->className() gives the most derived Q_OBJECT class, so a base or substitute
    // widget would fail this check.
    QCOMPARE(QString(shown->metaObject()->className()), pageClass);
    QVERIFY(item->isHighlighted());
    // Only record rows carry a mode, and for them pageClass is DashboardDetailView, which the
    // qobject_cast relies on.
    if (!mode.isEmpty())
        QCOMPARE(qobject_cast<DashboardDetailView*>(shown)->mode(), mode);
    // A placeholder shows the page's title; the built pages show their own heading, and the sales page
    // is the real counter with its search box.
    if (expected == AppPage::home) {
        QVERIFY(shown->findChild<QWidget*>("searchBox"));
    } else if (expected == AppPage::dashboard2 || expected == AppPage::allSavedMemo) {
        // Built pages without a heading: their first control.
        QVERIFY(shown->findChild<QWidget*>(expected == AppPage::dashboard2 ? "summaryViewButton" : "memoSearchInput"));
    } else if (expected == AppPage::shortExpiry) {
        QVERIFY(shown->findChild<QWidget*>("shortExpiryWindowButton"));
    } else if (expected == AppPage::sellReturn) {
        QVERIFY(shown->findChild<QWidget*>("returnSearchInput"));
    } else if (expected == AppPage::allInvoices || expected == AppPage::todayInvoices) {
        QVERIFY(shown->findChild<QWidget*>("invoiceRefreshButton"));
    } else if (expected == AppPage::company || expected == AppPage::otherCost) {
        QVERIFY(
            shown->findChild<QWidget*>(expected == AppPage::company ? "refreshCompaniesButton" : "costSearchField"));
    } else {
        // The purchase, return and transfer pages show their search message.
        const bool listPage = expected == AppPage::stockUpdate || expected == AppPage::purchaseReturn
            || expected == AppPage::stockTransfer;
        // Chooses the label to look for: Help & Support gives aboutProductName, Settings gives
        // settingsTitle, Add Product gives addItemTitle, the three list pages give
        // purchaseSearchMessage and Employees gives employeesTitle. Anything else, e.g. Low Stock
        // or Daily Records, falls back to pageTitle.
        const char* heading = expected == AppPage::about ? "aboutProductName"
            : expected == AppPage::settings              ? "settingsTitle"
            : expected == AppPage::addItems              ? "addItemTitle"
            : listPage                                   ? "purchaseSearchMessage"
            : expected == AppPage::employees             ? "employeesTitle"
                                                         : "pageTitle";
        // The label must exist for every remaining page, including those whose text is left
        // unchecked.
        QVERIFY(shown->findChild<QLabel*>(heading));
        // A record list names itself once it loads for a signed-in account; here nobody is signed in.
        if (mode.isEmpty())
            QVERIFY(!shown->findChild<QLabel*>(heading)->text().isEmpty());
    }
}

void TstSideNav::startsWithProductsOpenAndSalesHighlighted()
{
    TestEnv env;
    // A standalone nav built with home current: its group opens automatically, but the highlight
    // goes to the entry, not the group tile.
    SideNav nav(AppPage::home);
    nav.show();
    QVERIFY(group(&nav, "Products")->isOpen());
    QVERIFY(!group(&nav, "Products")->isHighlighted());
    QVERIFY(entry(&nav, AppPage::home)->isHighlighted());
    // The other Products entries show because that group is open, while a Purchase & Transfer
    // entry stays hidden in its closed group.
    QVERIFY(entry(&nav, AppPage::addItems)->isVisible());
    QVERIFY(!entry(&nav, AppPage::stockTransfer)->isVisible());
    QVERIFY(!entry(&nav, AppPage::settings)->isHighlighted());
}

void TstSideNav::groupTapsInTheFrame()
{
    TestEnv env;
    ShownShell frame;
    AppShell& shell = frame.shell;
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    SideNav* nav = shell.sideNav();

    // Group taps change the open state at once; the checks follow the click with no settle.
    QTest::mouseClick(group(nav, "Dashboard Summary Records"), Qt::LeftButton);
    QVERIFY(group(nav, "Dashboard Summary Records")->isOpen());
    // Opening Dashboard Summary Records closes Products.
    QVERIFY(!group(nav, "Products")->isOpen());
    QVERIFY(entry(nav, AppPage::home)->isVisible()); // current page stays visible in its closed group
    QVERIFY(!entry(nav, AppPage::addItems)->isVisible());

    QTest::mouseClick(entry(nav, AppPage::allDays), Qt::LeftButton);
    sideNavSettle();
    // Picking an entry goes through the frame, hence the settle, and the frame then updates the
    // nav's highlight.
    QCOMPARE(shell.currentPage(), AppPage::allDays);
    QVERIFY(group(nav, "Dashboard Summary Records")->isOpen());
    QVERIFY(!group(nav, "Products")->isOpen());
    QVERIFY(entry(nav, AppPage::allDays)->isHighlighted());
    QVERIFY(!entry(nav, AppPage::home)->isHighlighted());
    // With home no longer current, its closed Products group now hides it too.
    QVERIFY(!entry(nav, AppPage::home)->isVisible());

    // Closed by the user, then another group, then a page of the first.
    QTest::mouseClick(group(nav, "Dashboard Summary Records"), Qt::LeftButton);
    QTest::mouseClick(group(nav, "Dashboard Summary Records"), Qt::LeftButton);
    QVERIFY(!group(nav, "Dashboard Summary Records")->isOpen());
    QVERIFY(entry(nav, AppPage::allDays)->isVisible());
    QVERIFY(!entry(nav, AppPage::allMonths)->isVisible());
    // Opening another group closes the first.
    QTest::mouseClick(group(nav, "Purchase & Transfer"), Qt::LeftButton);
    QVERIFY(group(nav, "Purchase & Transfer")->isOpen());
    QVERIFY(!group(nav, "Dashboard Summary Records")->isOpen());
    QTest::mouseClick(group(nav, "Products"), Qt::LeftButton);
    // Choosing home keeps its Products group open and closes Purchase & Transfer.
    QTest::mouseClick(entry(nav, AppPage::home), Qt::LeftButton);
    sideNavSettle();
    QVERIFY(group(nav, "Products")->isOpen());
    QVERIFY(!group(nav, "Purchase & Transfer")->isOpen());
}

void TstSideNav::closedGroupShowsOnlyCurrentEntry()
{
    TestEnv env;
    SideNav nav(AppPage::home);
    nav.show();
    // Products starts open, as in the previous test, yet the first tap leaves it open; only the
    // second closes it.
    QTest::mouseClick(group(&nav, "Products"), Qt::LeftButton);
    QVERIFY(group(&nav, "Products")->isOpen());
    QTest::mouseClick(group(&nav, "Products"), Qt::LeftButton);
    QVERIFY(!group(&nav, "Products")->isOpen());
    // Every other Products entry hides once the group is closed, while home stays visible as the
    // current page.
    for (AppPage page :
         { AppPage::addItems, AppPage::allItems, AppPage::sellReturn, AppPage::lowstock, AppPage::shortExpiry })
        QVERIFY(!entry(&nav, page)->isVisible());
    QVERIFY(entry(&nav, AppPage::home)->isVisible());
}

void TstSideNav::headerShowsProductAndCollapses()
{
    TestEnv env;
    SideNav nav(AppPage::home);
    nav.show();
    // The title is two lines joined by a newline.
    QCOMPARE(nav.findChild<QLabel*>("navTitle")->text(), QString("Corvanta\nTavo"));
    // No product image in a test's data folder: the drawn mark stands in.
    QVERIFY(!nav.findChild<QLabel*>("navLogo")->pixmap().isNull());
    // QSignalSpy records emissions as they happen, so counts can be read right after each click.
    QSignalSpy collapse(&nav, &SideNav::collapseRequested);
    QSignalSpy selected(&nav, &SideNav::pageSelected);
    QTest::mouseClick(nav.findChild<QToolButton*>("navCollapseButton"), Qt::LeftButton);
    // The collapse button only requests collapse; it selects no page.
    QCOMPARE(collapse.size(), 1);
    QCOMPARE(selected.size(), 0);
    // The navigation only reports a choice; the frame decides the current page.
    QTest::mouseClick(entry(&nav, AppPage::addItems), Qt::LeftButton);
    QCOMPARE(selected.size(), 1);
    // The signal's first argument converts back to AppPage through QVariant::value, so AppPage
    // must be known to Qt's meta-type system.
    QCOMPARE(selected.first().first().value<AppPage>(), AppPage::addItems);
    QCOMPARE(nav.currentPage(), AppPage::home);
}

void TstSideNav::arrowsFollowScrolling()
{
    TestEnv env;
    SideNav nav(AppPage::home);
    // At 300 pixels the list does not fit, so it scrolls and the down arrow starts shown.
    nav.resize(200, 300);
    nav.show();
    QVERIFY(QTest::qWaitForWindowExposed(&nav));
    auto* up = nav.findChild<QToolButton*>("navScrollUp");
    auto* down = nav.findChild<QToolButton*>("navScrollDown");
    // Arrow state is reported both by upArrowShown/downArrowShown and by the buttons' visibility.
    QVERIFY(!nav.upArrowShown());
    QVERIFY(nav.downArrowShown());
    QVERIFY(!up->isVisible());
    QVERIFY(down->isVisible());

    QScrollBar* bar = nav.findChild<QScrollArea*>("navList")->verticalScrollBar();
    // The range must exceed 20 so that the 5- and 6-pixel offsets below stay clear of both ends.
    QVERIFY(bar->maximum() > 20);
    QTest::mouseClick(down, Qt::LeftButton);
    // The down button scrolls with an animation, so the value is polled until it reaches the end.
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(nav.upArrowShown());
    QVERIFY(!nav.downArrowShown());
    QVERIFY(up->isVisible());

    bar->setValue(5); // within 5 pixels of the start: no up arrow
    // The arrows update on setValue with no event processing, so they follow the scroll bar's
    // value directly.
    QVERIFY(!nav.upArrowShown());
    QVERIFY(nav.downArrowShown());
    // For the bottom edge, at maximum − 5 the down arrow hides and at maximum − 6 it shows, so it
    // needs more than 5 pixels still to scroll. The up arrow is checked only at 5.
    bar->setValue(bar->maximum() - 5);
    QVERIFY(!nav.downArrowShown());
    bar->setValue(bar->maximum() - 6);
    QVERIFY(nav.downArrowShown());

    QTest::mouseClick(nav.findChild<QToolButton*>("navScrollUp"), Qt::LeftButton);
    // The up button animates back to 0.
    QTRY_COMPARE(bar->value(), 0);

    // A list that fits: the down arrow still shows until a scroll, and pressing it moves nothing.
    SideNav tall(AppPage::home);
    tall.resize(200, 2000);
    tall.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tall));
    QScrollBar* tallBar = tall.findChild<QScrollArea*>("navList")->verticalScrollBar();
    // At 2000 pixels tall the list fits, so the bar has no range.
    QCOMPARE(tallBar->maximum(), 0);
    QVERIFY(tall.downArrowShown());
    QTest::mouseClick(tall.findChild<QToolButton*>("navScrollDown"), Qt::LeftButton);
    // The scroll animation is a child of the nav and is found by type alone.
    auto* scrolling = tall.findChild<QPropertyAnimation*>();
    QVERIFY(scrolling);
    QTRY_COMPARE(scrolling->state(), QAbstractAnimation::Stopped); // any scroll the click began has ended
    // With no range, the animated scroll ends where it started, at 0.
    QCOMPARE(tallBar->value(), 0);
}

#include "test_main.h"
// The moc include that follows is needed because TstSideNav, a Q_OBJECT class, is declared in this
// source file.
CORVANTA_TEST_MAIN(TstSideNav)
#include "tst_side_nav.moc"
