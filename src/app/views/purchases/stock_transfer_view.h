#pragma once

#include "shared/payment_split_service.h"
#include "views/purchases/stock_list_part.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace backend {
class TableStream;
}
class Clock;
class Preferences;
class PurchaseBackend;
class QStackedWidget;
class SerialQueue;
class StockUpdateDialogPanel;
class TransferTotalsPart;

/// Transfer Stock: stock moved out of the account's items (to another branch, a warehouse, the shop's own use or a
/// repack). The item search and the transfer list of the purchase page: items of any supplier, the item's own MRP,
/// each line holding its whole MRP and buy value, kept in step with the backend's live item rows while the page is
/// open. Under the list: the two totals, "Transfer For", the payment split (or "Transfer with no amount") and
/// "Save Transfer".
///
/// Every change of the stored lines runs in one queue, one at a time: an added or deleted line, a rewrite with the
/// latest live values and the save. So a rewrite never interleaves with another or with the user's changes, and
/// the lines a save sends are the lines stored and shown when it starts.
class StockTransferView : public QWidget
{
    Q_OBJECT
public:
    /// Over `backend` and `clock` (the day a transfer is dated), which the page does not take; both must outlive
    /// the page.
    StockTransferView(PurchaseBackend* backend, const Clock& clock, QWidget* parent = nullptr);
    /// Over a backend the page owns.
    StockTransferView(std::unique_ptr<PurchaseBackend> backend, const Clock& clock, QWidget* parent = nullptr);
    ~StockTransferView() override;

    static QString helpText();

    /// An item's current stock (as the row carries it), MRP and unit buy price (0 when not a number).
    struct LiveValues
    {
        QString htl;
        double mrp = 0;
        double unitBuy = 0;
    };

    bool isLoaded() const { return true; }
    bool isSearchBusy() const { return m_list->isSearchBusy(); }
    const QList<StockItem>& results() const { return m_list->results(); }
    QString searchMessage() const { return m_list->searchMessage(); }
    const QList<StockListLine>& lineRows() const { return m_lines; }
    std::optional<QVariantMap> selectedItem() const { return m_list->selectedItem(); }
    bool isPanelShown() const { return m_list->isPanelShown(); }
    StockUpdateDialogPanel* panel() const { return m_list->panel(); }
    const PaymentSplit& paymentSplit() const { return m_split; }
    QString methodLabel() const { return m_methodLabel; }

    QString totalBuyText() const { return m_totalBuyText; }
    QString totalMrpText() const { return m_totalMrpText; }
    bool transferWithNoAmount() const { return m_noAmount; }
    bool hasTransferForError() const;
    bool isSaveBusy() const { return m_saveBusy; }
    /// A save took the stock off (or sent it without an answer) and did not finish: Save finishes it with the values
    /// it captured, and the list keeps its lines until then.
    bool isTransferPending() const { return m_transferPending; }
    const QHash<QString, LiveValues>& liveValues() const { return m_live; }
    /// The live stream is running (there are lines and an account).
    bool isStreaming() const { return m_stream != nullptr; }
    /// No change of the stored lines is running or waiting.
    bool isQueueIdle() const;

    QCoro::Task<> searchItems(QString text) { return m_list->searchItems(std::move(text)); }
    QCoro::Task<> onCardTapped(StockItem item) { return m_list->onCardTapped(std::move(item)); }
    QCoro::Task<> selectItem(StockItem item) { return m_list->selectItem(std::move(item)); }
    /// The panel's add: a line of `qty` of the picked item at its own MRP and buy price.
    QCoro::Task<> handlePerform(QString qty, QString mrp, QString totalBuy, bool totalBuyMode);
    /// Re-reads the lines, restarts the live stream and recomputes both totals.
    void loadSqliteItems();
    void deleteLine(qint64 id);
    /// "Save Transfer": the checks, "Complete Transfer", then the save.
    QCoro::Task<> saveTransfer();
    QCoro::Task<> callTransferRpc();
    /// Opens the transfer's "Payment Method" (it is not awaited to close).
    QCoro::Task<> showTransferPaymentMethodDialog();
    void resetTransferPaymentMethodsToDefault();
    /// A delivery of the live stream: the account's current item rows.
    void onLiveRows(const QJsonArray& rows);
    /// Ends the live stream; the page changes nothing more.
    void dispose();

signals:
    /// The lines and totals were rewritten with live values.
    void liveValuesApplied();

private:
    void startSqlLiveStream();
    void stopLiveStream();
    void updateSqliteLiveValues();
    /// Reads the lines, shows them and recomputes both totals; `restartStream` rebuilds the live subscription.
    void reloadLines(bool restartStream);
    void updateTotals();
    void updatePaymentBox();
    void setSaveBusy(bool busy);
    void restorePendingTransfer();
    /// Shows the split and "Transfer with no amount" that the unfinished transfer captured.
    void holdPendingPayment();
    QCoro::Task<> loadPaymentMethods();
    void build();

    std::unique_ptr<PurchaseBackend> m_ownBackend;
    PurchaseBackend* m_backend = nullptr;
    const Clock& m_clock;
    QString m_ownerUid;
    StockListPart* m_list = nullptr;
    TransferTotalsPart* m_totals = nullptr;
    SerialQueue* m_queue = nullptr;
    QPointer<backend::TableStream> m_stream;
    QStringList m_liveIds;
    QHash<QString, LiveValues> m_live;
    bool m_liveQueued = false;
    bool m_disposed = false;

    QList<StockListLine> m_lines;
    PaymentSplit m_split;
    QList<QVariantMap> m_methods;
    QString m_methodLabel = QStringLiteral("Cash");
    QString m_totalBuyText;
    QString m_totalMrpText;
    bool m_noAmount = false;
    bool m_saveBusy = false;
    bool m_transferPending = false;
    PaymentSplit m_pendingSplit;
    bool m_pendingNoAmount = false;
};
