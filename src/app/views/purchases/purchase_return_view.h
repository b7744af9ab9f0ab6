#pragma once

#include "views/purchases/stock_update_view.h"

/// Purchase Return: goods sent back to the supplier they were bought from. The purchase page over the return's
/// list and supplier preference, with the return's texts: the search takes the typed text literally and opens the
/// panel at once, a line keeps the item's MRP, and the money received follows Paid Amount over the payment methods.
/// Its save takes the quantities off the stock and books the money received.
class PurchaseReturnView : public StockUpdateView
{
    Q_OBJECT
public:
    /// Over `backend`, `preferences` and `clock`, none of which the page takes; all must outlive it.
    PurchaseReturnView(PurchaseBackend* backend, Preferences* preferences, const Clock& clock,
                       QWidget* parent = nullptr);
    /// Over a backend the page owns.
    PurchaseReturnView(std::unique_ptr<PurchaseBackend> backend, Preferences* preferences, const Clock& clock,
                       QWidget* parent = nullptr);

    static QString helpText();

private:
    static Setup setup();
};
