#pragma once

#include "core/log_categories.h"
#include "core_export.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// A payment method as the money and staff pages offer it: its key and its name, read once from the backend's
/// row (`method_key`, `method_name`).
struct CORVANTA_CORE_EXPORT PaymentMethod
{
    QString key;
    QString name;

    /// What a field of the method is labelled with: its name, or its key when it has none.
    QString label() const;

    bool operator==(const PaymentMethod&) const = default;

    /// The method of a row of `get_client_payment_methods`; a missing value reads as empty.
    static PaymentMethod fromRow(const QVariantMap& row);
    /// Only the methods with a key: a method without one can take no amount.
    static QList<PaymentMethod> keyed(const QList<PaymentMethod>& methods);

    /// The account's "cash" row made sure of, then its methods. Nothing without a signed-in user or when the list
    /// does not load (logged after `errorPrefix` in `category`), so the caller keeps the list it had.
    static QCoro::Task<std::optional<QList<PaymentMethod>>>
    load(backend::SupabaseClient* client, QString errorPrefix = QStringLiteral("Payment method RPC load error: "),
         LogCategory category = &lcCheckout);
};
