#pragma once

#include "core_export.h"
#include "counter/checkout_memo.h"
#include "shared/sale_amount.h"

#include <QList>
#include <QString>

/// A memo read once for its checkout: every line's figures and the memo's totals as sales figures, the settled
/// payable, paid and due beside them. The steps work on these figures and write text only where it leaves.
class CORVANTA_CORE_EXPORT CheckoutSale
{
public:
    /// One memo line, for the columns that are kept as they are, and its figures.
    struct Line
    {
        MemoLine line;
        SaleAmount qty;
        SaleAmount up;
        SaleAmount sfx;
        SaleAmount tp;
        SaleAmount bby;
        SaleAmount bmp;
        SaleAmount csp;
    };

    explicit CheckoutSale(const CheckoutMemo& memo);

    const CheckoutMemo& memo() const { return m_memo; }
    /// The panel's lines and the stored lines, in their order.
    const QList<Line>& lines() const { return m_lines; }
    const QList<Line>& storedLines() const { return m_storedLines; }

    SaleAmount subTotal() const { return m_subTotal; }
    SaleAmount discount() const { return m_discount; }
    SaleAmount previousDue() const { return m_previousDue; }
    SaleAmount totalBuy() const { return m_totalBuy; }
    SaleAmount totalMrp() const { return m_totalMrp; }
    SaleAmount payable() const { return m_payable; }
    SaleAmount paid() const { return m_paid; }
    SaleAmount due() const { return m_due; }

    /// A line's total price less its share of the discount (tp x D / S).
    SaleAmount charged(SaleAmount totalPrice) const;

private:
    const CheckoutMemo& m_memo;
    QList<Line> m_lines;
    QList<Line> m_storedLines;
    SaleAmount m_subTotal;
    SaleAmount m_discount;
    SaleAmount m_previousDue;
    SaleAmount m_totalBuy;
    SaleAmount m_totalMrp;
    SaleAmount m_payable;
    SaleAmount m_paid;
    SaleAmount m_due;
};
