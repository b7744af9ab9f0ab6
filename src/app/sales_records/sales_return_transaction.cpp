/*
 * Runs the backend steps of one sales return as the body of a resumable operation, and packs and
 * unpacks the entry those steps work from. entry() stores the request under "request", the booking
 * time under "at" and the page's data under "shown"; requestOf() and shownOf() read them back, so
 * every run of the same entry sends the same arguments and books on the same date. body() wraps
 * runBody(), which sends the return, then the due record when due arguments exist, then books the
 * refund, filling the shared Outcome and throwing Incomplete while a due error or booking error
 * remains.
 */
#include "sales_records/sales_return_transaction.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "shared/amounts.h"

#include <QDateTime>
#include <QJsonDocument>

#include <stdexcept>

namespace {

// Each call carries the key that the step hands it, under p_idempotency_key; the answer is only
// logged, for the return procedure alone.
QCoro::Task<> callWithKey(backend::SupabaseClient* client, QString procedure, QJsonObject args, QString key)
{
    // A null client throws before anything is sent, and the exception leaves through the step that
    // called this.
    if (!client)
        throw std::runtime_error("Not connected to the backend.");
    args.insert(QStringLiteral("p_idempotency_key"), key);
    const QJsonValue answer = co_await client->rpc(procedure, args);
    // A non-object answer is wrapped under "answer" so that QJsonDocument can print it as an
    // object.
    if (procedure == QLatin1String("process_return_transaction_from_memo"))
        qCDebug(lcSalesRecords).noquote() << QStringLiteral("RETURN RPC SUCCESS => ")
                + QString::fromUtf8(QJsonDocument(answer.isObject()
                                                      ? answer.toObject()
                                                      : QJsonObject { { QStringLiteral("answer"), answer } })
                                        .toJson(QJsonDocument::Compact));
}

QCoro::Task<> runBody(backend::SupabaseClient* client, ResumableOperation& action,
                      std::shared_ptr<SalesReturnTransaction::Outcome> outcome)
{
    using T = SalesReturnTransaction;
    *outcome = {};
    // The outcome was reset just above, so it reports only this run's failures; the request is
    // read back from the entry rather than from the caller, so a retry resends the stored
    // arguments.
    const T::Request request = T::requestOf(action.entry());
    // The lambda holds its own copy of the arguments; the step calls it with the key for this
    // step.
    const std::function<QCoro::Task<>(QString)> sendReturn = [client, args = request.returnArgs](QString key) {
        return callWithKey(client, QStringLiteral("process_return_transaction_from_memo"), args, key);
    };
    // An exception from the return step ends the body here, so no due record or booking goes out
    // without the return.
    co_await action.step(T::kReturnStep, sendReturn);

    if (request.dueArgs) {
        const QJsonObject dueArgs = *request.dueArgs;
        // Without a mobile the record is not sent; the text goes to dueRefused, which incomplete()
        // ignores, so this alone does not throw Incomplete.
        if (dueArgs.value(QStringLiteral("p_mobile")).toString().trimmed().isEmpty()) {
            outcome->dueRefused = QStringLiteral("Exception: ") + T::kNoMobile;
            qCWarning(lcSalesRecords).noquote()
                << QStringLiteral("RETURN DUE COLLECT RECORD ERROR: ") + outcome->dueRefused;
        } else {
            try {
                const std::function<QCoro::Task<>(QString)> sendDue = [client, dueArgs](QString key) {
                    return callWithKey(client, QStringLiteral("save_customer_due_return_record"), dueArgs, key);
                };
                co_await action.step(T::kDueStep, sendDue);
                qCDebug(lcSalesRecords).noquote() << QStringLiteral("RETURN DUE COLLECT RECORD SAVED");
            } catch (...) {
                // The return took the due it collected off the customer itself; its record adds the history
                // entry. A record the server refused would be refused again: it is told, not retried.
                const std::exception_ptr failure = std::current_exception();
                // A refusal goes to dueRefused and leaves the run complete; any other failure goes
                // to dueError, which makes it incomplete and so open to a retry.
                QString& error = ResumableOperation::wasRefused(failure) ? outcome->dueRefused : outcome->dueError;
                error = FailureText::of(failure);
                qCWarning(lcSalesRecords).noquote() << QStringLiteral("RETURN DUE COLLECT RECORD ERROR: ") + error;
            }
        }
    }

    try {
        // The refund goes out: booked negative, on the day of the return, never above the return price; a split
        // that does not add up to the refund is booked as cash.
        const ResumableOperation::Entry& entry = action.entry();
        // The date is the "at" stored when the entry was made, so a retry on a later day still
        // books on the day of the return.
        const QDateTime at
            = QDateTime::fromString(entry.values.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
        // The return price is passed as the cap, together with the action's booking ledger.
        co_await PaymentSplitService::book(client, QString(), entry.total, entry.amounts, at,
                                           PaymentSplitService::MoneyOut, &Amounts::cleanSale, request.returnPrice,
                                           action.bookingLedger());
    } catch (...) {
        outcome->bookingError = FailureText::of(std::current_exception());
        qCWarning(lcSalesRecords).noquote()
            << QStringLiteral("RETURN PAYMENT METHOD UPDATE ERROR: ") + outcome->bookingError;
    }
    // Both later steps are tried before this throw, so a failed due record does not stop the
    // booking.
    if (outcome->incomplete())
        throw T::Incomplete("The return stands; some of its steps failed.");
}

} // namespace

ResumableOperation::Entry SalesReturnTransaction::entry(const QString& memoKey, const Request& request,
                                                        const PaymentSplit& split, double refunded,
                                                        const QJsonObject& shown)
{
    // The stored shape is read back by requestOf(): "return" and "price" always, "due" only when
    // the return collects a due.
    QJsonObject kept { { QStringLiteral("return"), request.returnArgs },
                       { QStringLiteral("price"), request.returnPrice } };
    if (request.dueArgs)
        kept.insert(QStringLiteral("due"), *request.dueArgs);
    // The time is taken once, here; runBody() reads it back from "at" on every run.
    return { memoKey,
             split,
             refunded,
             { { QStringLiteral("request"), kept },
               { QStringLiteral("at"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs) },
               { QStringLiteral("shown"), shown } } };
}

SalesReturnTransaction::Request SalesReturnTransaction::requestOf(const ResumableOperation::Entry& entry)
{
    const QJsonObject kept = entry.values.value(QStringLiteral("request")).toObject();
    Request request;
    request.returnArgs = kept.value(QStringLiteral("return")).toObject();
    request.returnPrice = kept.value(QStringLiteral("price")).toDouble();
    // A missing or non-object "due" leaves dueArgs empty, and runBody() then skips the due step.
    if (kept.value(QStringLiteral("due")).isObject())
        request.dueArgs = kept.value(QStringLiteral("due")).toObject();
    return request;
}

QJsonObject SalesReturnTransaction::shownOf(const ResumableOperation::Entry& entry)
{
    return entry.values.value(QStringLiteral("shown")).toObject();
}

ResumableOperation::Body SalesReturnTransaction::body(backend::SupabaseClient* client, std::shared_ptr<Outcome> outcome)
{
    // The lambda shares the outcome with the caller, who reads it after the run.
    return [client, outcome](ResumableOperation& action) { return runBody(client, action, outcome); };
}
