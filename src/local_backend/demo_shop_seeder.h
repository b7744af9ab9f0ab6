#pragma once

#include "local_backend/local_backend.h"

#include <QString>

namespace localbackend {

/// A small pharmacy to try the program with: one account, its staff, the cash payment method and
/// a few dozen items, some near expiry and some low on stock.
class DemoShopSeeder
{
public:
    /// Seeds when the demo account does not exist yet; answers its credentials either way.
    static DemoShop seed(LocalBackend& backend, const QString& email, const QString& password);
    /// Lower-case name, strength, form, size and unit, keeping Bengali and ASCII letters, digits and ".".
    static QString itemId(const QString& name, const QString& strength, const QString& form, const QString& size,
                          const QString& unit);
};

} // namespace localbackend
