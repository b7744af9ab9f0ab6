/*
 * Reads a memo once into SaleAmount figures: every panel line and stored line through the same
 * mapping, the memo's totals, and the payable, paid and due from MemoPrice::settle. Only a
 * reference to the memo is kept, so the memo must outlive the CheckoutSale.
 */
#include "counter/checkout_sale.h"

#include "counter/memo_price.h"

namespace {

CheckoutSale::Line lineOf(const MemoLine& line)
{
    // The order follows Line: unitPrice becomes up, unitBuy becomes sfx, totalPrice becomes tp,
    // buyTotal becomes bby, mrpTotal becomes bmp and charged becomes csp.
    return { line,
             SaleAmount::of(line.qty),
             SaleAmount::of(line.unitPrice),
             SaleAmount::of(line.unitBuy),
             SaleAmount::of(line.totalPrice),
             SaleAmount::of(line.buyTotal),
             SaleAmount::of(line.mrpTotal),
             SaleAmount::of(line.charged) };
}

} // namespace

CheckoutSale::CheckoutSale(const CheckoutMemo& memo)
    : m_memo(memo)
    , m_subTotal(SaleAmount::of(memo.subTotal))
    , m_discount(SaleAmount::of(memo.discountAmount))
    , m_previousDue(SaleAmount::of(memo.previousDue))
    , m_totalBuy(SaleAmount::of(memo.totalBuy))
    , m_totalMrp(SaleAmount::of(memo.totalMrp))
{
    for (const MemoLine& line : memo.lines)
        m_lines.append(lineOf(line));
    for (const MemoLine& line : memo.storedLines)
        m_storedLines.append(lineOf(line));
    const MemoPrice::Settled settled
        = MemoPrice::settle(memo.subTotal, memo.discountAmount, memo.previousDue, memo.paidText, memo.paidAmount);
    m_payable = SaleAmount::of(settled.payable);
    m_paid = SaleAmount::of(settled.paid);
    m_due = SaleAmount::of(settled.due);
}

SaleAmount CheckoutSale::charged(SaleAmount totalPrice) const
{
    // Without a positive sub total and a positive discount the total passes through unchanged,
    // which also avoids dividing by zero. Example: S 200, D 20 and tp 50 give 50 - 50 x 0.1 = 45.
    if (!m_subTotal.isPositive() || !m_discount.isPositive())
        return totalPrice;
    return totalPrice - totalPrice.times(m_discount.value() / m_subTotal.value());
}
