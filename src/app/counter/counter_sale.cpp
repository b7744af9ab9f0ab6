#include "counter/counter_sale.h"

#include "core/log_categories.h"
#include "counter/counter_backend.h"
#include "counter/counter_services.h"
#include "platform/preferences.h"
#include "shared/amounts.h"
#include "shared/resumable_operation.h"
#include "shared/sale_numbers.h"
#include "utils/memo_running_mode.h"

#include <QDateTime>
#include <QDebug>

#include <exception>
#include <functional>
#include <stdexcept>

namespace {

const QString kKind = QStringLiteral("sale-line");
// One sale at a time: an unfinished one is finished before any other is sent.
const QString kSubject = QStringLiteral("open-memo");
const QString kSellStep = QStringLiteral("sell");
const QString kGiveBackStep = QStringLiteral("give-back");

QJsonObject inputJson(const SaleEntryInput& input)
{
    return { { QStringLiteral("item_id"), input.itemId },
             { QStringLiteral("company"), input.company },
             { QStringLiteral("item_name"), input.itemName },
             { QStringLiteral("unit"), input.unit },
             { QStringLiteral("mrp"), input.mrp },
             { QStringLiteral("byp"), input.byp },
             { QStringLiteral("qty"), input.qtyText },
             { QStringLiteral("taka"), input.taka ? QJsonValue(*input.taka) : QJsonValue() } };
}

SaleEntryInput inputOf(const ResumableOperation::Entry& entry)
{
    const QJsonObject o = entry.values.value(QStringLiteral("input")).toObject();
    // A sale captured by an earlier version kept its prices and Taka as texts: they read the same.
    const auto figure = [&o](const char* key) { return Amounts::read(o.value(QLatin1String(key))); };
    return { o.value(QStringLiteral("item_id")).toString(),
             o.value(QStringLiteral("company")).toString(),
             o.value(QStringLiteral("item_name")).toString(),
             o.value(QStringLiteral("unit")).toString(),
             figure("mrp").value_or(0.0),
             figure("byp").value_or(0.0),
             o.value(QStringLiteral("qty")).toString(),
             figure("taka") };
}

QString userOf(const ResumableOperation::Entry& entry)
{
    return entry.values.value(QStringLiteral("user")).toString();
}

// The moment of the sale names the line and keys its stock: it is captured once and read back on every retry.
QDateTime soldAtOf(const ResumableOperation::Entry& entry)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(entry.values.value(QStringLiteral("sold_at_ms")).toDouble()));
}

ResumableOperation operation(backend::SupabaseClient* client, const QString& account)
{
    ResumableOperation op(kKind, client, account);
    op.setLogCategory(&lcCheckout);
    // The backend has no take-back for a stock change.
    op.setChangedEntry(ResumableOperation::ChangedEntry::FinishCaptured);
    return op;
}

// The line on the open memo, written once: a sale finished again after a kill between the write and the end of
// its operation finds its line there.
MemoLine writeLine(Preferences& preferences, const SaleEntryInput& input, const QString& userName,
                   const QString& runningMode, const QDateTime& now = QDateTime::currentDateTime())
{
    const QString sellDate = SaleEntry::memoSellDate(preferences, now.date(), runningMode);
    MemoLine line = SaleEntry::buildLine(input, userName, sellDate, now);
    if (!SaleEntry::hasLine(line.historyId))
        SaleEntry::insertLine(line);
    return line;
}

// The captured sale's line.
MemoLine putLine(Preferences& preferences, const ResumableOperation::Entry& entry)
{
    return writeLine(preferences, inputOf(entry), userOf(entry), MemoRunningMode::kSell, soldAtOf(entry));
}

} // namespace

CounterSale::EarlierSaleFinished::EarlierSaleFinished(const QString& line, const QString& qty)
    : std::runtime_error(QStringLiteral("An earlier sale that got no answer was finished first: %1 x %2 is now on "
                                        "the memo. Press SALE again to sell this item.")
                             .arg(line, qty)
                             .toStdString())
{
}

QCoro::Task<MemoLine> CounterSale::sell(CounterBackend* backend, Preferences* preferences, SaleEntryInput input,
                                        QString userName)
{
    ResumableOperation op = operation(backend->client(), backend->ownerUid());
    // The line's id is fixed before the stock is taken. It is made of the moment of the sale, so it is read from
    // the system, never from a clock held still: two lines sold at one held moment would share an id.
    ResumableOperation::Entry entry;
    entry.subject = kSubject;
    entry.values = { { QStringLiteral("input"), inputJson(input) },
                     { QStringLiteral("user"), userName },
                     { QStringLiteral("sold_at_ms"), double(QDateTime::currentDateTime().toMSecsSinceEpoch()) } };
    const std::optional<ResumableOperation::Record> earlier = op.pending(kSubject);
    const bool finishingEarlier = earlier && !earlier->sentSteps.isEmpty();
    // Compared as read back, so a sale captured with its figures as texts is the same sale as its numbers.
    const bool sameSale = finishingEarlier && inputJson(inputOf(earlier->entry)) == inputJson(input)
        && userOf(earlier->entry) == userName;

    MemoLine line;
    QString localError;
    QString giveBackError;
    bool fixedMemoDate = false;
    const ResumableOperation::Body body = [&](ResumableOperation& o) -> QCoro::Task<> {
        const ResumableOperation::Entry captured = o.entry();
        const QJsonObject params = SaleEntry::sellParams(inputOf(captured));
        const QDate soldOn = soldAtOf(captured).date();
        // Named before the await: g++ 12 may destroy a capturing lambda built inside the awaited call twice.
        const std::function<QCoro::Task<>(QString)> sellWork
            = [backend, params, preferences, soldOn, &fixedMemoDate](QString key) -> QCoro::Task<> {
            QJsonObject sent = params;
            sent.insert(QStringLiteral("p_idempotency_key"), key);
            QCoro::Task<QJsonValue> call = backend->callRpc(QStringLiteral("process_sell_transaction"), sent);
            // A memo's first line fixes its date and mode, a flush of the preferences: done while the call is out,
            // as the line would do it (and does, should this fail) once the answer is in.
            if (!SaleEntry::hasMemoSellDate(*preferences)) {
                try {
                    SaleEntry::memoSellDate(*preferences, soldOn, MemoRunningMode::kSell);
                    fixedMemoDate = true;
                } catch (const std::exception&) {
                }
            }
            co_await std::move(call);
        };
        co_await o.step(kSellStep, sellWork);
        // A give-back that went out is finished, never followed by the line: its stock may be back already.
        if (!o.current().sentSteps.contains(kGiveBackStep)) {
            try {
                line = putLine(*preferences, captured);
                co_return;
            } catch (const std::exception& e) {
                localError = QString::fromUtf8(e.what());
            }
            qCDebug(lcCheckout).noquote() << "Memo line write failed after sale: " + localError;
        }
        // The backend has taken the stock but the memo has no line for it: give it back.
        MemoLine lost = SaleEntry::buildLine(inputOf(captured), userOf(captured), QString(), soldAtOf(captured));
        lost.name = inputOf(captured).itemName;
        const QJsonObject giveBack = SaleEntry::reverseParams(lost);
        const std::function<QCoro::Task<>(QString)> giveBackWork = [backend, giveBack](QString key) -> QCoro::Task<> {
            QJsonObject sent = giveBack;
            sent.insert(QStringLiteral("p_idempotency_key"), key);
            co_await backend->callRpc(QStringLiteral("process_sell_transaction_update"), sent);
        };
        try {
            co_await o.step(kGiveBackStep, giveBackWork);
        } catch (const std::exception& e) {
            giveBackError = QString::fromUtf8(e.what());
            qCDebug(lcCheckout).noquote() << "Stock give-back failed: " + giveBackError;
            throw;
        }
        if (localError.isEmpty())
            localError = QStringLiteral("an earlier attempt failed");
    };
    try {
        if (!co_await op.run(entry, body))
            throw std::runtime_error("A sale is already being saved.");
    } catch (const std::exception&) {
        // A refused first sale puts no line on the memo: the date and mode it fixed go too, and the memo's next
        // sale fixes its own. A sale still to be finished keeps them for its line.
        if (fixedMemoDate) {
            try {
                if (!op.pending(kSubject) && SaleEntry::memoLineCount() == 0)
                    SaleEntry::forgetMemoSellDate(*preferences);
            } catch (const std::exception& e) {
                qCDebug(lcCheckout).noquote() << "Memo date not forgotten: " + QString::fromUtf8(e.what());
            }
        }
        if (giveBackError.isNull())
            throw;
        throw std::runtime_error(QStringLiteral("The memo line could not be saved (%1) and the stock could not be "
                                                "given back (%2). Press SALE again to finish it.")
                                     .arg(localError, giveBackError)
                                     .toStdString());
    }
    if (!localError.isNull())
        throw std::runtime_error(QStringLiteral("The memo line could not be saved (%1). The sale was undone on the "
                                                "server; please try again.")
                                     .arg(localError)
                                     .toStdString());
    if (finishingEarlier && !sameSale)
        throw EarlierSaleFinished(line.name, inputOf(earlier->entry).qtyText);
    co_return line;
}

QCoro::Task<bool> CounterSale::finishPending(CounterBackend* backend, Preferences* preferences)
{
    const std::optional<ResumableOperation::Record> earlier
        = operation(backend->client(), backend->ownerUid()).pending(kSubject);
    if (!earlier || earlier->sentSteps.isEmpty())
        co_return false;
    // The captured sale itself: sell() finishes it under its key and writes its line.
    co_await sell(backend, preferences, inputOf(earlier->entry), userOf(earlier->entry));
    co_return true;
}

std::optional<QString> CounterSale::unsettled(CounterBackend* backend)
{
    const std::optional<ResumableOperation::Record> earlier
        = operation(backend->client(), backend->ownerUid()).pending(kSubject);
    if (!earlier || earlier->sentSteps.isEmpty())
        return std::nullopt;
    const SaleEntryInput input = inputOf(earlier->entry);
    const double qty = SaleNumbers::parseQty(input.qtyText).value_or(0.0);
    return QStringLiteral("SALE of %1 \u00D7 %2").arg(SaleEntry::lineName(input), Amounts::quantityText(qty));
}

void CounterSale::finishInterrupted(const CounterServices& services)
{
    Preferences& prefs = *services.preferences;
    ResumableOperation op = operation(services.client, prefs.stringOr(QStringLiteral("uid")));
    for (const ResumableOperation::Record& record : op.unfinished()) {
        // Only a sale whose stock step was answered and that gave nothing back: its line is all that is left.
        if (!record.doneSteps.contains(kSellStep) || record.sentSteps.contains(kGiveBackStep))
            continue;
        const ResumableOperation::Body writeLine = [&prefs](ResumableOperation& o) -> QCoro::Task<> {
            putLine(prefs, o.entry());
            co_return;
        };
        QCoro::waitFor(op.resume(record.entry.subject, writeLine));
    }
}

MemoLine CounterSale::memoOnly(Preferences& preferences, const SaleEntryInput& input, const QString& userName)
{
    return writeLine(preferences, input, userName, MemoRunningMode::kMemo);
}
