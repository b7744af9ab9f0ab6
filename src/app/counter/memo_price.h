#pragma once

#include "core_export.h"

#include <QString>
#include <QStringList>

/// The memo's price arithmetic: payable, paid, due, the discount percentage and the percentage list.
class CORVANTA_CORE_EXPORT MemoPrice
{
public:
    struct Settled
    {
        double payable = 0;
        double paid = 0;
        double due = 0;
    };

    /// clean(clean(sub total) - clean(discount) + clean(previous due)).
    static double payable(double subTotal, double discount, double previousDue);
    /// The shown paid amount: raised to 0, then lowered to the payable (a negative payable gives a negative paid).
    static double shownPaid(double paidAmount, double payable);
    /// clean(payable - paid), 0 when negative.
    static double due(double payable, double paid);
    /// The settled amounts of a save or a print: paid read from its text (fallback when it does not read), lowered
    /// to the payable and raised to 0.
    static Settled settle(double subTotal, double discount, double previousDue, const QString& paidText,
                          double fallbackPaid);
    /// "4.94%" while sub total and discount are above 0; empty otherwise.
    static QString percentText(double subTotal, double discount);
    /// floor(sub total x percent / 100).
    static double percentDiscount(double subTotal, int percent);
    /// The ten rows of the percentage list: "1% = 12" ...
    static QStringList percentRows(double subTotal);
    /// A discount that leaves the payable of the lines below 0 is refused.
    static bool isDiscountAllowed(double subTotal, double discount);
};
