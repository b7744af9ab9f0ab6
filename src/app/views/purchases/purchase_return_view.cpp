#include "views/purchases/purchase_return_view.h"

#include "db/line_list_store.h"
#include "platform/preferences.h"

PurchaseReturnView::PurchaseReturnView(QWidget* parent)
    : PurchaseReturnView(nullptr, &Preferences::instance(), parent)
{
}

PurchaseReturnView::PurchaseReturnView(PurchaseBackend* backend, Preferences* preferences, QWidget* parent)
    : StockUpdateView(backend, preferences, variant(), parent)
{
    setObjectName(QStringLiteral("purchaseReturnView"));
}

StockUpdateView::Variant PurchaseReturnView::variant()
{
    Variant v;
    v.store = []() -> LineListStore& { return PurchReturnDb::store(); };
    v.companyPreference = QStringLiteral("purchase_return_current_company");
    v.emptyListText = QStringLiteral("Search and add items for this purchase return.\nAdded items will appear here.");
    v.addButtonText = QStringLiteral("Add to Purchase Return List");
    v.listName = QStringLiteral("purchase return list");
    // A return sends back at the item's own MRP.
    v.mrpEditable = false;
    // Stock and alert level count as whole numbers (7.5 counts as 0); only a "yyyy-MM" expiry can be past.
    v.cardOptions.stockReading = ItemCard::Options::StockReading::WholeNumber;
    v.cardOptions.expiryMode = ExpiryRule::Mode::MonthOnly;
    v.saveButtonText = QStringLiteral("Save Purchase Return");
    v.confirmTitle = QStringLiteral("Confirm Purchase Return");
    v.confirmText = QStringLiteral("Are you sure you want to save this purchase return?");
    v.savedText = QStringLiteral("✅ Purchase Return saved successfully.");
    v.failedText = QStringLiteral("Purchase Return saved failed.: ");
    v.helpTooltip = QStringLiteral("Purchase Return Guide");
    v.helpTitle = QStringLiteral("How to Add a Purchase return");
    v.helpText = helpText();
    v.methodsLoadedLog = QStringLiteral("RETURN PAYMENT METHODS LOADED: ");
    v.methodsLoadError = QStringLiteral("Purchase Return payment method load error: ");
    v.flow = PurchaseSave::Flow::Return;
    v.prefixSearch = true;
    v.searchLimit = 20;
    v.selectAtOnce = true;
    v.splitFollowsPaid = true;
    v.percentOnAdjust = true;
    v.methodArrow = true;
    return v;
}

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
