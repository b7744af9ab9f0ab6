/*
 * Computes the memo's money figures, each passed through Amounts::cleanSale. settle chains
 * payable, clampPaid and due into the amounts a save or print sends.
 */
#include "counter/memo_price.h"

#include "shared/amounts.h"

#include <algorithm>
#include <cmath>

using A = Amounts;

double MemoPrice::payable(double subTotal, double discount, double previousDue)
{
    return A::cleanSale(A::cleanSale(subTotal) - A::cleanSale(discount) + A::cleanSale(previousDue));
}

namespace {

/// The paid amount within 0 and the payable. Only a payable below 0 tells the two orders apart: the panel shows
/// a paid amount equal to it (RaiseFirst), a save sends 0 (LowerFirst).
enum class Clamp { RaiseFirst, LowerFirst };
double clampPaid(double paid, double payable, Clamp order)
{
    paid = A::cleanSale(paid);
    // With payable -20 and paid 5, RaiseFirst gives min(5, -20) = -20 and LowerFirst gives
    // max(-20, 0) = 0; with payable 100 and paid 150 both give 100.
    if (order == Clamp::RaiseFirst)
        paid = std::min(std::max(paid, 0.0), payable);
    else
        paid = std::max(std::min(paid, payable), 0.0);
    return A::cleanSale(paid);
}

} // namespace

double MemoPrice::shownPaid(double paidAmount, double payable)
{
    return clampPaid(paidAmount, payable, Clamp::RaiseFirst);
}

double MemoPrice::due(double payable, double paid)
{
    const double d = A::cleanSale(payable - paid);
    // An overpayment never shows as a negative due: payable 100 and paid 120 give 0.
    return d < 0 ? 0.0 : d;
}

MemoPrice::Settled MemoPrice::settle(double subTotal, double discount, double previousDue, const QString& paidText,
                                     double fallbackPaid)
{
    Settled s;
    s.payable = payable(subTotal, discount, previousDue);
    // LowerFirst keeps the settled paid at 0 or above even when the payable is negative.
    s.paid = clampPaid(A::parseOr(paidText, fallbackPaid), s.payable, Clamp::LowerFirst);
    s.due = due(s.payable, s.paid);
    return s;
}

QString MemoPrice::percentText(double subTotal, double discount)
{
    // The negated comparisons also reject NaN.
    if (!(subTotal > 0) || !(discount > 0))
        return {};
    return Amounts::percentFigure(discount / subTotal * 100.0) + u'%';
}

double MemoPrice::percentDiscount(double subTotal, int percent)
{
    // A sub total of 1234 at 5% gives floor(61.7) = 61.
    return std::floor(subTotal * percent / 100.0);
}

QStringList MemoPrice::percentRows(double subTotal)
{
    QStringList rows;
    for (int p = 1; p <= 10; ++p)
        rows << QStringLiteral("%1% = %2").arg(p).arg(Amounts::wholeFigure(percentDiscount(subTotal, p)));
    return rows;
}

bool MemoPrice::isDiscountAllowed(double subTotal, double discount)
{
    // A discount of 0 or less is always allowed, even against a negative sub total.
    return A::cleanSale(discount) <= A::cleanSale(subTotal) || !(A::cleanSale(discount) > 0);
}
