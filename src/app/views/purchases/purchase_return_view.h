#pragma once

#include "views/purchases/stock_update_view.h"

/// Purchase Return: goods sent back to the supplier they were bought from. The purchase page with the return's
/// list, supplier preference and texts; its save takes the quantities off the stock and books the money received.
class PurchaseReturnView : public StockUpdateView
{
    Q_OBJECT
public:
    explicit PurchaseReturnView(QWidget* parent = nullptr);
    /// The same page over a given backend and preference store (tests); the view takes neither.
    PurchaseReturnView(PurchaseBackend* backend, Preferences* preferences, QWidget* parent = nullptr);

    static Variant variant();
    static QString helpText();
};
