#include "purchases/purchase_save.h"

#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "counter/amounts.h"
#include "db/operation_step_log.h"
#include "purchases/purchase_backend.h"
#include "purchases/purchase_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

const QString PurchaseSave::kKind = QStringLiteral("purchase");
const QString PurchaseSave::kReturnKind = QStringLiteral("purchase_return");

QString PurchaseSave::kindOf(Flow flow)
{
    return flow == Flow::Return ? kReturnKind : kKind;
}

namespace {

QString rowText(const QVariantMap& row, const QString& column)
{
    const QVariant v = row.value(column);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

QString orZero(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("0") : t;
}

/// The idempotency key of one step of one save.
QString stepKey(const QString& kind, const QString& id, const QString& step)
{
    return kind + u':' + id + u':' + step;
}

QString payStep(const QString& key)
{
    return QStringLiteral("pay:") + key;
}

QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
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

PurchaseInvoice PurchaseInvoice::from(const QList<QVariantMap>& rows, const PurchaseMoneyTexts& texts, const QDate& day)
{
    PurchaseInvoice inv;
    inv.date = day.toString(QStringLiteral("yyyy-MM-dd"));
    inv.company = texts.company.trimmed();
    inv.invoiceId = texts.invoiceId.trimmed();
    for (const QVariantMap& row : rows) {
        Line line;
        line.name = rowText(row, QStringLiteral("full_name"));
        line.qty = row.contains(QStringLiteral("qty")) && !row.value(QStringLiteral("qty")).isNull()
            ? rowText(row, QStringLiteral("qty"))
            : QStringLiteral("0");
        const double b = PurchaseLines::number(row, QStringLiteral("tbuy"));
        const double q = PurchaseLines::number(row, QStringLiteral("qty"));
        line.hasBuy = b > 0 && q > 0;
        // The exact unit price, not the unit buy price sent with the stock.
        line.buy = line.hasBuy ? QString::number(b / q, 'f', 3) : QString();
        inv.lines << line;
    }
    inv.totalBuy = orZero(texts.totalBuy);
    inv.paid = orZero(texts.paid);
    inv.due = orZero(texts.due);
    inv.adjust = orZero(texts.adjust);
    return inv;
}

QString PurchaseInvoice::text() const
{
    QStringList out { title, QString() };
    for (const Line& l : lines)
        out << l.name + QStringLiteral(" | Qty: ") + l.qty
                + (l.hasBuy ? QStringLiteral(" | Buy: ") + l.buy : QString());
    out << QString();
    out << QStringLiteral("Invoice Cost : ") + totalBuy;
    out << QStringLiteral("Paid Amount  : ") + paid;
    out << QStringLiteral("Due Amount   : ") + due;
    out << QStringLiteral("Adjustment   : ") + adjust;
    out << QStringLiteral("Invoice ID   : ") + invoiceId;
    return out.join(u'\n');
}

QJsonObject PurchaseInvoice::toJson() const
{
    QJsonArray ls;
    for (const Line& l : lines)
        ls.append(QJsonObject { { QStringLiteral("name"), l.name },
                                { QStringLiteral("qty"), l.qty },
                                { QStringLiteral("buy"), l.buy },
                                { QStringLiteral("has_buy"), l.hasBuy } });
    return { { QStringLiteral("title"), title },     { QStringLiteral("date"), date },
             { QStringLiteral("company"), company }, { QStringLiteral("invoice_id"), invoiceId },
             { QStringLiteral("lines"), ls },        { QStringLiteral("total_buy"), totalBuy },
             { QStringLiteral("paid"), paid },       { QStringLiteral("due"), due },
             { QStringLiteral("adjust"), adjust } };
}

PurchaseInvoice PurchaseInvoice::fromJson(const QJsonObject& o)
{
    PurchaseInvoice inv;
    inv.title = o.value(QStringLiteral("title")).toString(QStringLiteral("Purchase"));
    inv.date = o.value(QStringLiteral("date")).toString();
    inv.company = o.value(QStringLiteral("company")).toString();
    inv.invoiceId = o.value(QStringLiteral("invoice_id")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject l = v.toObject();
        inv.lines << Line { l.value(QStringLiteral("name")).toString(), l.value(QStringLiteral("qty")).toString(),
                            l.value(QStringLiteral("buy")).toString(), l.value(QStringLiteral("has_buy")).toBool() };
    }
    inv.totalBuy = o.value(QStringLiteral("total_buy")).toString();
    inv.paid = o.value(QStringLiteral("paid")).toString();
    inv.due = o.value(QStringLiteral("due")).toString();
    inv.adjust = o.value(QStringLiteral("adjust")).toString();
    return inv;
}

QJsonValue PurchaseSave::quantityValue(const QString& qtyText)
{
    const double q = PurchaseLines::textNumber(qtyText);
    // A whole quantity goes as an integer; one with decimals keeps them.
    if (std::floor(q) == q && std::abs(q) < 9.0e15)
        return QJsonValue(qint64(q));
    return QJsonValue(q);
}

QJsonObject PurchaseSave::stockActionArgs(const QString& ownerUid, const QList<QVariantMap>& rows,
                                          const PurchaseMoneyTexts& texts, const QString& netPayText,
                                          const QDate& today, Flow flow)
{
    const bool isReturn = flow == Flow::Return;
    QJsonArray items;
    for (const QVariantMap& row : rows) {
        const QJsonValue qty = quantityValue(rowText(row, QStringLiteral("qty")));
        // A return's quantity goes negated as a decimal number: 5 is sent as -5.0 and 2.5 as -2.5.
        const QJsonValue dqty = isReturn
            ? QJsonValue(-std::abs(PurchaseLines::textNumber(rowText(row, QStringLiteral("qty")))))
            : qty.isDouble() && qty.toDouble() < 0 ? QJsonValue(-qty.toDouble())
                                                   : qty;
        items.append(QJsonObject {
            { QStringLiteral("item_id"), rowText(row, QStringLiteral("item_id")) },
            { QStringLiteral("dqty"), dqty },
            { QStringLiteral("dmrp"), std::abs(PurchaseLines::number(row, QStringLiteral("dialog_mrp"))) },
            { QStringLiteral("dbuy1"), std::abs(PurchaseLines::calcUnitBuy(row)) } });
    }
    return { { QStringLiteral("p_owner_uid"), ownerUid },
             { QStringLiteral("p_comid"), PurchaseLines::normalizeCompany(texts.company) },
             { QStringLiteral("p_company_name"), texts.company.trimmed() },
             { QStringLiteral("p_items"), items },
             { QStringLiteral("p_net_pay"), std::abs(PurchaseLines::textNumber(netPayText)) },
             { QStringLiteral("p_paid_amount"), std::abs(PurchaseLines::textNumber(texts.totalBuy)) },
             { QStringLiteral("p_paid_given"), std::abs(PurchaseLines::textNumber(texts.paid)) },
             { QStringLiteral("p_due"), (isReturn ? -1 : 1) * std::abs(PurchaseLines::textNumber(texts.due)) },
             { QStringLiteral("p_adjust"), std::abs(PurchaseLines::textNumber(texts.adjust)) },
             { QStringLiteral("p_reason"), isReturn ? QStringLiteral("Purchase Return") : QStringLiteral("Purchase") },
             { QStringLiteral("p_today"), today.toString(QStringLiteral("yyyy-MM-dd")) } };
}

std::optional<PurchaseSave::Pending> PurchaseSave::pending(Flow flow)
{
    const QString kind = kindOf(flow);
    for (const QString& id : OperationStepLog::ids(kind)) {
        const auto values = OperationStepLog::valuesOf(kind, id);
        if (!values) {
            OperationStepLog::clear(kind, id);
            continue;
        }
        const QString stock = QString::fromLatin1(kStepStock);
        const bool applied = OperationStepLog::isDone(kind, id, stock);
        return Pending { id, *values, applied, flow,
                         !applied && OperationStepLog::sentSteps(kind, id).contains(stock) };
    }
    return std::nullopt;
}

PurchaseSave::Pending PurchaseSave::begin(const QString& ownerUid, const QList<QVariantMap>& rows,
                                          const PurchaseMoneyTexts& texts, const QString& netPayText,
                                          const PaymentSplit& split, const QDate& today, Flow flow)
{
    const QString kind = kindOf(flow);
    const QJsonObject args = stockActionArgs(ownerUid, rows, texts, netPayText, today, flow);
    const PaymentSplit bookings = PaymentSplitService::entriesToBook(split, &Amounts::cleanSale);
    const QString fingerprint
        = compact(QJsonObject { { QStringLiteral("args"), args }, { QStringLiteral("split"), splitToJson(bookings) } });
    if (auto p = pending(flow)) {
        // A save whose stock is or may be applied (sent without an answer) is finished as it was captured, under
        // its id, so the server answers its stock step as done instead of applying it a second time; one for the
        // same values goes on under its id too.
        if (p->mustFinish() || p->values.value(QStringLiteral("fingerprint")).toString() == fingerprint)
            return *p;
        OperationStepLog::clear(kind, p->id);
    }
    Pending fresh;
    fresh.flow = flow;
    fresh.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    PurchaseInvoice invoice = PurchaseInvoice::from(rows, texts, today);
    if (flow == Flow::Return)
        invoice.title = QStringLiteral("Purchase Return");
    fresh.values = QJsonObject {
        { QStringLiteral("fingerprint"), fingerprint },
        { QStringLiteral("args"), args },
        { QStringLiteral("split"), splitToJson(bookings) },
        { QStringLiteral("invoice"), invoice.toJson() },
        { QStringLiteral("texts"),
          QJsonObject { { QStringLiteral("company"), texts.company },
                        { QStringLiteral("total_buy"), texts.totalBuy },
                        { QStringLiteral("paid"), texts.paid },
                        { QStringLiteral("due"), texts.due },
                        { QStringLiteral("adjust"), texts.adjust },
                        { QStringLiteral("invoice_id"), texts.invoiceId } } },
        { QStringLiteral("invoice_row"),
          QJsonObject { { QStringLiteral("won_uid"), ownerUid },
                        { QStringLiteral("date"), invoice.date },
                        { QStringLiteral("inv_id"), invoice.invoiceId },
                        { QStringLiteral("cname"), invoice.company },
                        { QStringLiteral("item_name"), invoice.text() } } },
    };
    OperationStepLog::setValues(kind, fresh.id, fresh.values);
    return fresh;
}

PaymentSplit PurchaseSave::splitOf(const Pending& p)
{
    PaymentSplit split;
    for (const QJsonValue& v : p.values.value(QStringLiteral("split")).toArray()) {
        const QJsonArray pair = v.toArray();
        split.append({ pair.at(0).toString(), pair.at(1).toDouble() });
    }
    return split;
}

PurchaseInvoice PurchaseSave::invoiceOf(const Pending& p)
{
    return PurchaseInvoice::fromJson(p.values.value(QStringLiteral("invoice")).toObject());
}

PurchaseMoneyTexts PurchaseSave::textsOf(const Pending& p)
{
    const QJsonObject t = p.values.value(QStringLiteral("texts")).toObject();
    return { t.value(QStringLiteral("company")).toString(), t.value(QStringLiteral("total_buy")).toString(),
             t.value(QStringLiteral("paid")).toString(),    t.value(QStringLiteral("due")).toString(),
             t.value(QStringLiteral("adjust")).toString(),  t.value(QStringLiteral("invoice_id")).toString() };
}

QCoro::Task<> PurchaseSave::run(PurchaseBackend& backend, Pending save, Hooks hooks)
{
    const QString id = save.id;
    const QString kind = kindOf(save.flow);
    const QString fingerprint = save.values.value(QStringLiteral("fingerprint")).toString();
    const QString stock = QString::fromLatin1(kStepStock);
    if (!OperationStepLog::isDone(kind, id, stock)) {
        QJsonObject args = save.values.value(QStringLiteral("args")).toObject();
        args.insert(QStringLiteral("p_idempotency_key"), stepKey(kind, id, stock));
        OperationStepLog::markSent(kind, id, stock);
        try {
            co_await backend.applyStockAction(args);
        } catch (const backend::BackendError& e) {
            // The server's refusal (a 4xx answer) means nothing was applied: the list may be changed and saved
            // anew. Without an answer (network, time-out, server fault) the step stays sent.
            if (e.httpStatus() >= 400 && e.httpStatus() < 500)
                OperationStepLog::forgetSent(kind, id, stock);
            throw;
        }
        OperationStepLog::markDone(kind, id, fingerprint, stock);
        qCDebug(lcPurchases).noquote() << QStringLiteral("Purchase stock applied: ") + id;
    }

    PaymentSplitService::BookingLedger ledger;
    ledger.isBooked = [kind, id](const QString& key) { return OperationStepLog::isDone(kind, id, payStep(key)); };
    ledger.markBooked = [kind, id, fingerprint](const QString& key) {
        OperationStepLog::markDone(kind, id, fingerprint, payStep(key));
    };
    ledger.idempotencyKey = [kind, id](const QString& key) { return stepKey(kind, id, payStep(key)); };
    const QDate day = QDate::fromString(
        save.values.value(QStringLiteral("args")).toObject().value(QStringLiteral("p_today")).toString(), Qt::ISODate);
    co_await PaymentSplitService::bookEntries(splitOf(save), day.isValid() ? day : QDate::currentDate(),
                                              save.flow == Flow::Return ? PaymentSplitService::MoneyIn
                                                                        : PaymentSplitService::MoneyOut,
                                              &Amounts::cleanSale, ledger);

    if (hooks.booked)
        hooks.booked(invoiceOf(save));

    const QString invoice = QString::fromLatin1(kStepInvoice);
    if (!OperationStepLog::isDone(kind, id, invoice)) {
        // The insert carries no key of its own: an insert sent before, whose answer was lost, is looked for first.
        const QJsonObject row = save.values.value(QStringLiteral("invoice_row")).toObject();
        bool stored = false;
        if (OperationStepLog::sentSteps(kind, id).contains(invoice))
            stored = co_await backend.hasInvoice(row);
        if (!stored) {
            OperationStepLog::markSent(kind, id, invoice);
            co_await backend.insertInvoice(row);
        }
        OperationStepLog::markDone(kind, id, fingerprint, invoice);
    }

    const QString clear = QString::fromLatin1(kStepClear);
    if (!OperationStepLog::isDone(kind, id, clear)) {
        if (hooks.clearList)
            hooks.clearList();
        OperationStepLog::markDone(kind, id, fingerprint, clear);
    }
    OperationStepLog::clear(kind, id);
}
