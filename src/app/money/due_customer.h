#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace backend {
class SupabaseClient;
class TableQuery;
} // namespace backend

/// A credit customer of the dues page (a "person" row of `customer_due`), each value read once where the row
/// enters; texts are trimmed.
struct CORVANTA_CORE_EXPORT DueCustomer
{
    /// The mobile number the customer is kept by.
    QString mobile;
    QString name;
    /// The current due: nothing when the row has none or it does not read as a number.
    std::optional<double> due;

    /// The due as a card shows it: whole digits when it has no fraction (150), else two decimals (150.50); "0"
    /// when it does not read.
    QString dueText() const;

    /// The read of every customer ("person" row) of the account `uid`, by mobile.
    static backend::TableQuery listQuery(backend::SupabaseClient& client, const QString& uid);
    static DueCustomer fromRow(const QJsonObject& row);
};

/// One entry of a customer's due history (an element of the "record" row's `buy_hist`); texts are trimmed.
struct CORVANTA_CORE_EXPORT DueHistoryEntry
{
    QString date, record, action, perform;

    /// The entries of a `buy_hist` value, the last stored first; an element that is not an object is skipped, and a
    /// value that is not a list has none.
    static QList<DueHistoryEntry> fromHistory(const QJsonValue& history);
};
