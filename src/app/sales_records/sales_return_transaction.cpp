#include "sales_records/sales_return_transaction.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "counter/amounts.h"
#include "db/operation_step_log.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

QCoro::Task<> callWithKey(QString procedure, QJsonObject args, QString key)
{
    const QJsonValue answer = co_await supabase().rpc(procedure, OperationStepLog::keyedArgs(args, key));
    if (procedure == QLatin1String("process_return_transaction_from_memo"))
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("RETURN RPC SUCCESS => ")
                + QString::fromUtf8(QJsonDocument(answer.isObject()
                                                      ? answer.toObject()
                                                      : QJsonObject { { QStringLiteral("answer"), answer } })
                                        .toJson(QJsonDocument::Compact));
}

QCoro::Task<> runBody(MoneyAction& action, SalesReturnTransaction::Request request,
                      std::shared_ptr<SalesReturnTransaction::Outcome> outcome)
{
    using T = SalesReturnTransaction;
    *outcome = {};
    const std::function<QCoro::Task<>(QString)> sendReturn = [args = request.returnArgs](QString key) {
        return callWithKey(QStringLiteral("process_return_transaction_from_memo"), args, key);
    };
    co_await action.step(T::kReturnStep, sendReturn);

    if (request.dueArgs) {
        const QJsonObject dueArgs = *request.dueArgs;
        if (dueArgs.value(QStringLiteral("p_mobile")).toString().trimmed().isEmpty()) {
            outcome->dueRefused = QStringLiteral("Exception: ") + T::kNoMobile;
            qCWarning(lcSalesRecords).noquote()
                << QStringLiteral("RETURN DUE COLLECT RECORD ERROR: ") + outcome->dueRefused;
        } else {
            try {
                const std::function<QCoro::Task<>(QString)> sendDue = [dueArgs](QString key) {
                    return callWithKey(QStringLiteral("save_customer_due_return_record"), dueArgs, key);
                };
                co_await action.step(T::kDueStep, sendDue);
                qCDebug(lcSalesRecords).noquote() << QStringLiteral("RETURN DUE COLLECT RECORD SAVED");
            } catch (...) {
                outcome->dueError = FailureText::of(std::current_exception());
                qCWarning(lcSalesRecords).noquote()
                    << QStringLiteral("RETURN DUE COLLECT RECORD ERROR: ") + outcome->dueError;
            }
        }
    }

    try {
        // The refund goes out: booked negative, on the day of the return, never above the return price; a split
        // that does not add up to the refund is booked as cash.
        const MoneyAction::Record& record = action.current();
        co_await PaymentSplitService::book(QString(), record.total, record.amounts, QDateTime::currentDateTime(),
                                           PaymentSplitService::MoneyOut, &Amounts::cleanSale, request.returnPrice,
                                           action.bookingLedger());
    } catch (...) {
        outcome->bookingError = FailureText::of(std::current_exception());
        qCWarning(lcSalesRecords).noquote()
            << QStringLiteral("RETURN PAYMENT METHOD UPDATE ERROR: ") + outcome->bookingError;
    }
    if (outcome->incomplete())
        throw T::Incomplete("The return stands; some of its steps failed.");
}

} // namespace

MoneyAction::Body SalesReturnTransaction::body(Request request, std::shared_ptr<Outcome> outcome)
{
    return [request, outcome](MoneyAction& action) { return runBody(action, request, outcome); };
}
