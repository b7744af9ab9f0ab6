/*
 * Turns a captured due entry into the server calls of a collection or a due addition. entry()
 * fixes the mobile, amounts, total, performer and the record's date and date-time text.
 * sendDueAction sends those stored values to customer_due_action as the keyed step "due". collect
 * then books each method's amount as money in, on the record's day, through the operation's
 * booking ledger. collectionSteps and additionSteps wrap collect or addDue with stepsOnClient.
 */
#include "money/customer_due_action.h"

#include "backend/supabase_client.h"
#include "money/steps_on_client.h"
#include "shared/amounts.h"

#include <QJsonObject>

namespace CustomerDueAction {

const QString kTable = QStringLiteral("customer_due");

namespace {

/// `customer_due_action` for the operation's customer.
QCoro::Task<> sendDueAction(backend::SupabaseClient* client, ResumableOperation& operation, QString action)
{
    const ResumableOperation::Entry& entry = operation.entry();
    QJsonObject args;
    args.insert(QStringLiteral("p_mobile"), entry.subject);
    args.insert(QStringLiteral("p_amount"), entry.total);
    args.insert(QStringLiteral("p_action"), action);
    // The stored texts are passed on as they are, so every attempt sends the strings that entry()
    // built.
    args.insert(QStringLiteral("p_record_date"), entry.values.value(QStringLiteral("date")));
    args.insert(QStringLiteral("p_record_date_time"), entry.values.value(QStringLiteral("dateTime")));
    args.insert(QStringLiteral("p_perform_by"), entry.values.value(QStringLiteral("performer")));
    co_await keyedCallStep(operation, QStringLiteral("due"), client, QStringLiteral("customer_due_action"), args);
}

QCoro::Task<> collect(backend::SupabaseClient* client, ResumableOperation& operation)
{
    // The due call comes first; if it throws, the bookings below are not reached.
    co_await sendDueAction(client, operation, QStringLiteral("collect"));
    // The "yyyy-MM-dd" text that entry() stored reads back under Qt::ISODate, so the bookings fall
    // on the record's day and not on the day of a retry.
    const QDate day = QDate::fromString(operation.entry().values.value(QStringLiteral("date")).toString(), Qt::ISODate);
    co_await PaymentSplitService::bookEntries(client, operation.entry().amounts, day, PaymentSplitService::MoneyIn,
                                              &Amounts::cleanMoney, operation.bookingLedger());
}

QCoro::Task<> addDue(backend::SupabaseClient* client, ResumableOperation& operation)
{
    co_await sendDueAction(client, operation, QStringLiteral("due"));
}

} // namespace

QString dateTimeText(const QDateTime& at)
{
    // "AP" gives AM or PM and makes hh a 12-hour value: 00:30 becomes "12:30 AM".
    return at.toString(QStringLiteral("yyyy-MM-dd / hh:mm AP"));
}

ResumableOperation::Entry entry(const QString& mobile, const PaymentSplit& amounts, double total,
                                const QString& performer, const QDateTime& now)
{
    return { mobile,
             amounts,
             total,
             { { QStringLiteral("performer"), performer },
               { QStringLiteral("date"), now.toString(QStringLiteral("yyyy-MM-dd")) },
               { QStringLiteral("dateTime"), dateTimeText(now) } } };
}

ResumableOperation::Body collectionSteps(backend::SupabaseClient& client)
{
    return stepsOnClient(client, &collect);
}

ResumableOperation::Body additionSteps(backend::SupabaseClient& client)
{
    return stepsOnClient(client, &addDue);
}

} // namespace CustomerDueAction
