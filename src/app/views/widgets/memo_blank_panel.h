#pragma once

#include "counter/checkout_memo.h"
#include "counter/memo_save_snapshot.h"
#include "counter/open_memo.h"
#include "printing/receipt_content.h"
#include "services/payment_split_service.h"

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

class MobileTooltipBubble;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace backend {
class RealtimeChannel;
}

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
    /// What the cashier reads when a save ended without the backend's answer.
    static QString notSavedText(const QString& reason);

    explicit MemoBlankPanel(std::function<void()> focusSearch = {}, QWidget* parent = nullptr);
    ~MemoBlankPanel() override;

    // --- what printing and saving read ---
    OpenMemo& memo() const { return *m_memo; }
    QList<QVariantMap> memoLines() const { return m_memo->lineRows(); }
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
    static void clearSavedMemoSellDate();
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
    QCoro::Task<> loadShopCondition();
    QCoro::Task<> saveShopCondition(std::optional<QString> shopInfo, std::optional<QString> condition);
    QCoro::Task<> updateItem(QVariantMap line, double q, double c);
    QCoro::Task<> removeItem(QVariantMap line);
    void setDiscountFromPercent(int percent);
    void showPaymentMethodDialog();
    void saveMemoDraftFields();
    bool isDiscountOverlayShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    QWidget* buildLineSection();
    QWidget* buildPriceSection();
    QWidget* buildConditionBlock();
    QWidget* buildButtons();
    void rebuildLines();
    QWidget* buildMemoItem(const MemoLine& line, const QList<int>& widths);
    /// Shows the memo as it stands: header, inputs, amounts and method.
    void showMemo();
    void showLoweredDiscount();
    QList<int> calculateColumnWidths() const;
    static int measureTextWidth(const QString& text);
    void refreshPrice();
    void refreshHeader();
    void refreshConditionBlock();
    void onPaidEdited(const QString& text);
    void onDiscountEdited(const QString& text);
    void onDiscountFocusLost();
    void onMobileEdited(const QString& text);
    QCoro::Task<> lookupCustomer(QString mobile, quint64 sequence);
    void showMobileOverlay(const QString& text, bool found);
    void hideMobileOverlay();
    void placeMobileOverlay();
    void showDiscountOverlay();
    void hideDiscountOverlayWithDelay();
    void removeDiscountOverlay();
    void placeDiscountOverlay();
    void toggleLine(const QString& historyId);
    static QCoro::Task<> storeShopText(QPointer<MemoBlankPanel> self, QString text, bool isCondition);
    void editShopInfo();
    void editCondition();
    void subscribeMemoCounter(const QString& accountId);
    void loadLockedMemoState();
    void showMessage(const QString& title, const QString& text);
    void showSnack(const QString& text, int milliseconds);
    bool validateBeforePrintOrNew();
    void clearUiInstantly();
    void restoreOnScreen(const MemoSaveSnapshot& snapshot);
    static QCoro::Task<> saveAndNew(QPointer<MemoBlankPanel> self);
    static QCoro::Task<> runSaveProcess(QPointer<MemoBlankPanel> self, CheckoutMemo memo);
    void handleStartNew();
    void clearMemoAfterFinalSave();
    void setSaving(bool saving);
    void setPrinting(bool printing);
    void refreshButtons();
    void restyleMobile();

    std::function<void()> m_focusSearch;

    OpenMemo* m_memo = nullptr;

    // the line list
    std::optional<QString> m_selectedLine;
    QHash<QString, QString> m_qtyTexts;
    QHash<QString, QString> m_chargeTexts;

    quint64 m_lookupSequence = 0;
    QPointer<backend::RealtimeChannel> m_counterChannel;
    bool m_shopInfoShown = false;
    bool m_conditionShown = false;

    // print and save state
    bool m_saving = false;
    bool m_printing = false;
    bool m_printed = false;

    // widgets
    QLabel* m_shopFoldHint = nullptr;
    QWidget* m_shopUnfolded = nullptr;
    QLabel* m_shopInfoLabel = nullptr;
    QLabel* m_memoIdLabel = nullptr;
    QLabel* m_dateTimeLabel = nullptr;
    QWidget* m_lineHeader = nullptr;
    QScrollArea* m_lineScroll = nullptr;
    QWidget* m_lineContainer = nullptr;
    QVBoxLayout* m_lineLayout = nullptr;
    QLabel* m_noItems = nullptr;
    QLineEdit* m_customerNameCtrl = nullptr;
    QLineEdit* m_customerMobileCtrl = nullptr;
    QLineEdit* m_discountCtrl = nullptr;
    QLabel* m_percentLabel = nullptr;
    QLineEdit* m_paidCtrl = nullptr;
    QLabel* m_subTotalValue = nullptr;
    QWidget* m_discountRow = nullptr;
    QLabel* m_discountValue = nullptr;
    QWidget* m_prevDueRow = nullptr;
    QLabel* m_prevDueValue = nullptr;
    QLabel* m_payableValue = nullptr;
    QLabel* m_dueValue = nullptr;
    QLabel* m_profitLabel = nullptr;
    QPushButton* m_methodRow = nullptr;
    QLabel* m_conditionFoldHint = nullptr;
    QWidget* m_conditionUnfolded = nullptr;
    QLabel* m_conditionLabel = nullptr;
    QPushButton* m_saveNew = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_printSettings = nullptr;
    QLabel* m_snack = nullptr;
    QTimer* m_snackTimer = nullptr;
    QPointer<MobileTooltipBubble> m_bubble;
    QTimer* m_bubbleTimer = nullptr;
    QFrame* m_discountOverlay = nullptr;
    QTimer* m_overlayTimer = nullptr;
};
