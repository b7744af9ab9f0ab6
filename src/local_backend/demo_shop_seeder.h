#pragma once

#include "local_backend/local_backend.h"

#include <QString>
#include <QStringList>

namespace localbackend {

/// A small pharmacy to try the program with: one account, its staff, the cash payment method and
/// a few dozen items, some near expiry and some low on stock.
class DemoShopSeeder
{
public:
    /// Seeds when the demo account does not exist yet; answers its credentials either way.
    static DemoShop seed(LocalBackend& backend, const QString& email, const QString& password);
    /// Two months of past sales (a few dozen memos, some with a customer, a discount or a due), each made through
    /// the sale procedures a counter calls, in the counter's order: the stock step per line, the memo with its
    /// sale history rows, the cash booking, the per-item and period totals and the customer's due. The memo
    /// numbers come from the account's memo counter, so the next sale at a counter goes on from them.
    static void seedPastSales(LocalBackend& backend, const DemoShop& shop);
    /// One item, supplier, staff user, shop, payment method and employee named twice over with 300 characters:
    /// once in words with blanks between them, once as one unbroken word (`longNames`), for checking how every
    /// page holds names that long. The shop and its branch are renamed. Nothing happens when they are there.
    static void seedLongNames(LocalBackend& backend, const DemoShop& shop);
    /// The 300-character names of item, supplier, user, shop, payment method and employee, in that order.
    static QStringList longNames(bool blanks);
    /// Lower-case name, strength, form, size and unit, keeping Bengali and ASCII letters, digits and ".".
    static QString itemId(const QString& name, const QString& strength, const QString& form, const QString& size,
                          const QString& unit);
};

} // namespace localbackend
