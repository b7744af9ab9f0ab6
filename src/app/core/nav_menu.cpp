/*
 * Builds the fixed side-navigation menu and decides which group shows open. items returns a fresh
 * tree on each call: top entries that open a page, and groups with no page whose children are page
 * entries. The open group comes from two fields: a group the user tapped open wins; otherwise a
 * group the user closed keeps every group closed; otherwise the group holding the current page
 * opens. tapGroup and tapEntry change those fields, and isGroupOpen and visibleChildren read them.
 */
#include "core/nav_menu.h"

namespace {

// A leaf entry: it has no children, so hasChildren is false and parentOfCurrentPage skips it.
NavMenu::Item entry(const QString& title, AppPage page, const QString& icon)
{
    return { title, page, icon, {} };
}

// A group tile has no page, so tapping it can only open or close it.
NavMenu::Item group(const QString& title, const QString& icon, QList<NavMenu::Item> children)
{
    return { title, std::nullopt, icon, std::move(children) };
}

} // namespace

QList<NavMenu::Item> NavMenu::items()
{
    // Top-level order here is the display order. Group titles are the keys that tapGroup and
    // isGroupOpen compare, so two groups with the same title would open and close together.
    return {
        entry(QStringLiteral("Settings"), AppPage::settings, QStringLiteral("settings")),
        entry(QStringLiteral("Dashboard Summary"), AppPage::dashboard2, QStringLiteral("dashboard")),
        group(QStringLiteral("Products"), QStringLiteral("box"),
              {
                  entry(QStringLiteral("Add Product"), AppPage::addItems, QStringLiteral("plus")),
                  entry(QStringLiteral("All Product/\nUpdate Product"), AppPage::allItems, QStringLiteral("list")),
                  entry(QStringLiteral("Sales"), AppPage::home, QStringLiteral("cart")),
                  entry(QStringLiteral("Sales Return"), AppPage::sellReturn, QStringLiteral("undo")),
                  entry(QStringLiteral("Low Stock Product"), AppPage::lowstock, QStringLiteral("alert")),
                  entry(QStringLiteral("Short Date Product"), AppPage::shortExpiry, QStringLiteral("clock")),
              }),
        group(QStringLiteral("Purchase & Transfer"), QStringLiteral("truck"),
              {
                  entry(QStringLiteral("Transfer Stock"), AppPage::stockTransfer, QStringLiteral("swap")),
                  entry(QStringLiteral("Add Purchase"), AppPage::stockUpdate, QStringLiteral("plus")),
                  entry(QStringLiteral("Purchase Return"), AppPage::purchaseReturn, QStringLiteral("undo")),
                  entry(QStringLiteral("Today's Invoices"), AppPage::todayInvoices, QStringLiteral("receipt")),
                  entry(QStringLiteral("All Invoices"), AppPage::allInvoices, QStringLiteral("list")),
              }),
        group(QStringLiteral("Expired & Damaged"), QStringLiteral("alert"),
              {
                  entry(QStringLiteral("Expired Products & Entry"), AppPage::expiredEntry, QStringLiteral("clock")),
                  entry(QStringLiteral("Damaged Products & Entry"), AppPage::damageEntry, QStringLiteral("broken")),
              }),
        entry(QStringLiteral("Customers/Due"), AppPage::customersDue, QStringLiteral("people")),
        entry(QStringLiteral("Cash Out/In"), AppPage::cashOut, QStringLiteral("cash")),
        entry(QStringLiteral("All Cash Out/In"), AppPage::dailyCash, QStringLiteral("history")),
        entry(QStringLiteral("Other Cost"), AppPage::otherCost, QStringLiteral("receipt")),
        group(QStringLiteral("Dashboard Summary Records"), QStringLiteral("chart"),
              {
                  entry(QStringLiteral("Daily Records"), AppPage::allDays, QStringLiteral("calendar")),
                  entry(QStringLiteral("Monthly Records"), AppPage::allMonths, QStringLiteral("calendar")),
                  entry(QStringLiteral("Yearly Records"), AppPage::allYears, QStringLiteral("calendar")),
              }),
        group(
            QStringLiteral("Product Sales Records"), QStringLiteral("trend"),
            {
                entry(QStringLiteral("Sales Records"), AppPage::todayItemSales, QStringLiteral("list")),
                entry(QStringLiteral("Sales History"), AppPage::todaySalesHistory, QStringLiteral("history")),
                entry(QStringLiteral("Sales Return History"), AppPage::todaySalesHistoryReturn, QStringLiteral("undo")),
                entry(QStringLiteral("Total & Monthly Sales"), AppPage::itemTotalMonthlySales, QStringLiteral("chart")),
            }),
        entry(QStringLiteral("Companies/Suppliers"), AppPage::company, QStringLiteral("building")),
        entry(QStringLiteral("Employees"), AppPage::employees, QStringLiteral("badge")),
        entry(QStringLiteral("All Saved Memo"), AppPage::allSavedMemo, QStringLiteral("document")),
        entry(QStringLiteral("Help & Support"), AppPage::about, QStringLiteral("help")),
    };
}

std::optional<QString> NavMenu::parentOfCurrentPage(const QList<Item>& items, AppPage current)
{
    // Looks one level down only, and the first group in menu order wins when a page is listed
    // under two groups.
    for (const Item& item : items) {
        // A top entry is skipped even when it is the current page, so on such a page no group
        // opens by default.
        if (!item.hasChildren())
            continue;
        for (const Item& child : item.children) {
            // A group child's optional page compares unequal to every page, so it never matches.
            if (child.page == current)
                return item.title;
        }
    }
    return std::nullopt;
}

bool NavMenu::isGroupOpen(const Item& group, AppPage current) const
{
    // A group the user opened overrides everything: every other group shows closed, even the one
    // holding the current page.
    if (m_expandedGroup)
        return *m_expandedGroup == group.title;
    // The user closed the group they had open, so every group stays closed until tapEntry clears
    // the flag.
    if (m_collapsedByUser)
        return false;
    // Rebuilds the whole menu on each call and compares titles, so the group passed in opens only
    // if items lists it under the same title.
    return parentOfCurrentPage(items(), current) == group.title;
}

QList<NavMenu::Item> NavMenu::visibleChildren(const Item& group, AppPage current) const
{
    if (isGroupOpen(group, current))
        return group.children;
    // A closed group still shows the current page's entry, so the selection stays visible; e.g. on
    // lowstock with Products closed, only Low Stock Product shows under it.
    QList<Item> shown;
    for (const Item& child : group.children) {
        if (child.page == current)
            shown.append(child);
    }
    return shown;
}

void NavMenu::tapGroup(const QString& title)
{
    // An empty m_expandedGroup never equals a title, so the first tap on any group takes the else
    // branch and opens it.
    if (m_expandedGroup == title) {
        m_expandedGroup.reset();
        // Without this flag, isGroupOpen would fall back to the current page's group and reopen
        // the group just closed.
        m_collapsedByUser = true;
    } else {
        // Opening replaces any earlier choice, so at most one group is open by the user's choice.
        m_expandedGroup = title;
        m_collapsedByUser = false;
    }
}

void NavMenu::tapEntry()
{
    // Forgets both choices, so the group of the newly opened page decides again.
    m_expandedGroup.reset();
    m_collapsedByUser = false;
}
