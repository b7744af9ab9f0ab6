/*
 * Decides whether a memo id belongs to a return, works out what part of a memo line refunds, and
 * looks for a sale's due record in a customer's history.
 */
#include "common/sales_return_rules.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to three decimals, with halves going away from zero. The zero check drops the sign of -0,
// so both 0.0004 and -0.0004 give 0.
double thousandths(double v)
{
    const double r = std::round(v * 1000.0) / 1000.0;
    return r == 0 ? 0.0 : r; // no -0
}

} // namespace

namespace SalesReturnRules {

bool isReturnMemoId(const QString& memoId)
{
    return memoId.endsWith(QLatin1Char('r'), Qt::CaseInsensitive);
}

double linePrice(double charged, double soldQty, double returnedBefore, double qty)
{
    // A zero or negative quantity, or a non-finite charge, comes back for nothing.
    if (!(soldQty > 0) || !(qty > 0) || !std::isfinite(charged))
        return 0;
    // Quantities arrive as binary fractions such as 0.1 + 0.2: a hair short of the whole line is the whole line.
    constexpr double kHair = 1e-9;
    const auto priceOf = [&](double returned) {
        if (returned >= soldQty - kHair)
            return thousandths(charged);
        return returned > 0 ? thousandths(charged * returned / soldQty) : 0.0;
    };
    // Each return is the difference of two running totals, so the parts add up to exactly the
    // charge. With a charge of 10 for 3 units, returning one at a time gives 3.333, then 6.667 -
    // 3.333 = 3.334, then 10 - 6.667 = 3.333, for a total of 10.
    return thousandths(priceOf(std::max(0.0, returnedBefore) + qty) - priceOf(std::max(0.0, returnedBefore)));
}

bool saleDueRecorded(const QJsonValue& history, const QString& memoId)
{
    const QString memo = memoId.trimmed();
    if (memo.isEmpty())
        return false;
    // A history that is not an array reads as empty and finds nothing.
    for (const QJsonValue& v : history.toArray()) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("action")).toString() == QLatin1String("sell")
            && e.value(QStringLiteral("memo_id")).toString().trimmed() == memo)
            return true;
    }
    return false;
}

} // namespace SalesReturnRules
