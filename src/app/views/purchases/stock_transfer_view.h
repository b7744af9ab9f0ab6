#pragma once

#include "views/purchases/stock_update_view.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>

namespace backend {
class TableStream;
}
class QLabel;
class QLineEdit;
class QPushButton;
class SerialQueue;

/// Transfer Stock: stock moved out of the account's items (to another branch, a warehouse, the shop's own use or a
/// repack). The purchase page with the transfer list: items of any supplier, the item's own MRP, each line holding
/// its whole MRP and buy value, kept in step with the backend's live item rows while the page is open. Under the
/// list: the two totals, "Transfer For", the payment split (or "Transfer with no amount") and "Save Transfer".
///
/// Every change of the stored lines runs in one queue, one at a time: an added or deleted line, a rewrite with the
/// latest live values and the save. So a rewrite never interleaves with another or with the user's changes, and
/// the lines a save sends are the lines stored and shown when it starts.
class StockTransferView : public StockUpdateView
{
    Q_OBJECT
public:
    explicit StockTransferView(QWidget* parent = nullptr);
    /// The same page over a given backend and preference store (tests); the view takes neither.
    StockTransferView(PurchaseBackend* backend, Preferences* preferences, QWidget* parent = nullptr);
    ~StockTransferView() override;

    static Variant variant();
    static QString helpText();

    struct LiveValues
    {
        QString htl;
        QString dpr;
        QString sfx;
    };

    QString totalBuyText() const { return m_totalBuyText; }
    QString totalMrpText() const { return m_totalMrpText; }
    bool transferWithNoAmount() const { return m_noAmount; }
    bool hasTransferForError() const { return m_transferForError; }
    bool isSaveBusy() const { return m_saveBusy; }
    /// A save took the stock off (or sent it without an answer) and did not finish: Save finishes it with the values
    /// it captured, and the list keeps its lines until then.
    bool isTransferPending() const { return m_transferPending; }
    const QHash<QString, LiveValues>& liveValues() const { return m_live; }
    /// The live stream is running (there are lines and an account).
    bool isStreaming() const { return m_stream != nullptr; }
    /// No change of the stored lines is running or waiting.
    bool isQueueIdle() const;

    QCoro::Task<> handlePerform(QString qty, QString mrp, QString totalBuy, bool totalBuyMode) override;
    /// Re-reads the lines, restarts the live stream and recomputes both totals.
    void loadSqliteItems() override;
    void deleteLine(qint64 id) override;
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
    QWidget* buildTransferBottomFields();
    void startSqlLiveStream();
    void stopLiveStream();
    void updateSqliteLiveValues();
    /// Reads the lines, shows them and recomputes both totals; `restartStream` rebuilds the live subscription.
    void reloadLines(bool restartStream);
    void updateNetPmrpCtrl();
    void updateNetPayCtrl();
    void updatePaymentBox();
    void setTransferForError(bool error);
    void setSaveBusy(bool busy);
    void restorePendingTransfer();
    /// Shows the split and "Transfer with no amount" that the unfinished transfer captured.
    void holdPendingPayment();

    SerialQueue* m_queue = nullptr;
    QPointer<backend::TableStream> m_stream;
    QStringList m_liveIds;
    QHash<QString, LiveValues> m_live;
    bool m_liveQueued = false;
    bool m_disposed = false;

    QString m_totalBuyText;
    QString m_totalMrpText;
    bool m_noAmount = false;
    bool m_transferForError = false;
    bool m_saveBusy = false;
    bool m_transferPending = false;
    PaymentSplit m_pendingSplit;
    bool m_pendingNoAmount = false;

    QLabel* m_totalBuyLabel = nullptr;
    QLabel* m_totalMrpLabel = nullptr;
    QLineEdit* m_transferFor = nullptr;
    QLabel* m_transferForErrorLabel = nullptr;
    QPushButton* m_payBox = nullptr;
    QLabel* m_payLabel = nullptr;
    QLabel* m_payTotal = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_pendingNote = nullptr;
};
