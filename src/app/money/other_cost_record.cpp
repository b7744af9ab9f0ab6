/*
 * Saves an other cost as a resumable operation and reads cost rows back for the costs list. entry
 * captures the name, mobile, reason and ISO day in the entry's values; run reads them back, sends
 * add_other_cost_record under the "record" step's key, notes the history id the backend answers,
 * then books each method's share as money out on that day through the action's booking ledger. On
 * the list side, fromRow recovers the labelled values from the details text with extractValue, and
 * filterRecords narrows loaded records by search text and amount range.
 */
#include "money/other_cost_record.h"

#include "backend/supabase_client.h"
#include "money/money_rows.h"
#include "money/steps_on_client.h"
#include "shared/amounts.h"

#include <QJsonDocument>

namespace OtherCostRecord {

const QString kTable = QStringLiteral("other_cost");
const QString kSubject = QStringLiteral("cost");

namespace {

// The note name under which the history id is kept on the operation, read by run and by histIdOf.
const QString kHistId = QStringLiteral("histId");

QCoro::Task<QString> sendRecord(backend::SupabaseClient* client, QString name, QString mobile, double amount,
                                QString reason, QDate day, QString key)
{
    const QJsonObject args { { QStringLiteral("p_name"), name },
                             { QStringLiteral("p_mobile"), mobile },
                             { QStringLiteral("p_amount"), amount },
                             { QStringLiteral("p_reason"), reason },
                             { QStringLiteral("p_date"), day.toString(QStringLiteral("yyyy-MM-dd")) },
                             { QStringLiteral("p_idempotency_key"), key } };
    const QJsonValue answer = co_await client->rpc(QStringLiteral("add_other_cost_record"), args);
    // The history id comes back as text whatever its JSON type: a string as it is, a number with
    // 17 significant digits, anything else (an object, an array) as its compact JSON text.
    if (answer.isString())
        co_return answer.toString();
    if (answer.isDouble())
        co_return QString::number(answer.toDouble(), 'g', 17);
    co_return QString::fromUtf8(QJsonDocument::fromVariant(answer.toVariant()).toJson(QJsonDocument::Compact));
}

QCoro::Task<> run(backend::SupabaseClient* client, ResumableOperation& action)
{
    // Every value comes from the captured entry, not the page, so a retry sends what the first
    // attempt captured.
    const ResumableOperation::Entry entry = action.entry();
    const QString name = valueText(entry, "name");
    const QString mobile = valueText(entry, "mobile");
    const QString reason = valueText(entry, "reason");
    const QDate day = QDate::fromString(valueText(entry, "day"), Qt::ISODate);
    const double total = entry.total;
    // The lambda holds the operation by pointer and the other values by copy; it is awaited inside
    // this call, while action is still alive.
    ResumableOperation* operation = &action;
    const std::function<QCoro::Task<>(QString)> record
        = [client, operation, name, mobile, total, reason, day](QString key) -> QCoro::Task<> {
        const QString histId = co_await sendRecord(client, name, mobile, total, reason, day, key);
        operation->note(kHistId, histId);
    };
    co_await action.step(QStringLiteral("record"), record);
    if (action.noted(kHistId).toString().isEmpty()) {
        // The record was made by an earlier attempt whose answer was lost: the same key answers the same history
        // id again and makes nothing.
        const QString histId = co_await sendRecord(client, name, mobile, total, reason, day,
                                                   action.idempotencyKey(QStringLiteral("record")));
        action.note(kHistId, histId);
    }
    // Bookings go through the action's ledger, so a method booked by an earlier attempt is not
    // booked again on a retry.
    co_await PaymentSplitService::bookEntries(client, entry.amounts, day, PaymentSplitService::MoneyOut,
                                              &Amounts::cleanMoney, action.bookingLedger());
}

} // namespace

ResumableOperation::Entry entry(const PaymentSplit& amounts, double total, const QString& name, const QString& mobile,
                                const QString& reason, QDate day)
{
    // The day is stored as ISO text and parsed back in run with Qt::ISODate; the subject is
    // kSubject for every cost.
    return { kSubject,
             amounts,
             total,
             { { QStringLiteral("name"), name },
               { QStringLiteral("mobile"), mobile },
               { QStringLiteral("reason"), reason },
               { QStringLiteral("day"), day.toString(Qt::ISODate) } } };
}

QString valueText(const ResumableOperation::Entry& entry, const char* name)
{
    // A value missing from the entry reads as an empty string.
    return entry.values.value(QLatin1String(name)).toString();
}

ResumableOperation::Body steps(backend::SupabaseClient& client)
{
    return stepsOnClient(client, &run);
}

QString histIdOf(const ResumableOperation& action)
{
    return action.noted(kHistId).toString();
}

QString extractValue(const QString& details, const QString& label)
{
    // The label is lower-cased and the line too, so for "Cost reason" a line "COST REASON: rent "
    // matches and answers "rent"; "Cost reason :" with a space before the colon does not match.
    const QString prefix = label.toLower() + u':';
    const QStringList lines = details.split(u'\n');
    for (const QString& line : lines) {
        if (line.toLower().startsWith(prefix))
            return line.mid(line.indexOf(u':') + 1).trimmed();
    }
    return {};
}

bool passesAmountFilter(double amount, const QString& filter)
{
    // Bounds are inclusive and whole, so a fractional amount between two ranges, such as 100.5,
    // passes neither.
    if (filter == QLatin1String("0-100"))
        return amount >= 0 && amount <= 100;
    if (filter == QLatin1String("101-500"))
        return amount >= 101 && amount <= 500;
    if (filter == QLatin1String("501-1000"))
        return amount >= 501 && amount <= 1000;
    if (filter == QLatin1String("1001+"))
        return amount >= 1001;
    // Any other filter text, "All" included, passes every amount.
    return true;
}

QList<CostRecord> filterRecords(const QList<CostRecord>& records, const QString& query, const QString& filter)
{
    QList<CostRecord> out;
    for (const CostRecord& record : records) {
        // The query is compared as given, so it must already be lower-cased; an empty query keeps
        // every record the amount filter passes.
        if (!query.isEmpty()) {
            // Name and reason are not searched on their own, but a match in them is found through
            // details, from which they were extracted.
            const bool found = record.date.toLower().contains(query) || record.histId.toLower().contains(query)
                || record.mobile.toLower().contains(query) || record.details.toLower().contains(query);
            if (!found)
                continue;
        }
        if (passesAmountFilter(record.amount, filter))
            out << record;
    }
    return out;
}

} // namespace OtherCostRecord

CostRecord CostRecord::fromRow(const QJsonObject& row)
{
    using MoneyRows::text;
    using OtherCostRecord::extractValue;
    const QString details = text(row, "details");
    // The three labelled values all come from the one details text; a missing or unreadable amount
    // becomes 0.
    return { text(row, "date"),
             text(row, "hist_id"),
             details,
             extractValue(details, QStringLiteral("Name")),
             extractValue(details, QStringLiteral("Mobile")),
             extractValue(details, QStringLiteral("Cost reason")),
             Amounts::read(row.value(QLatin1String("amount"))).value_or(0) };
}

backend::TableQuery CostRecord::listQuery(backend::SupabaseClient& client, const QString& uid)
{
    // Newest date first, then newest created_at, then highest id, so rows of one day keep the same
    // order across reads.
    return client.from(OtherCostRecord::kTable)
        .select(QStringLiteral("uid, date, hist_id, details, amount, created_at"))
        .eq(QStringLiteral("uid"), uid)
        .order(QStringLiteral("date"), false)
        .order(QStringLiteral("created_at"), false)
        .order(QStringLiteral("id"), false);
}
