#pragma once

#include "counter/checkout_memo.h"
#include "counter/memo_save_snapshot.h"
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
    QList<QVariantMap> memoLines() const { return m_lines; }
    double subTotal() const { return m_subTotal; }
    double totalBuy() const { return m_totalBuy; }
    double totalMrp() const { return m_totalMrp; }
    double totalCharged() const { return m_totalCharged; }
    double discountAmount() const { return m_discountAmount; }
    double previousDue() const;
    double paidAmount() const;
    double payable() const;
    QString paidText() const;
    QString customerName() const;
    QString customerMobile() const;
    QString customerStatus() const { return m_customerStatus; }
    QString shopInfo() const { return m_shopInfo; }
    QString condition() const { return m_condition; }
    QString memoNumberText() const { return m_memoNumberText; }
    QString userName() const { return m_userName; }
    PaymentSplit paymentSplit() const { return m_split; }
    QString methodLabel() const { return m_methodLabel; }
    QList<QVariantMap> paymentMethods() const { return m_methods; }
    QString discountPercentText() const { return m_percentText; }
    QDateTime memoDateTime() const { return m_memoDateTime; }
    void setMemoDateTime(const QDateTime& when);
    bool isReserved() const { return m_reserved && m_reservedNo.has_value(); }
    std::optional<qint64> memoCounter() const { return m_counter; }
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
    QWidget* buildMemoItem(const QVariantMap& line, const QList<int>& widths);
    QList<int> calculateColumnWidths() const;
    static int measureTextWidth(const QString& text);
    void refreshPrice();
    void refreshHeader();
    void refreshConditionBlock();
    void refreshMemoIdText();
    void updateSelectedPaymentMethodLabel();
    void updateDiscountPercentText();
    void onPaidEdited(const QString& text);
    void onDiscountEdited(const QString& text);
    void onDiscountFocusLost();
    void capDiscountToSubTotal();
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
    void saveLockedMemoState();
    void showMessage(const QString& title, const QString& text);
    void showSnack(const QString& text, int milliseconds);
    bool validateBeforePrintOrNew();
    ReceiptContent receiptContent() const;
    CheckoutMemo checkoutMemo(const MemoSaveSnapshot& snapshot) const;
    void clearUiInstantly();
    void clearCustomerAndPayment();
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

    // lines and totals
    QList<QVariantMap> m_lines;
    double m_subTotal = 0;
    double m_totalBuy = 0;
    double m_totalMrp = 0;
    double m_totalCharged = 0;
    std::optional<QString> m_selectedLine;
    QHash<QString, QString> m_qtyTexts;
    QHash<QString, QString> m_chargeTexts;
    quint64 m_loadSequence = 0;

    // price section
    double m_discountAmount = 0;
    std::optional<double> m_lastPayable;
    QString m_percentText;
    QString m_lastDiscountText = QStringLiteral("0");

    // customer
    QString m_customerStatus;
    QString m_userName;
    quint64 m_lookupSequence = 0;

    // payment split
    QList<QVariantMap> m_methods;
    PaymentSplit m_split;
    QString m_methodLabel = QStringLiteral("Cash");

    // memo number
    std::optional<qint64> m_counter;
    bool m_reserved = false;
    std::optional<qint64> m_reservedNo;
    QString m_memoNumberText;
    QPointer<backend::RealtimeChannel> m_counterChannel;

    // shop texts
    QString m_shopInfo = QStringLiteral("Shop Info,\nTap to edit.");
    QString m_condition = QStringLiteral("Condition (Tap to edit.)");
    bool m_shopInfoShown = false;
    bool m_conditionShown = false;

    // print and save state
    bool m_saving = false;
    bool m_printing = false;
    bool m_printed = false;
    QDateTime m_memoDateTime;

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
    /// The kept memo fields were read back at start-up; until then the inputs do not stand for the memo.
    bool m_keptFieldsLoaded = false;
};
