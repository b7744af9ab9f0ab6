#pragma once

#include "purchases/purchase_save.h"
#include "shared/payment_split_service.h"
#include "utils/latest_request.h"
#include "views/widgets/item_card.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class LineListStore;
class Preferences;
class PurchaseBackend;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class StockUpdateDialogPanel;

/// Add Purchase: the account's items searched on the left, the open purchase list on the right with the line
/// panel over it and the money block below. The list lives in the line-list store and survives a restart, and
/// holds one supplier's items until it is saved or emptied.
///
/// The page is written once for the three list pages; a Variant names what differs (store, supplier preference,
/// texts, the panel's options), so the purchase return and the stock transfer are variants of it.
class StockUpdateView : public QWidget
{
    Q_OBJECT
public:
    struct Variant
    {
        std::function<LineListStore&()> store;
        /// The preference that keeps the open list's supplier; empty for a list not locked to one supplier.
        QString companyPreference;
        QString emptyListText;
        QString addButtonText;
        QString noteText;
        QString listName; // "purchase list", in "This item is already in the ..."
        bool mrpEditable = true;
        bool hideTotalBuyOption = false;
        ItemCard::Options cardOptions = ItemCard::Options::stockList();

        // Texts of the save, the help and the log lines.
        QString saveButtonText = QStringLiteral("Save Purchase");
        QString confirmTitle = QStringLiteral("Confirm Purchase");
        QString confirmText = QStringLiteral("Are you sure you want to save this purchase?");
        QString savedText = QStringLiteral("✅ Purchase saved successfully.");
        QString failedText = QStringLiteral("Purchase saved failed.: ");
        QString helpTooltip = QStringLiteral("Purchase Guide");
        QString helpTitle = QStringLiteral("How to Add a Purchase");
        QString helpText; // empty: the purchase's
        QString methodsLoadedLog; // logged with the list after a load; empty logs nothing
        QString methodsLoadError = QStringLiteral("Purchase payment method load error: ");

        PurchaseSave::Flow flow = PurchaseSave::Flow::Purchase;
        /// The search sends the text trimmed and lower-cased (taken literally), to the backend only, `searchLimit`
        /// rows; otherwise the cleaned query, merged with the local item cache.
        bool prefixSearch = false;
        int searchLimit = 20;
        /// A picked item opens the panel at once with the search row's values, then re-reads them silently.
        bool selectAtOnce = false;
        /// The page shows once the payment methods are loaded; the split follows every change of Paid Amount
        /// ("cash" alone when they differ) and a split above the maximum refuses the save with a message.
        bool splitFollowsPaid = false;
        /// Adjust Amount re-percents the lines as Total Buy Price does.
        bool percentOnAdjust = false;
        /// The purchase's money block (Total MRP and Company on the left, the money fields, the purchase save and
        /// its unfinished save). Off for a page that brings its own bottom fields and save under the list.
        bool purchaseMoney = true;
        /// The method button ends with a drop-down arrow.
        bool methodArrow = false;

        static Variant purchase();
    };

    explicit StockUpdateView(QWidget* parent = nullptr);
    /// The same page over a given backend and preference store (tests); the view takes neither.
    StockUpdateView(PurchaseBackend* backend, Preferences* preferences, Variant variant = Variant::purchase(),
                    QWidget* parent = nullptr);
    ~StockUpdateView() override;

    static QString purchaseHelpText();

    bool isLoaded() const { return m_loaded; }
    bool isSearchBusy() const { return m_searchBusy; }
    const QList<QVariantMap>& results() const { return m_results; }
    QString searchMessage() const;
    const QList<QVariantMap>& lineRows() const { return m_rows; }
    std::optional<QVariantMap> selectedItem() const { return m_selectedItem; }
    bool isPanelShown() const { return m_showRightOverlay; }
    StockUpdateDialogPanel* panel() const { return m_panel; }
    QString netPay() const { return m_netPay; }

    // The page's operations, public for tests and for the payment part of the page.
    QCoro::Task<> searchItems(QString text);
    QCoro::Task<> onCardTapped(QVariantMap record);
    QCoro::Task<> selectItem(QVariantMap record);
    bool canAddCompany(const QString& company);
    virtual QCoro::Task<> handlePerform(QString qty, QString mrp, QString totalBuy, bool totalBuyMode);
    virtual void loadSqliteItems();
    virtual void deleteLine(qint64 id);
    /// Re-percents the lines for the current Total Buy Price now (normally coalesced after the field changes).
    void onPaidChanged();
    double totalMrp() const;
    double totalTbuy() const;
    std::optional<bool> fixedHasTotalBuyMode() const;
    void showPurchaseHelp();

    // The money side: Paid Amount, Due and Adjust Amount kept consistent with Total Buy Price, the payment split
    // and the save.
    enum class Field { Company, Adjust, TotalBuy, Paid, InvoiceId };
    /// Total Buy Price minus Adjust Amount, 0 when that is negative.
    double maxPaidAmount() const;
    /// Lowers Adjust Amount to Total Buy Price and Paid Amount to the maximum paid amount (refilled to it with
    /// `refillPaid`), and shows what remains as Due.
    void updateDueAmount(bool refillPaid = false);
    /// The amount cleaner of every payment screen: 3 decimals, a magnitude below 0.0005 is 0.
    static double cleanPaymentAmount(double value);
    QCoro::Task<> loadPaymentMethods();
    /// The split's amounts above 0, added and cleaned.
    double paymentMethodTotal() const;
    /// Puts Paid Amount (held to 0..maximum) on "cash" alone, the other listed methods at 0, when the split's total
    /// differs from it; never writes Paid Amount.
    void syncPaymentMethodsFromPaidAmount();
    void updateSelectedPaymentMethodLabel();
    /// Opens "Payment Method" (it is not awaited to close).
    QCoro::Task<> showPurchasePaymentMethodDialog();
    bool validateStockActionInputs();
    bool hasFieldError(Field field) const { return m_fieldErrors.value(int(field), false); }
    /// "Save Purchase": the required fields, "Confirm Purchase", then the save.
    QCoro::Task<> confirmAndCallStockAction();
    QCoro::Task<> callStockActionRpc();
    const PaymentSplit& paymentSplit() const { return m_split; }
    const QList<QVariantMap>& paymentMethods() const { return m_methods; }
    QString methodLabel() const { return m_methodLabel; }
    bool isSaveBusy() const { return m_saveBusy; }
    /// A save applied the stock and did not finish: the list stays as it was saved until Save finishes the rest.
    bool isListReadOnly() const { return m_pendingStock; }
    std::optional<PurchaseInvoice> invoicePreview() const { return m_preview; }
    /// The invoice text of the preview shown.
    QString makeInvoicePreviewText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // What a variant with its own bottom fields builds on.
    /// Puts `block` under the line list, in place of the purchase's money block.
    void setBottomBlock(QWidget* block);
    void showLines();
    /// Hides the panel and empties the search box and its results.
    void clearSearchAfterAdd();
    void updatePanel();

    PurchaseBackend* m_backend = nullptr;
    Variant m_variant;
    QString m_ownerUid;
    std::optional<QVariantMap> m_selectedItem;
    bool m_showRightOverlay = false;
    QString m_selectedHtl;
    QString m_selectedDpr;
    QString m_selectedSfx;
    QList<QVariantMap> m_rows;
    PaymentSplit m_split;
    QList<QVariantMap> m_methods;
    QString m_methodLabel = QStringLiteral("Cash");

private:
    void buildLayout();
    QWidget* buildSearchBar();
    QWidget* buildRightPanel();
    QWidget* buildRightBottomOnly();
    QLineEdit* buildBottomField(const QString& name, const QString& hint, bool numeric);
    void clearSearch();
    void showResults();
    void updateNetPayCtrl();
    void loadSavedCompanyOnOpen();
    void updatePaidAmountForTbuyMode();
    void updateBottomVisibility();
    void setSearchBusy(bool busy);
    void setSaveBusy(bool busy);
    void buildInvoicePreviewCard();
    void buildSuccessInvoice(const PurchaseInvoice& invoice);
    QCoro::Task<> showInvoiceSavedDialog();
    PurchaseMoneyTexts moneyTexts() const;
    void setFieldError(Field field, bool error);
    void restorePendingSave();
    void applyReadOnly();
    void updateMethodButton();
    void onMoneyEdited(Field field);
    QCoro::Task<> loadUser();
    QCoro::Task<> selectItemAtOnce(QVariantMap record);

    std::unique_ptr<PurchaseBackend> m_ownBackend;
    Preferences* m_prefs = nullptr;

    bool m_loaded = false;
    bool m_searchBusy = false;
    bool m_saveBusy = false;
    LatestRequest m_searchRequest;
    QList<QVariantMap> m_results;
    QStringList m_shownLines;
    QString m_netPay = QStringLiteral("0.000");

    QStackedWidget* m_pages = nullptr;
    class QBoxLayout* m_halves = nullptr;
    class QFrame* m_rule = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_resultsArea = nullptr;
    QVBoxLayout* m_resultsList = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_leftBottom = nullptr;
    QLineEdit* m_totalMrp = nullptr;
    QLineEdit* m_company = nullptr;
    QWidget* m_rightBox = nullptr;
    QStackedWidget* m_linesArea = nullptr;
    QVBoxLayout* m_linesList = nullptr;
    QWidget* m_overlay = nullptr;
    StockUpdateDialogPanel* m_panel = nullptr;
    QWidget* m_moneyBlock = nullptr;
    QLineEdit* m_totalBuy = nullptr;
    QLineEdit* m_paid = nullptr;
    QLineEdit* m_due = nullptr;
    QLineEdit* m_adjust = nullptr;
    QLineEdit* m_invoiceId = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_method = nullptr;
    QTimer* m_percentTimer = nullptr;

    bool m_syncGuard = false;
    QHash<int, bool> m_fieldErrors;
    bool m_pendingStock = false;
    std::optional<PurchaseInvoice> m_preview;
    QWidget* m_previewCard = nullptr;
    QLabel* m_pendingNote = nullptr;
};
