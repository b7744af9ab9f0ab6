#pragma once

#include "core_export.h"
#include "purchases/stock_list_line.h"
#include "shared/payment_split_service.h"
#include "shared/resumable_operation.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcorotask.h>

/// The steps of a stock transfer's save, run as a `ResumableOperation`: the stock change (`apply_transfer_stock`),
/// one money-in booking per payment method, and the emptying of the open list. The stock step cannot be taken
/// back, so once any step may have reached the backend the save is finished with the values it captured, even when
/// the lines changed meanwhile (a live price rewrite).
class CORVANTA_CORE_EXPORT TransferSave
{
public:
    /// The operation kind.
    static const QString kKind;
    /// The open list is the one subject: one unfinished transfer per account.
    static const QString kSubject;
    static constexpr const char* kStepStock = "stock";
    static constexpr const char* kStepClear = "clear_list";

    /// The named parameters of `apply_transfer_stock`: `p_owner_uid`, `p_transfer_for` (trimmed) and `p_items`.
    /// Throws std::invalid_argument("Invalid double") for a line value that is no number.
    static QJsonObject transferArgs(const QString& ownerUid, const QString& transferFor,
                                    const QList<StockListLine>& lines);

    /// The transfer kept for `account` (the owner whose list it is), sent over `client`; by default the account
    /// signed in on `client`.
    static ResumableOperation operation(backend::SupabaseClient* client, const QString& account = QString());
    /// What a save of the list sends, captured before its first step. With `noAmount` nothing is booked.
    /// Throws as `transferArgs` does.
    static ResumableOperation::Entry entryOf(const QString& ownerUid, const QString& transferFor,
                                             const QList<StockListLine>& lines, const PaymentSplit& split,
                                             bool noAmount, const QDate& today);
    static bool noAmountOf(const ResumableOperation::Entry& entry);

    /// The unfinished transfer of `account` (by default the one signed in on `client`), if a save failed or was cut
    /// short.
    static std::optional<ResumableOperation::Record> pending(backend::SupabaseClient* client,
                                                             const QString& account = QString());
    /// Whether its stock is or may be off: it must be finished with the values it captured.
    static bool mustFinish(const ResumableOperation::Record& record) { return !record.sentSteps.isEmpty(); }
    /// Whether its stock step is done.
    static bool stockApplied(const ResumableOperation::Record& record);

    struct Hooks
    {
        /// The client the stock step (when `applyTransfer` is unset) and the payment bookings go to; null books
        /// nothing.
        backend::SupabaseClient* client = nullptr;
        /// Calls `apply_transfer_stock` with these arguments; raises the backend's error. Unset: `client`.
        std::function<QCoro::Task<>(QJsonObject)> applyTransfer;
        /// Empties the open list; a throw fails the save.
        std::function<void()> clearList;
    };
    /// Saves `entry` for the account of its owner, or finishes that account's unfinished transfer; the first
    /// failure is raised.
    static QCoro::Task<> run(ResumableOperation::Entry entry, Hooks hooks);
};
