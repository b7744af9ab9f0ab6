#pragma once

#include "purchases/purchase_save.h"
#include "shared/amounts.h"
#include "shared/payment_split_service.h"
#include "views/purchases/purchase_money_part.h"
#include "views/purchases/stock_list_part.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class LineListStore;
class Preferences;
class PurchaseBackend;
class QStackedWidget;
class QTimer;
class StockUpdateDialogPanel;
class SupplierHeaderPart;

/// Add Purchase: the account's items searched on the left, the open purchase list on the right with the line
/// panel over it, Total MRP and Company under the search and the money block under the list. The list lives in the
/// line-list store and survives a restart, and holds one supplier's items until it is saved or emptied.
///
/// A save applies the stock first; one that did not finish keeps the list and the money fields as they were saved
/// until Save finishes the rest with the values it captured.
class StockUpdateView : public QWidget
{
    Q_OBJECT
public:
    using Field = PurchaseMoneyPart::Field;

    /// Over `backend`, `preferences` and `clock` (the day a save is dated), none of which the page takes; all must
    /// outlive it.
    StockUpdateView(PurchaseBackend* backend, Preferences* preferences, const Clock& clock, QWidget* parent = nullptr);
    /// Over a backend the page owns.
    StockUpdateView(std::unique_ptr<PurchaseBackend> backend, Preferences* preferences, const Clock& clock,
                    QWidget* parent = nullptr);
    ~StockUpdateView() override;

    static QString purchaseHelpText();
    /// The amount cleaner of every payment screen: 3 decimals, a magnitude below 0.0005 is 0.
    static double cleanPaymentAmount(double value);

    bool isLoaded() const { return m_loaded; }
    bool isSearchBusy() const { return m_list->isSearchBusy(); }
    const QList<StockItem>& results() const { return m_list->results(); }
    QString searchMessage() const { return m_list->searchMessage(); }
    const QList<StockListLine>& lineRows() const { return m_lines; }
    std::optional<QVariantMap> selectedItem() const { return m_list->selectedItem(); }
    bool isPanelShown() const { return m_list->isPanelShown(); }
    StockUpdateDialogPanel* panel() const { return m_list->panel(); }
    QString netPay() const { return Amounts::purchaseFigure(m_netPay); }
    bool hasFieldError(Field field) const { return m_money->hasFieldError(field); }
    double maxPaidAmount() const { return m_money->maxPaidAmount(); }
    const PaymentSplit& paymentSplit() const { return m_money->paymentSplit(); }
    QString methodLabel() const { return m_money->methodLabel(); }
    bool isSaveBusy() const { return m_saveBusy; }
    /// A save applied the stock and did not finish: the list stays as it was saved until Save finishes the rest.
    bool isListReadOnly() const { return m_pendingStock; }
    /// The invoice text of the preview shown.
    QString makeInvoicePreviewText() const;

    QCoro::Task<> searchItems(QString text) { return m_list->searchItems(std::move(text)); }
    QCoro::Task<> onCardTapped(StockItem item) { return m_list->onCardTapped(std::move(item)); }
    QCoro::Task<> selectItem(StockItem item) { return m_list->selectItem(std::move(item)); }
    /// The panel's add: the picked item's line goes into the list.
    QCoro::Task<> handlePerform(QString qty, QString mrp, QString totalBuy, bool totalBuyMode);
    void deleteLine(qint64 id);
    /// Re-reads the list, its totals and the fields that follow it.
    void loadSqliteItems();
    QCoro::Task<> showPurchasePaymentMethodDialog() { return m_money->showPaymentMethodDialog(); }
    /// "Save": the required fields, the confirmation, then the save.
    QCoro::Task<> confirmAndCallStockAction();
    QCoro::Task<> callStockActionRpc();

protected:
    /// What the purchase and the purchase return differ in: the list, its supplier preference, the texts and
    /// what the save sends.
    struct Setup
    {
        std::function<LineListStore&()> store;
        QString companyPreference;
        StockListPart::Options list;
        PurchaseMoneyPart::Options money;
        /// The page shows once the payment methods are loaded.
        bool waitForMethods = false;
        /// Adjust Amount re-percents the lines as Total Buy Price does.
        bool percentOnAdjust = false;
        PurchaseSave::Flow flow = PurchaseSave::Flow::Purchase;
        QString confirmTitle;
        QString confirmText;
        QString savedText;
        QString failedText;
    };
    /// `ownBackend`, when given, is the backend.
    StockUpdateView(std::unique_ptr<PurchaseBackend> ownBackend, PurchaseBackend* backend, Preferences* preferences,
                    const Clock& clock, Setup setup, QWidget* parent);

private:
    static Setup purchase();
    QCoro::Task<> loadUser();
    bool acceptsItem(const StockItem& item);
    void showLines();
    /// Re-percents the lines for the current Total Buy Price (coalesced after the field changes).
    void onPaidChanged();
    void setSaveBusy(bool busy);
    void updateSaveEnabled();
    void buildSuccessInvoice(const PurchaseInvoice& invoice);
    void buildInvoicePreviewCard();
    QCoro::Task<> showInvoiceSavedDialog();
    void restorePendingSave();
    void applyReadOnly();

    std::unique_ptr<PurchaseBackend> m_ownBackend;
    PurchaseBackend* m_backend = nullptr;
    Preferences* m_prefs = nullptr;
    const Clock& m_clock;
    Setup m_setup;
    QString m_ownerUid;

    QStackedWidget* m_pages = nullptr;
    StockListPart* m_list = nullptr;
    SupplierHeaderPart* m_header = nullptr;
    PurchaseMoneyPart* m_money = nullptr;
    QTimer* m_percentTimer = nullptr;

    bool m_loaded = false;
    bool m_saveBusy = false;
    bool m_pendingStock = false;
    QList<StockListLine> m_lines;
    double m_netPay = 0;
    std::optional<PurchaseInvoice> m_preview;
};
