#include "counter/memo_price.h"

#include "shared/amounts.h"

#include <cmath>

using A = Amounts;

double MemoPrice::payable(double subTotal, double discount, double previousDue)
{
    return A::cleanSale(A::cleanSale(subTotal) - A::cleanSale(discount) + A::cleanSale(previousDue));
}

double MemoPrice::shownPaid(double paidAmount, double payable)
{
    double paid = A::cleanSale(paidAmount);
    if (paid < 0)
        paid = 0;
    if (paid > payable)
        paid = payable;
    return A::cleanSale(paid);
}

double MemoPrice::due(double payable, double paid)
{
    const double d = A::cleanSale(payable - paid);
    return d < 0 ? 0.0 : d;
}

MemoPrice::Settled MemoPrice::settle(double subTotal, double discount, double previousDue, const QString& paidText,
                                     double fallbackPaid)
{
    Settled s;
    s.payable = A::cleanSale(A::cleanSale(subTotal) - A::cleanSale(discount) + A::cleanSale(previousDue));
    double paid = A::cleanSale(A::parseOr(paidText, fallbackPaid));
    if (paid > s.payable)
        paid = s.payable;
    if (paid < 0)
        paid = 0;
    s.paid = A::cleanSale(paid);
    s.due = due(s.payable, s.paid);
    return s;
}

QString MemoPrice::percentText(double subTotal, double discount)
{
    if (!(subTotal > 0) || !(discount > 0))
        return {};
    return Amounts::percentFigure(discount / subTotal * 100.0) + u'%';
}

double MemoPrice::percentDiscount(double subTotal, int percent)
{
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
    return A::cleanSale(discount) <= A::cleanSale(subTotal) || !(A::cleanSale(discount) > 0);
}
