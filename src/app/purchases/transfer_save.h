#pragma once

#include "core_export.h"
#include "counter/payment_split_service.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcorotask.h>

/// The save of a stock transfer, in steps that a retry never repeats: the stock change (`apply_transfer_stock`),
/// one money-in booking per payment method, and the emptying of the open list. The values are captured once,
/// before the first step, under a save id; a later attempt (after a failure or a killed program) sends exactly
/// those values and runs only the steps not yet done. The stock step and the bookings carry idempotency keys made
/// of the save id and the step, so a step whose answer was lost is answered as done.
class CORVANTA_CORE_EXPORT TransferSave
{
public:
    /// The operation kind in OperationStepLog.
    static const QString kKind;
    static constexpr const char* kStepStock = "stock";
    static constexpr const char* kStepClear = "clear_list";

    /// The named parameters of `apply_transfer_stock`: `p_owner_uid`, `p_transfer_for` (trimmed) and `p_items`.
    /// Throws std::invalid_argument("Invalid double") for a line value that is no number.
    static QJsonObject transferArgs(const QString& ownerUid, const QString& transferFor,
                                    const QList<QVariantMap>& rows);

    struct Pending
    {
        QString id;
        QJsonObject values;
        bool stockApplied = false;
        /// The stock step was sent and its answer never came: it may be applied.
        bool stockUnanswered = false;
        /// The stock is or may be off: the save must be finished with the values it captured.
        bool mustFinish() const { return stockApplied || stockUnanswered; }
    };
    /// The save that was started and not finished, if any; with `ownerUid` only a save captured for that account
    /// (another account's save on this machine is kept for it, never sent or booked under this one).
    static std::optional<Pending> pending(const QString& ownerUid = QString());
    /// Captures the values of a new save, or answers the pending save when it is for the same values or its stock
    /// is already applied (which then must be finished as it was captured). With `noAmount` nothing is booked.
    static Pending begin(const QString& ownerUid, const QString& transferFor, const QList<QVariantMap>& rows,
                         const PaymentSplit& split, bool noAmount, const QDate& today);
    /// The bookings a save makes (cleaned, in split order); empty for a transfer with no amount.
    static PaymentSplit bookingsOf(const Pending& p);

    struct Hooks
    {
        /// Calls `apply_transfer_stock` with these arguments; raises the backend's error. Unset: the shared client.
        std::function<QCoro::Task<>(QJsonObject)> applyTransfer;
        /// Empties the open list; a throw fails the save.
        std::function<void()> clearList;
    };
    /// Runs the steps of the save not yet done; the first failure is raised and the done steps stay recorded.
    /// Afterwards the save is forgotten.
    static QCoro::Task<> run(Pending save, Hooks hooks);
};
