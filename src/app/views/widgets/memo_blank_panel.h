#pragma once

#include "counter/checkout_memo.h"
#include "counter/counter_services.h"
#include "counter/memo_save_snapshot.h"
#include "counter/open_memo.h"
#include "printing/receipt_content.h"
#include "shared/payment_split_service.h"

#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcorotask.h>

class MemoLineList;
class MemoPriceSection;
class MemoShopText;
class QLabel;
class QPushButton;
class QTimer;

namespace backend {
class RealtimeChannel;
class SupabaseClient;
} // namespace backend

/// The open sale on the counter: its lines with their editor, the totals and price section with the discount
/// and the paid amount, the customer and previous due, the payment split, the memo number and the shop texts.
/// Print, Save & New and Print Settings end the memo: printed through the printing service, saved through the
/// checkout pipeline.
class MemoBlankPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    /// Shown while Save & New runs.
    static inline const QString kSavingText = QStringLiteral("Saving...");
    /// What the cashier reads when a save ended without the backend's answer and nothing of it reached the backend.
    static QString notSavedText(const QString& reason);
    /// ... and when some of it may have been stored: a step was answered, or went out and got no answer.
    static QString partSavedText(const QString& reason);

    /// services.client: the backend whose memo counter the panel follows and the memo is saved to (none: the
    /// panel follows nothing and saves nothing); the memo's kept fields, its date and its change signal come from
    /// the services' preferences, clock and memo notifier.
    explicit MemoBlankPanel(CounterServices services, std::function<void()> focusSearch = {},
                            QWidget* parent = nullptr);
    ~MemoBlankPanel() override;

    // --- what printing and saving read ---
    OpenMemo& memo() const { return *m_memo; }
    const QList<MemoLine>& memoLines() const { return m_memo->lines(); }
    double subTotal() const { return m_memo->subTotal(); }
    double totalBuy() const { return m_memo->totalBuy(); }
    double totalMrp() const { return m_memo->totalMrp(); }
    double totalCharged() const { return m_memo->totalCharged(); }
    double discountAmount() const { return m_memo->discountAmount(); }
    double previousDue() const { return m_memo->previousDue(); }
    double paidAmount() const { return m_memo->paidAmount(); }
    double payable() const { return m_memo->payable(); }
    QString paidText() const { return m_memo->paidText(); }
    QString customerName() const { return m_memo->customerName(); }
    QString customerMobile() const { return m_memo->customerMobile(); }
    QString customerStatus() const { return m_memo->customerStatus(); }
    QString shopInfo() const { return m_memo->shopInfo(); }
    QString condition() const { return m_memo->condition(); }
    QString memoNumberText() const { return m_memo->memoNumberText(); }
    QString userName() const { return m_memo->userName(); }
    PaymentSplit paymentSplit() const { return m_memo->paymentSplit(); }
    QString methodLabel() const { return m_memo->methodLabel(); }
    QList<QVariantMap> paymentMethods() const { return m_memo->paymentMethods(); }
    QString discountPercentText() const { return m_memo->percentText(); }
    QDateTime memoDateTime() const { return m_memo->memoDateTime(); }
    void setMemoDateTime(const QDateTime& when);
    bool isReserved() const { return m_memo->isReserved(); }
    std::optional<qint64> memoCounter() const { return m_memo->counter(); }
    /// {"qty", "up", "tp"} on-screen widths of the line table's number columns (the receipt's columns).
    QMap<QString, double> getRawColumnPixelWidth() const;

    // --- print and save ---
    /// "Print": checks the memo, reserves its number and prints it on the saved printer, or opens the printer
    /// selection and the preview when none is saved.
    QCoro::Task<> handlePrint();
    /// "Print Settings": the preview of the memo as it stands (asking for a printer first when none is saved).
    QCoro::Task<> handlePrintSettings();
    /// "Save & New": saves the memo to the backend and the local memo history and starts the next memo; a
    /// failure puts the memo back. A memo-only memo is only cleared. Goes on when the panel is closed meanwhile.
    QCoro::Task<> handleSaveAndNew();
    /// Clears a memo-only memo without sending anything to the backend.
    void clearMemoOnly();
    void clearSavedMemoSellDate();
    bool isSaving() const { return m_saving; }
    bool isPrinting() const { return m_printing; }
    /// A Print of the open memo has completed.
    bool isPrinted() const { return m_printed; }
    /// True when the memo holds a reserved number afterwards (reserves one when it has none).
    QCoro::Task<bool> ensureMemoIdLocked();
    MemoSaveSnapshot createMemoSnapshot() const;
    /// Puts a snapshot back: the `memo_draft` rows, then, on the panel, the lines, inputs, amounts, condition,
    /// reservation and date-time.
    void restoreSnapshot(const MemoSaveSnapshot& snapshot);
    void clearMemoDraftFields();
    void runFocusSearch();

    // --- operations the screen and tests drive ---
    QCoro::Task<> loadMemo();
    QCoro::Task<> loadMemoId();
    QCoro::Task<> loadPaymentMethods();
    QCoro::Task<> loadMemoDraftFields();
    /// Reads the customer's due afresh for the memo's mobile number and takes it as the previous due; a Paid the
    /// cashier typed stays. When the backend cannot be asked, the previous due becomes 0 (at start-up), or stays as
    /// it is (`keepOnFailure`). Answers what the answer changed, nothing when no answer came.
    QCoro::Task<std::optional<OpenMemo::DueReadAgain>> refreshPreviousDue(bool keepOnFailure = false);
    QCoro::Task<> loadShopCondition();
    QCoro::Task<> saveShopCondition(std::optional<QString> shopInfo, std::optional<QString> condition);
    /// Finishes the memo's line steps that got no answer and shows the memo as the server then holds it.
    QCoro::Task<> settleUnsettled();
    /// The line steps that got no answer, as the notice names them; empty when the memo is settled.
    QStringList unsettledSteps() const { return m_unsettled; }
    QCoro::Task<> updateItem(MemoLine line, double q, double c);
    QCoro::Task<> removeItem(MemoLine line);
    void setDiscountFromPercent(int percent);
    void showPaymentMethodDialog();
    void saveMemoDraftFields();
    bool isDiscountOverlayShown() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void build();
    QWidget* buildButtons();
    void rebuildLines();
    /// Shows the memo as it stands: shop texts, inputs, amounts and method.
    void showMemo();
    void showLoweredDiscount();
    static QCoro::Task<> storeShopText(QPointer<MemoBlankPanel> self, QString text, bool isCondition);
    void editShopInfo();
    void editCondition();
    void subscribeMemoCounter(const QString& accountId);
    void loadLockedMemoState();
    /// Reads the memo counter and listens to it; a counter not answered is asked again until it is.
    QCoro::Task<> loadMemoCounter(QString accountId);
    /// Learns the number of a reservation whose answer was lost, so the header shows the number the memo gets.
    QCoro::Task<> finishPendingReservation();
    /// While a reservation waits for its answer, asks again later, less often each time, until one comes.
    void askAgainForReservation();
    /// Starts `timer` (made on first use to run `ask`) for the next of `tries` asks without an answer.
    void askAgain(QTimer*& timer, int& tries, std::function<void()> ask);
    void showMessage(const QString& title, const QString& text);
    void showSnack(const QString& text, int milliseconds);
    bool validateBeforePrintOrNew();
    void clearUiInstantly();
    void restoreOnScreen(const MemoSaveSnapshot& snapshot);
    static QCoro::Task<> saveAndNew(QPointer<MemoBlankPanel> self);
    static QCoro::Task<> runSaveProcess(QPointer<MemoBlankPanel> self, CounterServices services, CheckoutMemo memo);
    void handleStartNew();
    void clearMemoAfterFinalSave();
    void setSaving(bool saving);
    void setPrinting(bool printing);
    void refreshButtons();
    /// Reads which line steps got no answer and shows or hides the notice.
    void refreshUnsettled();
    /// Why nothing may be done on the memo now (a save runs, a line step is unsettled), or nothing.
    std::optional<QString> memoBusyReason();

    std::function<void()> m_focusSearch;

    OpenMemo* m_memo = nullptr;

    CounterServices m_services;
    QPointer<backend::SupabaseClient> m_client;
    QPointer<backend::RealtimeChannel> m_counterChannel;

    // print and save state
    bool m_saving = false;
    bool m_printing = false;
    bool m_printed = false;
    bool m_settling = false;
    bool m_finishingReservation = false;
    QTimer* m_reservationRetry = nullptr;
    int m_reservationTries = 0;
    QTimer* m_counterRetry = nullptr;
    int m_counterTries = 0;
    QStringList m_unsettled;

    // widgets
    QFrame* m_unsettledNotice = nullptr;
    QLabel* m_unsettledText = nullptr;
    QPushButton* m_settle = nullptr;
    MemoShopText* m_shopInfo = nullptr;
    MemoLineList* m_lines = nullptr;
    MemoPriceSection* m_price = nullptr;
    MemoShopText* m_condition = nullptr;
    QPushButton* m_saveNew = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_printSettings = nullptr;
    QLabel* m_snack = nullptr;
    QTimer* m_snackTimer = nullptr;
};
