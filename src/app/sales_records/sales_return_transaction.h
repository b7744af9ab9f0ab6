#pragma once

#include "core_export.h"
#include "shared/payment_split_service.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcorotask.h>

#include "shared/resumable_operation.h"

/// The backend steps of one sales return, run as a resumable operation: the return itself
/// (`process_return_transaction_from_memo`, which also takes the due it collects off the customer's due), the
/// customer's due record (`save_customer_due_return_record`, the history entry of that due) when the return collects
/// a due, and the refund booked negative on the payment methods, dated today. Once the return went through it
/// stands: a failed due record or booking is reported, and a retry of the same action repeats only what failed
/// without an answer.
class CORVANTA_CORE_EXPORT SalesReturnTransaction
{
public:
    static inline const QString kReturnStep = QStringLiteral("return");
    static inline const QString kDueStep = QStringLiteral("due");
    static inline const QString kNoMobile
        = QStringLiteral("Must keep record for due. Input mobile number to print and keep record.");

    struct Request
    {
        QJsonObject returnArgs;
        /// The due record's arguments when the return collects a due (DC > 0).
        std::optional<QJsonObject> dueArgs;
        /// The return price: no booking goes above it.
        double returnPrice = 0;
    };

    /// What did not go through after the return itself did.
    struct Outcome
    {
        /// Not retried: the memo has no customer mobile to keep the due record under, or the server refused the
        /// record (the return itself took the due off the customer).
        QString dueRefused;
        QString dueError;
        QString bookingError;
        bool incomplete() const { return !dueError.isEmpty() || !bookingError.isEmpty(); }
    };

    /// Raised by the action's body when the return went through but a later step failed; the action keeps its
    /// record, so a retry continues with the failed steps.
    class Incomplete : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    /// The operation's entry for the return of `memoKey`: the request, the refund and its split, the time its
    /// bookings are dated with, and `shown` (what the page shows of a return being finished).
    static ResumableOperation::Entry entry(const QString& memoKey, const Request& request, const PaymentSplit& split,
                                           double refunded, const QJsonObject& shown);
    static Request requestOf(const ResumableOperation::Entry& entry);
    static QJsonObject shownOf(const ResumableOperation::Entry& entry);

    /// The body of the operation, sending its captured entry on `client` (which outlives every run of it; null
    /// fails the return as not connected).
    static ResumableOperation::Body body(backend::SupabaseClient* client, std::shared_ptr<Outcome> outcome);
};
