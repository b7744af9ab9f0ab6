#include "staff/employee_pay.h"

#include "backend/supabase_client.h"
#include "shared/amounts.h"

namespace EmployeePay {

namespace {
const QString kArgs = QStringLiteral("args");
const QString kDay = QStringLiteral("day");
} // namespace

ResumableOperation::Entry entry(QString empId, QJsonObject args, PaymentSplit split, double total, QDate day)
{
    return { std::move(empId), std::move(split), total, { { kArgs, args }, { kDay, day.toString(Qt::ISODate) } } };
}

QJsonObject argsOf(const ResumableOperation::Entry& entry)
{
    return entry.values.value(kArgs).toObject();
}

QCoro::Task<> steps(ResumableOperation& operation)
{
    const QJsonObject args = argsOf(operation.entry());
    const std::function<QCoro::Task<>(QString)> send = [args](QString key) -> QCoro::Task<> {
        QJsonObject keyed = args;
        keyed.insert(QStringLiteral("p_idempotency_key"), key);
        co_await supabase().rpc(QStringLiteral("update_employee_with_history"), keyed);
    };
    co_await operation.step(QStringLiteral("record"), send);
    const QDate day = QDate::fromString(operation.entry().values.value(kDay).toString(), Qt::ISODate);
    co_await PaymentSplitService::bookEntries(backend::hasSupabase() ? &supabase() : nullptr, operation.entry().amounts,
                                              day, PaymentSplitService::MoneyOut, &Amounts::cleanMoney,
                                              operation.bookingLedger());
}

} // namespace EmployeePay
