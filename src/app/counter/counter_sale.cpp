#include "counter/counter_sale.h"

#include "core/log_categories.h"
#include "counter/counter_backend.h"
#include "utils/memo_running_mode.h"

#include <QDateTime>
#include <QDebug>

#include <exception>
#include <stdexcept>

namespace {

QVariantMap writeLine(Preferences& preferences, const SaleEntryInput& input, const QString& userName,
                      const QString& runningMode, const QDateTime& now = QDateTime::currentDateTime())
{
    const QString sellDate = SaleEntry::memoSellDate(preferences, now.date(), runningMode);
    QVariantMap line = SaleEntry::buildLine(input, userName, sellDate, now);
    SaleEntry::insertLine(line);
    return line;
}

} // namespace

QCoro::Task<QVariantMap> CounterSale::sell(CounterBackend* backend, Preferences* preferences, SaleEntryInput input,
                                           QString userName)
{
    // The line's id is fixed before the stock is taken: it keys the stock step, so a repeated call takes it once.
    // It is made of the moment of the sale, so it is read from the system, never from a clock held still: two
    // lines sold at one held moment would share the key and the second would never take its stock.
    const QDateTime soldAt = QDateTime::currentDateTime();
    const QString lineId
        = SaleEntry::buildLine(input, userName, QString(), soldAt).value(QStringLiteral("history_id")).toString();
    QJsonObject params = SaleEntry::sellParams(input);
    params.insert(QStringLiteral("p_idempotency_key"), lineId + QStringLiteral(":sell"));
    co_await backend->callRpc(QStringLiteral("process_sell_transaction"), params);

    QString localError;
    QVariantMap line;
    try {
        line = writeLine(*preferences, input, userName, MemoRunningMode::kSell, soldAt);
    } catch (const std::exception& e) {
        localError = QString::fromUtf8(e.what());
    }
    if (localError.isNull())
        co_return line;

    // The backend has taken the stock but the memo has no line for it: give it back before reporting.
    const QDateTime now = QDateTime::currentDateTime();
    QVariantMap lost = SaleEntry::buildLine(input, userName, now.date().toString(QStringLiteral("yyyy-MM-dd")), now);
    lost.insert(QStringLiteral("name"), input.itemName);
    QString giveBackError;
    try {
        QJsonObject giveBack = SaleEntry::reverseParams(lost);
        giveBack.insert(QStringLiteral("p_idempotency_key"), lineId + QStringLiteral(":give-back"));
        co_await backend->callRpc(QStringLiteral("process_sell_transaction_update"), giveBack);
    } catch (const std::exception& e) {
        giveBackError = QString::fromUtf8(e.what());
    }
    qCDebug(lcCheckout).noquote() << "Memo line write failed after sale: " + localError;
    if (giveBackError.isNull())
        throw std::runtime_error(QStringLiteral("The memo line could not be saved (%1). The sale was undone on the "
                                                "server; please try again.")
                                     .arg(localError)
                                     .toStdString());
    qCDebug(lcCheckout).noquote() << "Stock give-back failed: " + giveBackError;
    throw std::runtime_error(QStringLiteral("The memo line could not be saved (%1) and the stock could not be given "
                                            "back (%2). Please correct the item's stock.")
                                 .arg(localError, giveBackError)
                                 .toStdString());
}

QVariantMap CounterSale::memoOnly(Preferences& preferences, const SaleEntryInput& input, const QString& userName)
{
    return writeLine(preferences, input, userName, MemoRunningMode::kMemo);
}
