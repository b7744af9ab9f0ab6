#include "counter/checkout_rules.h"

#include "counter/memo_lines.h"
#include "counter/memo_price.h"
#include "shared/amounts.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QStringList>

namespace {

QString textOf(const QVariantMap& line, const char* key)
{
    const QVariant v = line.value(QString::fromLatin1(key));
    return v.isNull() ? QString() : v.toString();
}

double lineValue(const QVariantMap& line, const char* key)
{
    return Amounts::cleanSale(MemoLines::number(line.value(QString::fromLatin1(key))));
}

} // namespace

CheckoutRules::Settled CheckoutRules::settle(const CheckoutMemo& memo)
{
    return MemoPrice::settle(memo.subTotal, memo.discountAmount, memo.previousDue, memo.paidText, memo.paidAmount);
}

const QString CheckoutRules::kNegativePayable
    = QStringLiteral("Payable is below 0. Lower the discount before printing or saving.");

std::optional<QString> CheckoutRules::validationError(bool hasLines, double subTotal, double discount,
                                                      double previousDue, const QString& paidText, double paidAmount,
                                                      const QString& mobile)
{
    if (!hasLines)
        return QStringLiteral("No items in memo. Please add items first.");
    const Settled settled = MemoPrice::settle(subTotal, discount, previousDue, paidText, paidAmount);
    // A negative payable would store a negative sale.
    if (settled.payable < 0)
        return kNegativePayable;
    if ((Amounts::cleanSale(previousDue) > 0 || settled.due > 0) && mobile.trimmed().isEmpty())
        return QStringLiteral("Must keep record for due. Input mobile number to print and keep record.");
    return std::nullopt;
}

double CheckoutRules::charged(double totalPrice, double subTotal, double discount)
{
    const double s = Amounts::cleanSale(subTotal);
    const double d = Amounts::cleanSale(discount);
    const double tp = Amounts::cleanSale(totalPrice);
    const double share = (s > 0 && d > 0) ? Amounts::cleanSale(tp * (d / s)) : 0;
    return Amounts::cleanSale(tp - share);
}

QJsonArray CheckoutRules::sellHistoryItems(const CheckoutMemo& memo)
{
    const QString dateTime = memo.memoDateTime.toString(QStringLiteral("dd-MM-yyyy hh:mm AP"));
    QJsonArray items;
    for (const QVariantMap& line : memo.lines) {
        items.append(QJsonObject {
            { QStringLiteral("item_id"), textOf(line, "item_id") },
            { QStringLiteral("history_id"), textOf(line, "history_id") },
            { QStringLiteral("sell_date"), textOf(line, "sell_date") },
            { QStringLiteral("name"), textOf(line, "name") },
            { QStringLiteral("company"), textOf(line, "company") },
            { QStringLiteral("date_time"), dateTime },
            { QStringLiteral("qty"), lineValue(line, "qty") },
            { QStringLiteral("bby"), lineValue(line, "bby") },
            { QStringLiteral("bmp"), lineValue(line, "bmp") },
            { QStringLiteral("csp"), charged(lineValue(line, "tp"), memo.subTotal, memo.discountAmount) },
            { QStringLiteral("snm"), memo.userName },
        });
    }
    return items;
}

QJsonArray CheckoutRules::itemTotalItems(const CheckoutMemo& memo)
{
    QJsonArray items;
    for (const QVariantMap& line : memo.lines) {
        const QString itemId = textOf(line, "item_id").trimmed();
        const QString name = textOf(line, "name").trimmed();
        const QString sellDate = textOf(line, "sell_date").trimmed();
        const QString company = textOf(line, "company").trimmed();
        const double qty = lineValue(line, "qty");
        const double up = lineValue(line, "up");
        const double sfx = lineValue(line, "sfx");
        const double tp = lineValue(line, "tp");
        if (itemId.isEmpty() || name.isEmpty() || sellDate.isEmpty() || !(qty > 0))
            continue;
        items.append(QJsonObject {
            { QStringLiteral("item_id"), itemId },
            { QStringLiteral("name"), name },
            { QStringLiteral("qty"), qty },
            { QStringLiteral("bby"), Amounts::cleanSale(qty * sfx) },
            { QStringLiteral("bmp"), Amounts::cleanSale(up * qty) },
            { QStringLiteral("csp"), charged(tp, memo.subTotal, memo.discountAmount) },
            { QStringLiteral("sell_date"), sellDate },
            { QStringLiteral("company_name"), company },
            { QStringLiteral("tp"), tp },
            { QStringLiteral("sfx"), sfx },
        });
    }
    return items;
}

QString CheckoutRules::customerRecordText(const CheckoutMemo& memo, const Settled& settled)
{
    QStringList out;
    for (const QVariantMap& line : memo.lines) {
        out << textOf(line, "name").trimmed();
        out << Amounts::numberText(lineValue(line, "qty")) + QStringLiteral(" * ")
                + Amounts::numberText(lineValue(line, "up")) + QStringLiteral(" = ")
                + Amounts::numberText(lineValue(line, "tp"));
    }
    out << QString();
    out << QStringLiteral("Sub Total: ") + Amounts::numberText(Amounts::cleanSale(memo.subTotal));
    out << QStringLiteral("Discount: ") + Amounts::numberText(Amounts::cleanSale(memo.discountAmount));
    out << QStringLiteral("Previous due: ") + Amounts::numberText(Amounts::cleanSale(memo.previousDue));
    out << QStringLiteral("Payable: ") + Amounts::numberText(settled.payable);
    out << QStringLiteral("Paid: ") + Amounts::numberText(settled.paid);
    out << QStringLiteral("Due: ") + Amounts::numberText(settled.due);
    return out.join(QLatin1Char('\n')).trimmed();
}

QVariantList CheckoutRules::finalMemoItems(const CheckoutMemo& memo, const QString& memoIdText)
{
    QVariantList items;
    for (const QVariantMap& row : memo.storedRows) {
        // Keys in the order the saved memo keeps them.
        QVariantMap item;
        item.insert(QStringLiteral("memo_id"), memoIdText);
        item.insert(QStringLiteral("history_id"), row.value(QStringLiteral("history_id")));
        item.insert(QStringLiteral("item_id"), row.value(QStringLiteral("item_id")));
        item.insert(QStringLiteral("name"), row.value(QStringLiteral("name")));
        item.insert(QStringLiteral("company"), textOf(row, "company"));
        for (const char* key : { "qty", "up", "sfx", "tp", "bby", "bmp" })
            item.insert(QString::fromLatin1(key), lineValue(row, key));
        item.insert(QStringLiteral("csp"), charged(lineValue(row, "tp"), memo.subTotal, memo.discountAmount));
        item.insert(QStringLiteral("sell_date"), row.value(QStringLiteral("sell_date")));
        item.insert(QStringLiteral("created_at"), row.value(QStringLiteral("created_at")));
        items.append(item);
    }
    return items;
}

bool CheckoutRules::isMemoAlreadySaved(const QString& code, const QString& message)
{
    return code == QLatin1String("23505") && message.contains(QLatin1String("\"sell_history_memo_key\""));
}

QString CheckoutRules::fingerprint(const CheckoutMemo& memo)
{
    // Everything the backend steps send, except the moments they are dated with: the same fingerprint means the
    // same sale, so a retry may skip what an earlier attempt completed.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QString& text) {
        hash.addData(text.toUtf8());
        hash.addData("|");
    };
    const auto amount = [&add](double v) { add(Amounts::numberText(Amounts::cleanSale(v))); };
    static const QStringList texts {
        QStringLiteral("id"),   QStringLiteral("history_id"), QStringLiteral("item_id"),
        QStringLiteral("name"), QStringLiteral("company"),    QStringLiteral("sell_date")
    };
    static const QStringList numbers { QStringLiteral("qty"), QStringLiteral("up"),  QStringLiteral("sfx"),
                                       QStringLiteral("tp"),  QStringLiteral("bby"), QStringLiteral("bmp"),
                                       QStringLiteral("csp") };
    for (const QVariantMap& row : memo.storedRows) {
        for (const QString& t : texts)
            add(row.value(t).toString());
        for (const QString& n : numbers)
            amount(MemoLines::number(row.value(n)));
        hash.addData("\n");
    }
    const Settled s = settle(memo);
    for (double v : { memo.subTotal, memo.discountAmount, memo.previousDue, memo.totalBuy, memo.totalMrp, s.paid })
        amount(v);
    add(memo.customerMobile.trimmed());
    add(memo.customerName.trimmed());
    for (const QPair<QString, double>& entry : memo.paymentSplit) {
        add(entry.first.trimmed());
        amount(entry.second);
    }
    return QString::fromLatin1(hash.result().toHex().left(32));
}
