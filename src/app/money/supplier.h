#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace backend {
class SupabaseClient;
class TableQuery;
} // namespace backend

/// A supplier (a row of `cli_company`) as the suppliers page holds it, each value read once where the row enters.
struct CORVANTA_CORE_EXPORT Supplier
{
    QString comid;
    QString name;
    /// The totals at MRP and at buy price: nothing when the row has none, 0 when the value does not read.
    std::optional<double> mrpTotal;
    std::optional<double> buyTotal;
    /// What the shop owes: 0 when missing or unreadable.
    double due = 0;

    /// A total as a card shows it: "0" when the row has none, else two decimals.
    static QString totalText(const std::optional<double>& total);

    /// The read of every supplier of the account `uid`, by name.
    static backend::TableQuery listQuery(backend::SupabaseClient& client, const QString& uid);
    static Supplier fromRow(const QJsonObject& row);
};
