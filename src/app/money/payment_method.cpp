/*
 * Reads payment methods from the backend's method rows: load asks PaymentSplitService::loadMethods
 * for the rows and maps each through fromRow, and keyed drops methods without a key before a page
 * offers amounts for them.
 */
#include "money/payment_method.h"

#include "money/money_rows.h"
#include "shared/payment_split_service.h"

QString PaymentMethod::label() const
{
    const QString trimmed = name.trimmed();
    // A name of only spaces counts as none, so the key is shown instead.
    return trimmed.isEmpty() ? key : trimmed;
}

PaymentMethod PaymentMethod::fromRow(const QVariantMap& row)
{
    return { row.value(QStringLiteral("method_key")).toString(), row.value(QStringLiteral("method_name")).toString() };
}

QList<PaymentMethod> PaymentMethod::keyed(const QList<PaymentMethod>& methods)
{
    QList<PaymentMethod> listed;
    for (const PaymentMethod& m : methods)
        if (!m.key.isEmpty())
            listed << m;
    return listed;
}

QCoro::Task<std::optional<QList<PaymentMethod>>> PaymentMethod::load(backend::SupabaseClient* client,
                                                                     QString errorPrefix, LogCategory category)
{
    const auto rows = co_await PaymentSplitService::loadMethods(client, std::move(errorPrefix), category);
    if (!rows)
        co_return std::nullopt;
    co_return MoneyRows::records<PaymentMethod>(*rows);
}
