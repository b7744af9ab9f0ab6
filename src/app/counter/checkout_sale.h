#pragma once

#include "core_export.h"
#include "counter/checkout_memo.h"
#include "shared/sale_amount.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

/// A memo read once for its checkout: every line's figures and the memo's totals as sales figures, the settled
/// payable, paid and due beside them. The steps work on these figures and write text only where it leaves.
class CORVANTA_CORE_EXPORT CheckoutSale
{
public:
    /// One memo line: its stored row, for the columns that are kept as they are, and its figures.
    struct Line
    {
        QVariantMap row;
        SaleAmount qty;
        SaleAmount up;
        SaleAmount sfx;
        SaleAmount tp;
        SaleAmount bby;
        SaleAmount bmp;
        SaleAmount csp;

        /// A column's text, empty when it is missing or null.
        QString text(const char* key) const;
        /// A column as stored (null stays null).
        QVariant stored(const char* key) const { return row.value(QString::fromLatin1(key)); }
    };

    explicit CheckoutSale(const CheckoutMemo& memo);

    const CheckoutMemo& memo() const { return m_memo; }
    /// The panel's lines and the stored rows, in their order.
    const QList<Line>& lines() const { return m_lines; }
    const QList<Line>& storedRows() const { return m_storedRows; }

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
    QList<Line> m_storedRows;
    SaleAmount m_subTotal;
    SaleAmount m_discount;
    SaleAmount m_previousDue;
    SaleAmount m_totalBuy;
    SaleAmount m_totalMrp;
    SaleAmount m_payable;
    SaleAmount m_paid;
    SaleAmount m_due;
};
