/*
 * Packs an employee pay record into a resumable operation entry and runs it. entry keeps the
 * procedure arguments and the booking day as ISO text in the entry's values, beside the split and
 * total. argsOf reads those arguments back, and steps binds run to a client. run first sends the
 * record as the keyed step "record", then books each method's share as money going out on that
 * day.
 */
#include "staff/employee_pay.h"

#include "backend/supabase_client.h"
#include "money/steps_on_client.h"
#include "shared/amounts.h"

namespace EmployeePay {

namespace {
const QString kArgs = QStringLiteral("args");
const QString kDay = QStringLiteral("day");

QCoro::Task<> run(backend::SupabaseClient* client, ResumableOperation& operation)
{
    // The step carries the key "record", which lets a resumed operation recognise that the pay
    // record was already sent.
    co_await keyedCallStep(operation, QStringLiteral("record"), client, QStringLiteral("update_employee_with_history"),
                           argsOf(operation.entry()));
    // The day travels as ISO text inside the entry's values; a text that does not parse gives an
    // invalid QDate.
    const QDate day = QDate::fromString(operation.entry().values.value(kDay).toString(), Qt::ISODate);
    // Each booked share is rounded by Amounts::cleanMoney, and the operation's booking ledger is
    // passed so the bookings are recorded against this operation.
    co_await PaymentSplitService::bookEntries(client, operation.entry().amounts, day, PaymentSplitService::MoneyOut,
                                              &Amounts::cleanMoney, operation.bookingLedger());
}

} // namespace

ResumableOperation::Entry entry(QString empId, QJsonObject args, PaymentSplit split, double total, QDate day)
{
    return { std::move(empId), std::move(split), total, { { kArgs, args }, { kDay, day.toString(Qt::ISODate) } } };
}

QJsonObject argsOf(const ResumableOperation::Entry& entry)
{
    return entry.values.value(kArgs).toObject();
}

ResumableOperation::Body steps(backend::SupabaseClient& client)
{
    return stepsOnClient(client, &run);
}

} // namespace EmployeePay
