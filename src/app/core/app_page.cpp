/*
 * Maps AppPage values to and from their names through one table indexed by the enum's integer
 * value, so the table order must match the enum declaration.
 */
#include "core/app_page.h"

#include <array>

namespace {

constexpr std::array<const char*, 32> kNames = {
    "settings",
    "home",
    "dashboard2",
    "shortExpiry",
    "company",
    "lowstock",
    "allInvoices",
    "todayInvoices",
    "stockUpdate",
    "purchaseReturn",
    "stockTransfer",
    "damageEntry",
    "expiredEntry",
    "customersDue",
    "employees",
    "addItems",
    "allItems",
    "sellReturn",
    "cashOut",
    "dailyCash",
    "otherCost",
    "allSavedMemo",
    "about",
    "userManage",
    "accountStatus",
    "allDays",
    "allMonths",
    "allYears",
    "todayItemSales",
    "itemTotalMonthlySales",
    "todaySalesHistory",
    "todaySalesHistoryReturn",
};

// Catches a last enumerator added without a name. It checks only the count, not that each name
// sits at its value's index.
static_assert(static_cast<size_t>(AppPage::todaySalesHistoryReturn) + 1 == kNames.size(),
              "every AppPage value needs a name");

} // namespace

QString appPageName(AppPage page)
{
    // std::array::at throws std::out_of_range for a value outside the table.
    return QString::fromLatin1(kNames.at(static_cast<size_t>(page)));
}

QString appPageText(AppPage page)
{
    return QStringLiteral("AppPage.") + appPageName(page);
}

// Exact, case-sensitive linear match: "home" gives AppPage::home, while "Home" gives none.
std::optional<AppPage> appPageFromName(const QString& name)
{
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (name == QLatin1String(kNames[i]))
            return static_cast<AppPage>(i);
    }
    return std::nullopt;
}

QList<AppPage> allAppPages()
{
    QList<AppPage> pages;
    pages.reserve(static_cast<qsizetype>(kNames.size()));
    // Casts each index back to the enum, which yields declaration order.
    for (size_t i = 0; i < kNames.size(); ++i)
        pages.append(static_cast<AppPage>(i));
    return pages;
}
