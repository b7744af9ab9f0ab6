/*
 * Captures and runs the save of a stock transfer as a ResumableOperation. entryOf freezes the RPC
 * arguments, the no-amount flag, the day and the booking amounts into an entry. run rebuilds the
 * operation for the entry's owner and drives transferSteps: the stock RPC step, then the payment
 * bookings unless there is no amount, then the clear step. pending and stockApplied let a page
 * inspect an account's unfinished save. Steps are recorded by the names kStepStock and kStepClear,
 * so kept saves depend on those names.
 */
#include "purchases/transfer_save.h"

#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "purchases/transfer_lines.h"
#include "shared/amounts.h"

#include <QJsonArray>

#include <stdexcept>

const QString TransferSave::kKind = QStringLiteral("transfer");

const QString TransferSave::kSubject = QStringLiteral("open-list");

QJsonObject TransferSave::transferArgs(const QString& ownerUid, const QString& transferFor,
                                       const QList<StockListLine>& lines)
{
    return QJsonObject { { QStringLiteral("p_owner_uid"), ownerUid },
                         { QStringLiteral("p_transfer_for"), transferFor.trimmed() },
                         { QStringLiteral("p_items"), TransferLines::transferItems(lines) } };
}

ResumableOperation TransferSave::operation(backend::SupabaseClient* client, const QString& account)
{
    // An empty account becomes nullopt, which leaves the operation to the account signed in on the
    // client.
    ResumableOperation op(kKind, client, account.isEmpty() ? std::nullopt : std::optional<QString>(account));
    op.setLogCategory(&lcPurchases);
    // The backend has no take-back for a stock change.
    op.setChangedEntry(ResumableOperation::ChangedEntry::FinishCaptured);
    return op;
}

ResumableOperation::Entry TransferSave::entryOf(const QString& ownerUid, const QString& transferFor,
                                                const QList<StockListLine>& lines, const PaymentSplit& split,
                                                bool noAmount, const QDate& today)
{
    ResumableOperation::Entry entry;
    entry.subject = kSubject;
    // The day is kept as ISO text, so a resumed save books on the captured day, not on the day it
    // resumes.
    entry.values = QJsonObject { { QStringLiteral("args"), transferArgs(ownerUid, transferFor, lines) },
                                 { QStringLiteral("no_amount"), noAmount },
                                 { QStringLiteral("day"), today.toString(Qt::ISODate) } };
    // With noAmount the amounts stay empty, and the loop below adds nothing to total.
    if (!noAmount)
        entry.amounts = PaymentSplitService::entriesToBook(split, &Amounts::cleanSale);
    for (const auto& [key, amount] : entry.amounts)
        entry.total += amount;
    return entry;
}

bool TransferSave::noAmountOf(const ResumableOperation::Entry& entry)
{
    return entry.values.value(QStringLiteral("no_amount")).toBool();
}

std::optional<ResumableOperation::Record> TransferSave::pending(backend::SupabaseClient* client, const QString& account)
{
    return operation(client, account).pending(kSubject);
}

bool TransferSave::stockApplied(const ResumableOperation::Record& record)
{
    return record.doneSteps.contains(QString::fromLatin1(kStepStock));
}

namespace {

std::function<QCoro::Task<>(QString)> stockWork(backend::SupabaseClient* client,
                                                std::function<QCoro::Task<>(QJsonObject)> apply, QJsonObject args)
{
    return [client, apply, args](QString key) -> QCoro::Task<> {
        // The captured args are copied on each call, and the key the step passes in is added as
        // p_idempotency_key.
        QJsonObject sent = args;
        sent.insert(QStringLiteral("p_idempotency_key"), key);
        // Order of choice: the applyTransfer hook, then the client's apply_transfer_stock RPC, and
        // with neither the step throws.
        if (apply)
            co_await apply(sent);
        else if (client)
            co_await client->rpc(QStringLiteral("apply_transfer_stock"), sent);
        else
            throw std::runtime_error("The backend client is not available");
    };
}

std::function<QCoro::Task<>(QString)> clearWork(std::function<void()> clear)
{
    // An unset clear hook lets the step succeed without doing anything.
    return [clear](QString) -> QCoro::Task<> {
        if (clear)
            clear();
        co_return;
    };
}

QCoro::Task<> transferSteps(ResumableOperation& op, TransferSave::Hooks hooks)
{
    // The entry comes from the operation, so a resumed run sends the captured values, not the
    // list's current lines.
    const ResumableOperation::Entry entry = op.entry();
    co_await op.step(
        QString::fromLatin1(TransferSave::kStepStock),
        stockWork(hooks.client, hooks.applyTransfer, entry.values.value(QStringLiteral("args")).toObject()));
    if (TransferSave::noAmountOf(entry)) {
        qCDebug(lcPurchases).noquote() << QStringLiteral("TRANSFER PAYMENT METHOD SKIPPED: NO AMOUNT");
    } else {
        // A missing or invalid stored day falls back to today's date.
        const QDate day = QDate::fromString(entry.values.value(QStringLiteral("day")).toString(), Qt::ISODate);
        // The bookings are not an op.step of their own. They go through the operation's "pay"
        // booking ledger.
        co_await PaymentSplitService::bookEntries(
            hooks.client, entry.amounts, day.isValid() ? day : QDate::currentDate(), PaymentSplitService::MoneyIn,
            &Amounts::cleanSale, op.bookingLedger(QStringLiteral("pay")));
    }
    // The list is emptied last: a throw from the stock step or a booking stops the body before
    // this, and the list stays as it was.
    co_await op.step(QString::fromLatin1(TransferSave::kStepClear), clearWork(hooks.clearList));
}

} // namespace

QCoro::Task<> TransferSave::run(ResumableOperation::Entry entry, Hooks hooks)
{
    // Kept for the account whose stock it moves: another account signed in on this computer never finishes it.
    ResumableOperation op = operation(
        hooks.client,
        entry.values.value(QStringLiteral("args")).toObject().value(QStringLiteral("p_owner_uid")).toString());
    const ResumableOperation::Body body
        = [hooks](ResumableOperation& running) { return transferSteps(running, hooks); };
    co_await op.run(std::move(entry), body);
}
