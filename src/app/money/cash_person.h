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

/// A person of the cash out/in page (a row of `cash_outin`), each value read once where the row enters.
struct CORVANTA_CORE_EXPORT CashPerson
{
    /// The mobile number the person is kept by.
    QString pid;
    QString name;
    /// The running balance: nothing when the row's value does not read as a number.
    std::optional<double> balance;

    /// The balance as the page shows it: two decimals, "0.00" when it does not read.
    QString balanceText() const;
    /// Whether the balance is below 0 (a balance that does not read counts as 0).
    bool isNegative() const;

    /// The read of every person of the account `uid`, by name.
    static backend::TableQuery listQuery(backend::SupabaseClient& client, const QString& uid);
    static CashPerson fromRow(const QJsonObject& row);
};

/// One cash booking (a row of `cash_outin_history`): its day, its record text as stored, and the values of the
/// text's labelled lines, each read back once.
struct CORVANTA_CORE_EXPORT CashHistoryRow
{
    QString date, history, name, mobile;
    /// The "Amount" line as written, and the number it reads as (0 when it does not).
    QString amountText;
    double amount = 0;
    QString type;
    QString reason;

    /// Whether the "Type" line names a cash out, in any letter case.
    bool isCashOut() const;

    static CashHistoryRow fromRow(const QJsonObject& row);
};
