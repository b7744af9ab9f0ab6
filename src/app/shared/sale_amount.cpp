/*
 * Builds sales figures through one rounding path: every factory ends in `of`, which rounds by
 * Amounts::cleanSale, and recordText formats the value already held.
 */
#include "shared/sale_amount.h"

#include "shared/amounts.h"

SaleAmount SaleAmount::of(double value)
{
    return SaleAmount(Amounts::cleanSale(value));
}

SaleAmount SaleAmount::fromText(const QString& text)
{
    return of(Amounts::parseOr(text, 0.0));
}

SaleAmount SaleAmount::fromRecord(const QVariant& value)
{
    return of(Amounts::toDouble(value));
}

QString SaleAmount::recordText() const
{
    return Amounts::recordText(m_value);
}
