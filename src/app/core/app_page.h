#pragma once

#include "core_export.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

/// The pages of the main frame, one per screen. The order is fixed: it is the order the pages
/// were introduced in, and code may iterate over it.
enum class AppPage {
    settings,
    home,
    dashboard2,
    shortExpiry,
    company,
    lowstock,
    allInvoices,
    todayInvoices,
    stockUpdate,
    purchaseReturn,
    stockTransfer,
    damageEntry,
    expiredEntry,
    customersDue,
    employees,
    addItems,
    allItems,
    sellReturn,
    cashOut,
    dailyCash,
    otherCost,
    allSavedMemo,
    about,
    userManage,
    accountStatus,
    allDays,
    allMonths,
    allYears,
    todayItemSales,
    itemTotalMonthlySales,
    todaySalesHistory,
    todaySalesHistoryReturn,
};

Q_DECLARE_METATYPE(AppPage)

/// The value's own name, e.g. "home".
CORVANTA_CORE_EXPORT QString appPageName(AppPage page);
/// The text form written to the debug console, e.g. "AppPage.home".
CORVANTA_CORE_EXPORT QString appPageText(AppPage page);
/// The value with this name, none for an unknown name.
CORVANTA_CORE_EXPORT std::optional<AppPage> appPageFromName(const QString& name);
/// Every value, in declaration order.
CORVANTA_CORE_EXPORT QList<AppPage> allAppPages();
