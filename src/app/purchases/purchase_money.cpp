/*
 * Keeps the purchase page's money fields consistent and builds the payment split for a paid
 * amount. balance first caps Adjust at Total Buy, then caps Paid at what remains, and derives Due
 * from both. cashSplit and splitTotal use the same cleaner as the other payment screens.
 */
#include "purchases/purchase_money.h"

#include "purchases/purchase_lines.h"
#include "shared/amounts.h"
#include "shared/item_record.h"

#include <algorithm>

QString PurchaseMoney::fieldText(double value)
{
    return value == 0 ? QStringLiteral("0") : Amounts::moneyText(value);
}

double PurchaseMoney::maxPaid(const QString& totalBuyText, const QString& adjustText)
{
    const double r = Amounts::parseOr(totalBuyText) - Amounts::parseOr(adjustText);
    return r < 0 ? 0 : r;
}

// Example: total 100, adjust 30 and paid 90 give a remainder of 70, so paid is lowered to "70.00"
// and due is "0". With paid 50, only due is set, to "20.00".
PurchaseMoney::Balance PurchaseMoney::balance(const QString& totalBuyText, const QString& adjustText,
                                              const QString& paidText, bool refillPaid)
{
    Balance b;
    const double t = Amounts::parseOr(totalBuyText);
    double a = Amounts::parseOr(adjustText);
    if (a > t) {
        // A negative total sets adjust to 0, not to the negative total.
        a = t < 0 ? 0 : t;
        b.adjust = fieldText(a);
    }
    const double r = std::max(t - a, 0.0);
    if (refillPaid)
        b.paid = fieldText(r);
    double p = Amounts::parseOr(b.paid.value_or(paidText));
    if (p > r) {
        b.paid = fieldText(r);
        p = r;
    }
    b.due = fieldText(std::max(r - p, 0.0));
    return b;
}

double PurchaseMoney::clean(double value)
{
    return Amounts::cleanSale(value);
}

double PurchaseMoney::splitTotal(const PaymentSplit& split)
{
    double total = 0;
    for (const auto& [key, amount] : split)
        if (amount > 0)
            total += amount;
    return clean(total);
}

PaymentSplit PurchaseMoney::cashSplit(const QList<QVariantMap>& methods, double paid)
{
    PaymentSplit split;
    for (const QVariantMap& m : methods) {
        // Methods without a key are skipped.
        const QString key = ItemRecord::text(m, QStringLiteral("method_key"));
        if (!key.isEmpty() && !PaymentSplitService::amountOf(split, key))
            split.append({ key, 0.0 });
    }
    if (paid > 0) {
        // A listed cash method takes the paid amount in place; otherwise cash is appended at the
        // end.
        const auto cash = std::find_if(split.begin(), split.end(), [](const auto& e) { return e.first == u"cash"; });
        if (cash != split.end())
            cash->second = clean(paid);
        else
            split.append({ QStringLiteral("cash"), clean(paid) });
    }
    return split;
}
