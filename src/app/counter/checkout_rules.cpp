/*
 * Works out every figure and text a checkout save sends or stores from a CheckoutSale, the memo
 * read once as sale amounts, so that each step uses the same numbers. Each overload that takes a
 * memo wraps it in a temporary CheckoutSale and forwards to the sale overload. Validation and
 * settling both go through MemoPrice::settle. The backend row builders walk the panel's lines,
 * while the local final memo and the fingerprint walk the stored lines. The fingerprint hashes
 * what the steps send, but not the moments they are dated with, so a retry can tell whether it is
 * still the same sale.
 */
#include "counter/checkout_rules.h"

#include "counter/checkout_sale.h"
#include "counter/memo_price.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QStringList>

namespace {

// A text column of the saved memo's items: a line's null text stays null there, as the table held it.
QVariant storedTextOf(const QString& text)
{
    // Only a null text gives an invalid QVariant, which stores a null column; an empty but
    // non-null text is kept as an empty string.
    return text.isNull() ? QVariant() : QVariant(text);
}

} // namespace

CheckoutRules::Settled CheckoutRules::settle(const CheckoutMemo& memo)
{
    // This uses the same settle call and argument order as validationError and the CheckoutSale
    // constructor, so payable, paid and due agree everywhere.
    return MemoPrice::settle(memo.subTotal, memo.discountAmount, memo.previousDue, memo.paidText, memo.paidAmount);
}

const QString CheckoutRules::kNegativePayable
    = QStringLiteral("Payable is below 0. Lower the discount before printing or saving.");

std::optional<QString> CheckoutRules::validationError(bool hasLines, double subTotal, double discount,
                                                      double previousDue, const QString& paidText, double paidAmount,
                                                      const QString& mobile)
{
    // The checks run in a fixed order and only the first failure is returned: an empty memo is
    // reported before a negative payable, and a negative payable before a missing mobile.
    if (!hasLines)
        return QStringLiteral("No items in memo. Please add items first.");
    const Settled settled = MemoPrice::settle(subTotal, discount, previousDue, paidText, paidAmount);
    // A negative payable would store a negative sale.
    if (settled.payable < 0)
        return kNegativePayable;
    // Either a previous due that SaleAmount reads as positive or a new due above 0 needs a mobile,
    // and a mobile made only of spaces counts as empty. For example, previous due 0, due 150 and
    // mobile "  " give the due-record message.
    if ((SaleAmount::of(previousDue).isPositive() || settled.due > 0) && mobile.trimmed().isEmpty())
        return QStringLiteral("Must keep record for due. Input mobile number to print and keep record.");
    return std::nullopt;
}

QJsonArray CheckoutRules::sellHistoryItems(const CheckoutMemo& memo)
{
    // CheckoutSale keeps a reference to memo, so the memo must outlive it; here the temporary
    // lives only for this call.
    return sellHistoryItems(CheckoutSale(memo));
}

QJsonArray CheckoutRules::sellHistoryItems(const CheckoutSale& sale)
{
    const CheckoutMemo& memo = sale.memo();
    // One date-time text, in 12-hour form with AM/PM, is shared by every item of the memo.
    const QString dateTime = memo.memoDateTime.toString(QStringLiteral("dd-MM-yyyy hh:mm AP"));
    QJsonArray items;
    // This walks the panel's lines, not storedLines, and skips none, so a memo with no lines gives
    // an empty array.
    for (const CheckoutSale::Line& line : sale.lines()) {
        items.append(QJsonObject {
            { QStringLiteral("item_id"), line.line.itemId },
            { QStringLiteral("history_id"), line.line.historyId },
            { QStringLiteral("sell_date"), line.line.sellDate },
            { QStringLiteral("name"), line.line.name },
            { QStringLiteral("company"), line.line.company },
            { QStringLiteral("date_time"), dateTime },
            { QStringLiteral("qty"), line.qty.json() },
            { QStringLiteral("bby"), line.bby.json() },
            { QStringLiteral("bmp"), line.bmp.json() },
            { QStringLiteral("csp"), sale.charged(line.tp).json() },
            { QStringLiteral("snm"), memo.userName },
        });
    }
    return items;
}

QJsonArray CheckoutRules::itemTotalItems(const CheckoutMemo& memo)
{
    return itemTotalItems(CheckoutSale(memo));
}

QJsonArray CheckoutRules::itemTotalItems(const CheckoutSale& sale)
{
    QJsonArray items;
    for (const CheckoutSale::Line& line : sale.lines()) {
        // The trimmed texts are both tested and sent, so a name made only of spaces drops the
        // line.
        const QString itemId = line.line.itemId.trimmed();
        const QString name = line.line.name.trimmed();
        const QString sellDate = line.line.sellDate.trimmed();
        const QString company = line.line.company.trimmed();
        // For example, a line with qty 0 or an empty sell date is left out of the totals but still
        // appears in sellHistoryItems.
        if (itemId.isEmpty() || name.isEmpty() || sellDate.isEmpty() || !line.qty.isPositive())
            continue;
        // Unlike sellHistoryItems, bby and bmp are worked out here from the unit figures as qty x
        // sfx and up x qty; for example, qty 3 and up 20 give bmp 60.
        items.append(QJsonObject {
            { QStringLiteral("item_id"), itemId },
            { QStringLiteral("name"), name },
            { QStringLiteral("qty"), line.qty.json() },
            { QStringLiteral("bby"), (line.qty * line.sfx).json() },
            { QStringLiteral("bmp"), (line.up * line.qty).json() },
            { QStringLiteral("csp"), sale.charged(line.tp).json() },
            { QStringLiteral("sell_date"), sellDate },
            { QStringLiteral("company_name"), company },
            { QStringLiteral("tp"), line.tp.json() },
            { QStringLiteral("sfx"), line.sfx.json() },
        });
    }
    return items;
}

QString CheckoutRules::customerRecordText(const CheckoutMemo& memo, const Settled&)
{
    return customerRecordText(CheckoutSale(memo));
}

QString CheckoutRules::customerRecordText(const CheckoutSale& sale)
{
    // Each item adds two entries: its trimmed name, then "qty * up = tp" in record text.
    QStringList out;
    for (const CheckoutSale::Line& line : sale.lines()) {
        out << line.line.name.trimmed();
        out << line.qty.recordText() + QStringLiteral(" * ") + line.up.recordText() + QStringLiteral(" = ")
                + line.tp.recordText();
    }
    // This empty entry becomes a blank line between the items and the six totals.
    out << QString();
    out << QStringLiteral("Sub Total: ") + sale.subTotal().recordText();
    out << QStringLiteral("Discount: ") + sale.discount().recordText();
    out << QStringLiteral("Previous due: ") + sale.previousDue().recordText();
    out << QStringLiteral("Payable: ") + sale.payable().recordText();
    out << QStringLiteral("Paid: ") + sale.paid().recordText();
    out << QStringLiteral("Due: ") + sale.due().recordText();
    // The trim drops outer whitespace. With no lines, the leading empty entry would otherwise
    // leave a newline before "Sub Total".
    return out.join(QLatin1Char('\n')).trimmed();
}

QVariantList CheckoutRules::finalMemoItems(const CheckoutSale& sale, const QString& memoIdText)
{
    QVariantList items;
    // These rows come from storedLines, unlike the backend item builders, and every row carries
    // the same memo_id given by the caller.
    for (const CheckoutSale::Line& row : sale.storedLines()) {
        // Keys in the order the saved memo keeps them.
        QVariantMap item;
        item.insert(QStringLiteral("memo_id"), memoIdText);
        item.insert(QStringLiteral("history_id"), storedTextOf(row.line.historyId));
        item.insert(QStringLiteral("item_id"), storedTextOf(row.line.itemId));
        item.insert(QStringLiteral("name"), storedTextOf(row.line.name));
        item.insert(QStringLiteral("company"), row.line.company);
        item.insert(QStringLiteral("qty"), row.qty.variant());
        item.insert(QStringLiteral("up"), row.up.variant());
        item.insert(QStringLiteral("sfx"), row.sfx.variant());
        item.insert(QStringLiteral("tp"), row.tp.variant());
        item.insert(QStringLiteral("bby"), row.bby.variant());
        item.insert(QStringLiteral("bmp"), row.bmp.variant());
        // csp comes from charged(tp), the same rule the backend items use, so the local and
        // backend figures agree.
        item.insert(QStringLiteral("csp"), sale.charged(row.tp).variant());
        item.insert(QStringLiteral("sell_date"), storedTextOf(row.line.sellDate));
        item.insert(QStringLiteral("created_at"), storedTextOf(row.line.createdAt));
        items.append(item);
    }
    return items;
}

bool CheckoutRules::isMemoAlreadySaved(const QString& code, const QString& message)
{
    // Both conditions must hold: the same code with another constraint's name, or that name under
    // another code, is not reported as already saved.
    return code == QLatin1String("23505") && message.contains(QLatin1String("\"sell_history_memo_key\""));
}

QString CheckoutRules::fingerprint(const CheckoutMemo& memo)
{
    return fingerprint(CheckoutSale(memo));
}

QString CheckoutRules::fingerprint(const CheckoutSale& sale)
{
    // Everything the backend steps send, except the moments they are dated with: the same fingerprint means the
    // same sale, so a retry may skip what an earlier attempt completed.
    const CheckoutMemo& memo = sale.memo();
    // Each field is ended by '|', which keeps adjacent fields from running together; "ab" then "c"
    // hashes differently from "a" then "bc".
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString& text) {
        hash.addData(text.toUtf8());
        hash.addData("|");
    };
    const auto amount = [&add](SaleAmount v) { add(v.recordText()); };
    for (const CheckoutSale::Line& row : sale.storedLines()) {
        const MemoLine& line = row.line;
        // A line with no id adds an empty field, so every later field keeps its position.
        add(line.id ? QString::number(*line.id) : QString());
        for (const QString& text : { line.historyId, line.itemId, line.name, line.company, line.sellDate })
            add(text);
        // Amounts are added as recordText, so two doubles that read the same in record text give
        // the same fingerprint.
        for (SaleAmount v : { row.qty, row.up, row.sfx, row.tp, row.bby, row.bmp, row.csp })
            amount(v);
        // A newline ends each row so that the rows stay apart.
        hash.addData("\n");
    }
    for (SaleAmount v :
         { sale.subTotal(), sale.discount(), sale.previousDue(), sale.totalBuy(), sale.totalMrp(), sale.paid() })
        amount(v);
    add(memo.customerMobile.trimmed());
    add(memo.customerName.trimmed());
    // Split entries are added in their order, so the same split in another order gives a different
    // fingerprint.
    for (const QPair<QString, double>& entry : memo.paymentSplit) {
        add(entry.first.trimmed());
        amount(SaleAmount::of(entry.second));
    }
    // Only the first 32 hex characters are kept, that is 128 of the 256 bits.
    return QString::fromLatin1(hash.result().toHex().left(32));
}
