/*
 * Builds the purchase return page by filling one StockUpdateView::Setup with the return's store,
 * supplier preference, search and card rules, money rules and texts, and handing it to the shared
 * base. Both constructors pass the same setup(); they differ only in which backend argument they
 * give the base, the other one being null.
 */
#include "views/purchases/purchase_return_view.h"

#include "db/line_list_store.h"
#include "purchases/purchase_backend.h"

// The backend goes to the base as a plain pointer, with a null owned backend, so the base uses it
// without taking it. setup() is static, so it can run before the base is built.
PurchaseReturnView::PurchaseReturnView(PurchaseBackend* backend, Preferences* preferences, const Clock& clock,
                                       QWidget* parent)
    : StockUpdateView(nullptr, backend, preferences, clock, setup(), parent)
{
    setObjectName(QStringLiteral("purchaseReturnView"));
}

// The owned backend moves into the base, and the plain-pointer argument is null.
PurchaseReturnView::PurchaseReturnView(std::unique_ptr<PurchaseBackend> backend, Preferences* preferences,
                                       const Clock& clock, QWidget* parent)
    : StockUpdateView(std::move(backend), nullptr, preferences, clock, setup(), parent)
{
    setObjectName(QStringLiteral("purchaseReturnView"));
}

StockUpdateView::Setup PurchaseReturnView::setup()
{
    Setup s;
    // The store is given as a function that returns a reference, so the list reaches the return's
    // store on each call instead of keeping one. The same function is shared with the list part
    // through s.list.store.
    s.store = []() -> LineListStore& { return PurchReturnDb::store(); };
    // Preference key under which this page remembers the current company.
    s.companyPreference = QStringLiteral("purchase_return_current_company");
    s.list.store = s.store;
    s.list.emptyListText
        = QStringLiteral("Search and add items for this purchase return.\nAdded items will appear here.");
    s.list.listName = QStringLiteral("purchase return list");
    // Stock and alert level count as whole numbers (7.5 counts as 0); only a "yyyy-MM" expiry can be past.
    s.list.cardOptions.stockReading = ItemCard::Options::StockReading::WholeNumber;
    s.list.cardOptions.expiryMode = ExpiryRule::Mode::MonthOnly;
    // The search takes the typed text literally, from the backend alone; a pick opens the panel at once.
    s.list.prefixSearch = true;
    // At most 20 rows are asked of the backend for one prefix search.
    s.list.searchLimit = 20;
    // The panel opens from the search row's values at once; a later re-read of the item refreshes
    // them instead of being waited for.
    s.list.selectAtOnce = true;
    s.list.addButtonText = QStringLiteral("Add to Purchase Return List");
    // A return sends back at the item's own MRP.
    s.list.mrpEditable = false;
    s.list.helpTooltip = QStringLiteral("Purchase Return Guide");
    s.list.helpTitle = QStringLiteral("How to Add a Purchase return");
    s.list.helpText = helpText();
    s.money.saveButtonText = QStringLiteral("Save Purchase Return");
    s.money.methodsLoadError = QStringLiteral("Purchase Return payment method load error: ");
    s.money.methodsLoadedLog = QStringLiteral("RETURN PAYMENT METHODS LOADED: ");
    // The money is received from the supplier: the split follows Paid Amount and may not exceed the maximum.
    s.money.splitFollowsPaid = true;
    s.money.methodArrow = true;
    s.waitForMethods = true;
    s.percentOnAdjust = true;
    // Picks the save flow the shared page runs; for a return, that flow takes the quantities off
    // the stock.
    s.flow = PurchaseSave::Flow::Return;
    s.confirmTitle = QStringLiteral("Confirm Purchase Return");
    s.confirmText = QStringLiteral("Are you sure you want to save this purchase return?");
    s.savedText = QStringLiteral("✅ Purchase Return saved successfully.");
    s.failedText = QStringLiteral("Purchase Return saved failed.: ");
    return s;
}

// Static so setup() can call it without an object. The help dialog shows it as plain text, so its
// newlines and leading spaces are what lay it out.
QString PurchaseReturnView::helpText()
{
    return QStringLiteral(
        "1. Use this feature only - \n   if purchased items have already been added to stock.\n\n2. If you need to "
        "return some or all items from a\n   purchase invoice to the supplier, use this feature.\n\n3. Search and "
        "select an item from the left.\n\n4. Enter the purchase return quantity.\n\n5. If you know the exact buy "
        "price, check the box and enter the buy price.\n\n6. If you do not know the exact buy price, enter only the "
        "quantity.    The buy price will be calculated automatically.\n\n7. Add all purchased return items from the "
        "same supplier or invoice.\n\n8. Complete one supplier's (or one invoice's) purchase at a time.\n\n9 Fill in "
        "all required fields.\n\n10. Click \"Save Purchase return\".\n\n11. Confirm to complete the purchase "
        "return.\n\nField Guide:\n• Total Buy Price:\n   Enter the original total purchase amount shown on the "
        "supplier's invoice.\n• Paid Amount:\n   Enter the amount you paid to the supplier for this invoice.\n• "
        "Due:\n   Shows the remaining amount (Total Buy Price - Paid Amount).\n• Adjust Amount:\n   Enter any manual "
        "adjustment amount if needed. This is for record purposes only and does not affect the buy price "
        "calculation.\n\nNotes:\n• Returned quantities will be deducted from stock.");
}
