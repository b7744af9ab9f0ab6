#include "counter/checkout_rules.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace {

QString textOf(const QVariantMap& line, const char* key)
{
    const QVariant v = line.value(QString::fromLatin1(key));
    return v.isNull() ? QString() : v.toString();
}

double lineValue(const QVariantMap& line, const char* key)
{
    return CheckoutRules::clean(CheckoutRules::number(line.value(QString::fromLatin1(key))));
}

} // namespace

double CheckoutRules::clean(double value)
{
    if (!std::isfinite(value))
        return value;
    if (value == 0 || std::fabs(value) < 0.0005)
        return 0;
    // The product with 1000 is exact in the 64-bit mantissa of long double, so a half is a true half here.
    const long double scaled = std::roundl(static_cast<long double>(value) * 1000.0L);
    if (std::fabs(scaled) > 9e17L)
        return value;
    const long long thousandths = static_cast<long long>(scaled);
    const long long whole = std::llabs(thousandths) / 1000;
    const long long frac = std::llabs(thousandths) % 1000;
    const QString text = QStringLiteral("%1%2.%3")
                             .arg(thousandths < 0 ? QStringLiteral("-") : QString())
                             .arg(whole)
                             .arg(frac, 3, 10, QLatin1Char('0'));
    return std::strtod(text.toLatin1().constData(), nullptr);
}

double CheckoutRules::number(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    bool ok = false;
    double d = 0;
    if (value.typeId() == QMetaType::QString)
        d = value.toString().trimmed().toDouble(&ok);
    else
        d = value.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

CheckoutRules::Settled CheckoutRules::settle(double subTotal, double discount, double previousDue,
                                             const QString& paidText, double fallbackPaid)
{
    Settled s;
    s.payable = clean(clean(subTotal) - clean(discount) + clean(previousDue));
    bool ok = false;
    double paid = paidText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(paid))
        paid = fallbackPaid;
    paid = clean(paid);
    if (paid > s.payable)
        paid = s.payable;
    if (paid < 0)
        paid = 0;
    s.paid = clean(paid);
    s.due = clean(s.payable - s.paid);
    if (s.due < 0)
        s.due = 0;
    return s;
}

CheckoutRules::Settled CheckoutRules::settle(const CheckoutMemo& memo)
{
    return settle(memo.subTotal, memo.discountAmount, memo.previousDue, memo.paidText, memo.paidAmount);
}

QString CheckoutRules::amountText(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    if (!text.contains(QLatin1Char('.')) && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

double CheckoutRules::charged(double totalPrice, double subTotal, double discount)
{
    const double s = clean(subTotal);
    const double d = clean(discount);
    const double tp = clean(totalPrice);
    const double share = (s > 0 && d > 0) ? clean(tp * (d / s)) : 0;
    return clean(tp - share);
}

QJsonArray CheckoutRules::sellHistoryItems(const CheckoutMemo& memo)
{
    const QString dateTime = memo.memoDateTime.toString(QStringLiteral("dd-MM-yyyy hh:mm AP"));
    QJsonArray items;
    for (const QVariantMap& line : memo.lines) {
        items.append(QJsonObject{
            {QStringLiteral("item_id"), textOf(line, "item_id")},
            {QStringLiteral("history_id"), textOf(line, "history_id")},
            {QStringLiteral("sell_date"), textOf(line, "sell_date")},
            {QStringLiteral("name"), textOf(line, "name")},
            {QStringLiteral("company"), textOf(line, "company")},
            {QStringLiteral("date_time"), dateTime},
            {QStringLiteral("qty"), lineValue(line, "qty")},
            {QStringLiteral("bby"), lineValue(line, "bby")},
            {QStringLiteral("bmp"), lineValue(line, "bmp")},
            {QStringLiteral("csp"), charged(lineValue(line, "tp"), memo.subTotal, memo.discountAmount)},
            {QStringLiteral("snm"), memo.userName},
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
        items.append(QJsonObject{
            {QStringLiteral("item_id"), itemId},
            {QStringLiteral("name"), name},
            {QStringLiteral("qty"), qty},
            {QStringLiteral("bby"), clean(qty * sfx)},
            {QStringLiteral("bmp"), clean(up * qty)},
            {QStringLiteral("csp"), charged(tp, memo.subTotal, memo.discountAmount)},
            {QStringLiteral("sell_date"), sellDate},
            {QStringLiteral("company_name"), company},
            {QStringLiteral("tp"), tp},
            {QStringLiteral("sfx"), sfx},
        });
    }
    return items;
}

QString CheckoutRules::customerRecordText(const CheckoutMemo& memo, const Settled& settled)
{
    QStringList out;
    for (const QVariantMap& line : memo.lines) {
        out << textOf(line, "name").trimmed();
        out << amountText(lineValue(line, "qty")) + QStringLiteral(" * ") + amountText(lineValue(line, "up"))
                   + QStringLiteral(" = ") + amountText(lineValue(line, "tp"));
    }
    out << QString();
    out << QStringLiteral("Sub Total: ") + amountText(clean(memo.subTotal));
    out << QStringLiteral("Discount: ") + amountText(clean(memo.discountAmount));
    out << QStringLiteral("Previous due: ") + amountText(clean(memo.previousDue));
    out << QStringLiteral("Payable: ") + amountText(settled.payable);
    out << QStringLiteral("Paid: ") + amountText(settled.paid);
    out << QStringLiteral("Due: ") + amountText(settled.due);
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
        for (const char* key : {"qty", "up", "sfx", "tp", "bby", "bmp"})
            item.insert(QString::fromLatin1(key), lineValue(row, key));
        item.insert(QStringLiteral("csp"), charged(lineValue(row, "tp"), memo.subTotal, memo.discountAmount));
        item.insert(QStringLiteral("sell_date"), row.value(QStringLiteral("sell_date")));
        item.insert(QStringLiteral("created_at"), row.value(QStringLiteral("created_at")));
        items.append(item);
    }
    return items;
}

QList<QPair<QString, double>> CheckoutRules::bookings(const CheckoutMemo& memo)
{
    bool ok = false;
    double paid = memo.paidText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(paid))
        paid = memo.paidAmount;
    paid = clean(paid);
    if (!(paid > 0))
        return {};
    QList<QPair<QString, double>> out;
    double total = 0;
    for (const auto& [key, value] : memo.paymentSplit) {
        const QString k = key.trimmed();
        const double amount = clean(value);
        if (k.isEmpty() || !(amount > 0))
            continue;
        // A key listed twice books once with the later amount, as the split map held it.
        bool replaced = false;
        for (auto& entry : out) {
            if (entry.first == k) {
                entry.second = amount;
                replaced = true;
            }
        }
        if (!replaced)
            out.append({k, amount});
    }
    for (const auto& entry : out)
        total = clean(total + entry.second);
    if (total != paid)
        return {{QStringLiteral("cash"), paid}};
    return out;
}

QString CheckoutRules::formatMemoId(const QString& userName, qint64 number)
{
    return userName.toUpper() + QLatin1Char('-') + QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'));
}

QString CheckoutRules::fingerprint(const CheckoutMemo& memo)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QVariantMap& row : memo.storedRows) {
        hash.addData(row.value(QStringLiteral("id")).toString().toUtf8());
        hash.addData("|");
        hash.addData(row.value(QStringLiteral("history_id")).toString().toUtf8());
        hash.addData("\n");
    }
    return QString::fromLatin1(hash.result().toHex().left(32));
}
