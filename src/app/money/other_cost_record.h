#pragma once

#include "core_export.h"
#include "shared/resumable_operation.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace backend {
class SupabaseClient;
class TableQuery;
} // namespace backend

/// A cost record of the costs list (a row of `other_cost`), each value read once where the row enters: the
/// labelled lines of its details read back too.
struct CORVANTA_CORE_EXPORT CostRecord
{
    QString date;
    QString histId;
    /// The details text as stored, and the values of its lines labelled "Name", "Mobile" and "Cost reason".
    QString details;
    QString name;
    QString mobile;
    QString reason;
    /// The cost: 0 when missing or unreadable.
    double amount = 0;

    /// The read of every cost record of the account `uid`, the newest day first and the later of one day first.
    static backend::TableQuery listQuery(backend::SupabaseClient& client, const QString& uid);
    static CostRecord fromRow(const QJsonObject& row);
};

/// An other cost (rent, a bill and the like) as a resumable operation: `add_other_cost_record`, then each method's
/// share booked as money out on the record's day. One cost is saved at a time, and one left part-way is finished
/// before another. The history id the record answers is noted, so a finished cost can show it. Also the rules the
/// costs list narrows its loaded rows by.
namespace OtherCostRecord {

/// The costs' table.
extern CORVANTA_CORE_EXPORT const QString kTable;
/// The subject of every cost.
extern CORVANTA_CORE_EXPORT const QString kSubject;

/// What a cost sends, captured before its first call; `day` dates the record and its bookings.
CORVANTA_CORE_EXPORT ResumableOperation::Entry entry(const PaymentSplit& amounts, double total, const QString& name,
                                                     const QString& mobile, const QString& reason, QDate day);
/// A captured text of an entry: "name", "mobile" or "reason".
CORVANTA_CORE_EXPORT QString valueText(const ResumableOperation::Entry& entry, const char* name);

/// The operation's steps on `client`.
CORVANTA_CORE_EXPORT ResumableOperation::Body steps(backend::SupabaseClient& client);
/// The history id a finished run noted.
CORVANTA_CORE_EXPORT QString histIdOf(const ResumableOperation& action);

/// The value of the first details line that starts, ignoring case, with `label` directly followed by ":"; the rest
/// of that line after its first ":", trimmed. Empty when no line matches.
CORVANTA_CORE_EXPORT QString extractValue(const QString& details, const QString& label);
/// Whether an amount passes one of the filters "All", "0-100", "101-500", "501-1000" and "1001+".
CORVANTA_CORE_EXPORT bool passesAmountFilter(double amount, const QString& filter);
/// The records that contain the query (already trimmed and lower-cased) in their date, history id, "Mobile" value
/// or details, and pass the amount filter, in their order.
CORVANTA_CORE_EXPORT QList<CostRecord> filterRecords(const QList<CostRecord>& records, const QString& query,
                                                     const QString& filter);

} // namespace OtherCostRecord
