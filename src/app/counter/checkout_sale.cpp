#include "counter/checkout_sale.h"

#include "counter/memo_price.h"

namespace {

CheckoutSale::Line lineOf(const QVariantMap& row)
{
    const auto figure = [&row](const char* key) { return SaleAmount::fromRecord(row.value(QString::fromLatin1(key))); };
    return {
        row, figure("qty"), figure("up"), figure("sfx"), figure("tp"), figure("bby"), figure("bmp"), figure("csp")
    };
}

} // namespace

QString CheckoutSale::Line::text(const char* key) const
{
    const QVariant v = stored(key);
    return v.isNull() ? QString() : v.toString();
}

CheckoutSale::CheckoutSale(const CheckoutMemo& memo)
    : m_memo(memo)
    , m_subTotal(SaleAmount::of(memo.subTotal))
    , m_discount(SaleAmount::of(memo.discountAmount))
    , m_previousDue(SaleAmount::of(memo.previousDue))
    , m_totalBuy(SaleAmount::of(memo.totalBuy))
    , m_totalMrp(SaleAmount::of(memo.totalMrp))
{
    for (const QVariantMap& row : memo.lines)
        m_lines.append(lineOf(row));
    for (const QVariantMap& row : memo.storedRows)
        m_storedRows.append(lineOf(row));
    const MemoPrice::Settled settled
        = MemoPrice::settle(memo.subTotal, memo.discountAmount, memo.previousDue, memo.paidText, memo.paidAmount);
    m_payable = SaleAmount::of(settled.payable);
    m_paid = SaleAmount::of(settled.paid);
    m_due = SaleAmount::of(settled.due);
}

SaleAmount CheckoutSale::charged(SaleAmount totalPrice) const
{
    if (!m_subTotal.isPositive() || !m_discount.isPositive())
        return totalPrice;
    return totalPrice - totalPrice.times(m_discount.value() / m_subTotal.value());
}
