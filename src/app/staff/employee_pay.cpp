#include "staff/employee_pay.h"

#include "backend/supabase_client.h"
#include "counter/amounts.h"
#include "db/operation_step_log.h"

namespace EmployeePay {

QCoro::Task<> steps(MoneyAction& action, QJsonObject args, QDate day)
{
    const std::function<QCoro::Task<>(QString)> send = [args](QString key) -> QCoro::Task<> {
        co_await supabase().rpc(QStringLiteral("update_employee_with_history"), OperationStepLog::keyedArgs(args, key));
    };
    co_await action.step(QStringLiteral("record"), send);
    const PaymentSplit amounts = action.current().amounts;
    const PaymentSplitService::BookingLedger ledger = action.bookingLedger();
    co_await PaymentSplitService::bookEntries(amounts, day, PaymentSplitService::MoneyOut, &Amounts::cleanMoney,
                                              ledger);
}

QCoro::Task<bool> record(MoneyAction& action, QString empId, QJsonObject args, PaymentSplit split, double total,
                         QDate day)
{
    // Once the pay record is done, a retry of the same employee skips it and books only what is left.
    const MoneyAction::Body body = [args, day](MoneyAction& a) { return steps(a, args, day); };
    co_return co_await action.run(empId, split, total, body);
}

} // namespace EmployeePay
