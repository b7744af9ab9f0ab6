#pragma once

#include "core_export.h"

#include <QString>

#include <optional>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// Reads a customer's current due by mobile number from `customer_due` (the account's "person" rows).
class CORVANTA_CORE_EXPORT CustomerDueLookup
{
public:
    struct Customer
    {
        QString name;
        double amount = 0; // cleaned
    };

    /// Nothing when no row matches; raises backend errors, and an error without a client. The mobile is compared
    /// exactly as given.
    static QCoro::Task<std::optional<Customer>> find(backend::SupabaseClient* client, QString accountId,
                                                     QString mobile);
};
