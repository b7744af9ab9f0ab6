#include "purchases/transfer_save.h"

#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "counter/amounts.h"
#include "db/operation_step_log.h"
#include "purchases/transfer_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

const QString TransferSave::kKind = QStringLiteral("transfer");

namespace {

QString stepKey(const QString& id, const QString& step)
{
    return TransferSave::kKind + u':' + id + u':' + step;
}

QString payStep(const QString& key)
{
    return QStringLiteral("pay:") + key;
}

QJsonArray splitToJson(const PaymentSplit& split)
{
    // A list of pairs keeps the methods' order.
    QJsonArray out;
    for (const auto& [key, amount] : split)
        out.append(QJsonArray { key, amount });
    return out;
}

} // namespace

QJsonObject TransferSave::transferArgs(const QString& ownerUid, const QString& transferFor,
                                       const QList<QVariantMap>& rows)
{
    return QJsonObject { { QStringLiteral("p_owner_uid"), ownerUid },
                         { QStringLiteral("p_transfer_for"), transferFor.trimmed() },
                         { QStringLiteral("p_items"), TransferLines::transferItems(rows) } };
}

std::optional<TransferSave::Pending> TransferSave::pending(const QString& ownerUid)
{
    for (const QString& id : OperationStepLog::ids(kKind)) {
        const auto values = OperationStepLog::valuesOf(kKind, id);
        if (!values) {
            OperationStepLog::clear(kKind, id);
            continue;
        }
        const QJsonObject args = values->value(QStringLiteral("args")).toObject();
        if (!ownerUid.isEmpty() && args.value(QStringLiteral("p_owner_uid")).toString() != ownerUid)
            continue;
        const QString stock = QString::fromLatin1(kStepStock);
        const bool applied = OperationStepLog::isDone(kKind, id, stock);
        return Pending { id, *values, applied, !applied && OperationStepLog::sentSteps(kKind, id).contains(stock) };
    }
    return std::nullopt;
}

TransferSave::Pending TransferSave::begin(const QString& ownerUid, const QString& transferFor,
                                          const QList<QVariantMap>& rows, const PaymentSplit& split, bool noAmount,
                                          const QDate& today)
{
    const QJsonObject args = transferArgs(ownerUid, transferFor, rows);
    const PaymentSplit bookings
        = noAmount ? PaymentSplit {} : PaymentSplitService::entriesToBook(split, &Amounts::cleanSale);
    const QJsonObject captured { { QStringLiteral("args"), args },
                                 { QStringLiteral("split"), splitToJson(bookings) },
                                 { QStringLiteral("no_amount"), noAmount } };
    const QString fingerprint = QString::fromUtf8(QJsonDocument(captured).toJson(QJsonDocument::Compact));
    if (auto p = pending(ownerUid)) {
        // A stock step sent without an answer may have been applied: it goes out again with the values and key it
        // had, even when the lines changed meanwhile (a live price rewrite), so the server answers it as done
        // instead of taking the stock off a second time.
        if (p->mustFinish() || p->values.value(QStringLiteral("fingerprint")).toString() == fingerprint)
            return *p;
        OperationStepLog::clear(kKind, p->id);
    }
    Pending fresh;
    fresh.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    fresh.values = captured;
    fresh.values.insert(QStringLiteral("fingerprint"), fingerprint);
    fresh.values.insert(QStringLiteral("day"), today.toString(Qt::ISODate));
    OperationStepLog::setValues(kKind, fresh.id, fresh.values);
    return fresh;
}

PaymentSplit TransferSave::bookingsOf(const Pending& p)
{
    PaymentSplit split;
    for (const QJsonValue& v : p.values.value(QStringLiteral("split")).toArray()) {
        const QJsonArray pair = v.toArray();
        split.append({ pair.at(0).toString(), pair.at(1).toDouble() });
    }
    return split;
}

QCoro::Task<> TransferSave::run(Pending save, Hooks hooks)
{
    const QString id = save.id;
    const QString fingerprint = save.values.value(QStringLiteral("fingerprint")).toString();
    const QString stock = QString::fromLatin1(kStepStock);
    if (!OperationStepLog::isDone(kKind, id, stock)) {
        QJsonObject args = save.values.value(QStringLiteral("args")).toObject();
        args.insert(QStringLiteral("p_idempotency_key"), stepKey(id, stock));
        OperationStepLog::markSent(kKind, id, stock);
        try {
            if (hooks.applyTransfer)
                co_await hooks.applyTransfer(args);
            else
                co_await supabase().rpc(QStringLiteral("apply_transfer_stock"), args);
        } catch (const backend::BackendError& e) {
            // The server's refusal (a 4xx answer) means nothing was applied: the list may be changed and saved
            // anew. Without an answer (network, time-out, server fault) the step stays sent.
            if (e.httpStatus() >= 400 && e.httpStatus() < 500)
                OperationStepLog::forgetSent(kKind, id, stock);
            throw;
        }
        OperationStepLog::markDone(kKind, id, fingerprint, stock);
        qCDebug(lcPurchases).noquote() << QStringLiteral("Transfer stock applied: ") + id;
    }

    if (save.values.value(QStringLiteral("no_amount")).toBool()) {
        qCDebug(lcPurchases).noquote() << QStringLiteral("TRANSFER PAYMENT METHOD SKIPPED: NO AMOUNT");
    } else {
        PaymentSplitService::BookingLedger ledger;
        ledger.isBooked = [id](const QString& key) { return OperationStepLog::isDone(kKind, id, payStep(key)); };
        ledger.markBooked = [id, fingerprint](const QString& key) {
            OperationStepLog::markDone(kKind, id, fingerprint, payStep(key));
        };
        ledger.idempotencyKey = [id](const QString& key) { return stepKey(id, payStep(key)); };
        const QDate day = QDate::fromString(save.values.value(QStringLiteral("day")).toString(), Qt::ISODate);
        co_await PaymentSplitService::bookEntries(bookingsOf(save), day.isValid() ? day : QDate::currentDate(),
                                                  PaymentSplitService::MoneyIn, &Amounts::cleanSale, ledger);
    }

    const QString clear = QString::fromLatin1(kStepClear);
    if (!OperationStepLog::isDone(kKind, id, clear)) {
        if (hooks.clearList)
            hooks.clearList();
        OperationStepLog::markDone(kKind, id, fingerprint, clear);
    }
    OperationStepLog::clear(kKind, id);
}
