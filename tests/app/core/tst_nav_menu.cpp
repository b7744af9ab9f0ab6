/*
 * Checks NavMenu's fixed menu tree and its open-group state. The tree holds top entries, each
 * either a single page or a titled group of child pages. The tests count these entries, map pages
 * to their group titles, replay sequences of taps and read which groups end up open. tapEntry
 * takes no page, so each test tracks the current page itself and passes it to isGroupOpen and
 * visibleChildren.
 */
#include "core/nav_menu.h"
#include "test_env.h"

#include <QtTest>

class TstNavMenu : public QObject
{
    Q_OBJECT

private slots:
    void menuHasFifteenTopEntriesAndThirtyPages();
    void parentOfCurrentPage_data();
    void parentOfCurrentPage();
    void tapSequences_data();
    void tapSequences();
    void closedGroupKeepsOnlyTheCurrentEntryVisible();
};

void TstNavMenu::menuHasFifteenTopEntriesAndThirtyPages()
{
    TestEnv env;
    const auto items = NavMenu::items();
    // The expected counts are 15 top entries, 5 of them groups, covering 30 distinct pages.
    QCOMPARE(items.size(), 15);
    int groups = 0;
    QSet<AppPage> pages;
    for (const auto& item : items) {
        if (item.hasChildren()) {
            ++groups;
            // A group has no page of its own; pages are collected only from its children and from
            // plain entries.
            QVERIFY(!item.page.has_value());
            for (const auto& child : item.children)
                pages.insert(*child.page);
        } else {
            pages.insert(*item.page);
        }
    }
    QCOMPARE(groups, 5);
    // A set is used, so a page listed under two entries would lower the count below 30.
    QCOMPARE(pages.size(), 30);
    // The two whole-window pages have no entry.
    QVERIFY(!pages.contains(AppPage::userManage));
    // The two pages that fill the whole window are expected to have no menu entry.
    QVERIFY(!pages.contains(AppPage::accountStatus));
}

void TstNavMenu::parentOfCurrentPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("parent");
    QTest::newRow("sales") << "home"
                           << "Products";
    QTest::newRow("transfer") << "stockTransfer"
                              << "Purchase & Transfer";
    QTest::newRow("damaged") << "damageEntry"
                             << "Expired & Damaged";
    QTest::newRow("years") << "allYears"
                           << "Dashboard Summary Records";
    QTest::newRow("item sales") << "itemTotalMonthlySales"
                                << "Product Sales Records";
    // settings is a top entry, so it has no parent group. The empty string stands for "no value".
    QTest::newRow("top entry") << "settings"
                               << "";
    QTest::newRow("no entry") << "accountStatus"
                              << "";
}

void TstNavMenu::parentOfCurrentPage()
{
    TestEnv env;
    QFETCH(QString, page);
    QFETCH(QString, parent);
    // parentOfCurrentPage gives no value for a top entry or for a page without an entry. value_or
    // turns that into the empty string the data rows expect.
    const auto found = NavMenu::parentOfCurrentPage(NavMenu::items(), *appPageFromName(page));
    QCOMPARE(found.value_or(QString()), parent);
}

// Each step is "g:<group title>" (tap a group), "p:<page>" (tap an entry of that page, which becomes
// current). The expectation lists the open groups after the last step.
void TstNavMenu::tapSequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("open");
    // With no taps the current page stays home, and its group "Products" is open.
    QTest::newRow("start on sales") << QStringList {} << QStringList { "Products" };
    QTest::newRow("open records then pick daily")
        << QStringList { "g:Dashboard Summary Records", "p:allDays" } << QStringList { "Dashboard Summary Records" };
    QTest::newRow("open records only") << QStringList { "g:Dashboard Summary Records" }
                                       << QStringList { "Dashboard Summary Records" };
    QTest::newRow("tap current group once") << QStringList { "g:Products" } << QStringList { "Products" };
    // One tap on the open group of the current page leaves it open; a second tap closes it.
    QTest::newRow("tap current group twice") << QStringList { "g:Products", "g:Products" } << QStringList {};
    QTest::newRow("closed by user then other group")
        << QStringList { "g:Products", "g:Products", "g:Purchase & Transfer" } << QStringList { "Purchase & Transfer" };
    QTest::newRow("then back to sales") << QStringList { "g:Products", "g:Products", "g:Purchase & Transfer", "p:home" }
                                        << QStringList { "Products" };
    // Going to a top entry leaves every group closed.
    QTest::newRow("top entry closes every group") << QStringList { "p:settings" } << QStringList {};
}

void TstNavMenu::tapSequences()
{
    TestEnv env;
    QFETCH(QStringList, steps);
    QFETCH(QStringList, open);
    NavMenu menu;
    // Starts on home, the same start page the empty step list assumes.
    AppPage current = AppPage::home;
    for (const QString& step : steps) {
        if (step.startsWith("g:")) {
            menu.tapGroup(step.mid(2));
        } else {
            current = *appPageFromName(step.mid(2));
            // The new page is recorded here, and the menu only learns of it when isGroupOpen
            // receives it.
            menu.tapEntry();
        }
    }
    QStringList actual;
    for (const auto& item : NavMenu::items()) {
        // Titles are gathered in menu order, so the expected lists must follow the order of
        // items().
        if (item.hasChildren() && menu.isGroupOpen(item, current))
            actual << item.title;
    }
    QCOMPARE(actual, open);
}

void TstNavMenu::closedGroupKeepsOnlyTheCurrentEntryVisible()
{
    TestEnv env;
    NavMenu menu;
    menu.tapGroup("Products");
    menu.tapGroup("Products");
    const auto items = NavMenu::items();
    const auto products
        = *std::find_if(items.begin(), items.end(), [](const auto& i) { return i.title == "Products"; });
    // With Products closed by two taps, only the child for the current page stays visible: "Sales"
    // for home. A page outside the group leaves no child visible.
    const auto visible = menu.visibleChildren(products, AppPage::home);
    QCOMPARE(visible.size(), 1);
    QCOMPARE(visible.first().title, QString("Sales"));
    QVERIFY(menu.visibleChildren(products, AppPage::settings).isEmpty());
    // Asking again gives the same single entry, so a visibleChildren call does not change which
    // children show.
    QCOMPARE(menu.visibleChildren(products, AppPage::home).size(), 1);
}

#include "test_main.h"
CORVANTA_TEST_GUILESS_MAIN(TstNavMenu)
#include "tst_nav_menu.moc"
