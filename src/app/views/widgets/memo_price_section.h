#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class ElidedButton;
class MobileTooltipBubble;
class OpenMemo;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

/// The memo's price section: the customer's name and mobile (looked up as typed, with a found/not found bubble),
/// the discount with its percentage list, sub total, discount, previous due, payable, the paid input, due,
/// buy price and profit, and the payment method row. Every input goes to the open memo, which it shows.
class MemoPriceSection : public QWidget
{
    Q_OBJECT
public:
    /// The percentage list and the bubble are drawn on `overlayHost`, above the rest of the memo.
    /// `client`: where the customer's due is looked up; null looks up nothing.
    MemoPriceSection(OpenMemo& memo, QWidget* overlayHost, backend::SupabaseClient* client, QWidget* parent = nullptr);
    ~MemoPriceSection() override;

    /// Puts the memo's texts into the inputs and shows its amounts.
    void showMemo();
    /// Shows the memo's amounts.
    void refresh();
    void setDiscountFromPercent(int percent);
    bool isDiscountOverlayShown() const;
    void removeDiscountOverlay();
    void hideMobileOverlay();

signals:
    void methodClicked();
    /// A short message for the cashier.
    void notice(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onPaidEdited(const QString& text);
    void onDiscountEdited(const QString& text);
    void onDiscountFocusLost();
    void onMobileEdited(const QString& text);
    QCoro::Task<> lookupCustomer(QString mobile, quint64 sequence);
    void showMobileOverlay(const QString& text, bool found);
    void placeMobileOverlay();
    void showDiscountOverlay();
    void hideDiscountOverlayWithDelay();
    void placeDiscountOverlay();
    void restyleMobile();

    OpenMemo& m_memo;
    backend::SupabaseClient* m_client;
    QWidget* m_host = nullptr;
    quint64 m_lookupSequence = 0;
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
    ElidedButton* m_methodRow = nullptr;
    QPointer<MobileTooltipBubble> m_bubble;
    QTimer* m_bubbleTimer = nullptr;
    QPointer<QFrame> m_discountOverlay;
    QTimer* m_overlayTimer = nullptr;
};
