#pragma once

#include "core_export.h"

#include <QString>

#include <optional>

#include <qcorotask.h>

/// Reads a customer's current due by mobile number from `customer_due` (the account's "person" rows).
class CORVANTA_CORE_EXPORT CustomerDueLookup
{
public:
    struct Customer
    {
        QString name;
        double amount = 0; // cleaned
    };

    /// Nothing when no row matches; raises backend errors. The mobile is compared exactly as given.
    static QCoro::Task<std::optional<Customer>> find(QString accountId, QString mobile);
};
