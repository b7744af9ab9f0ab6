#pragma once

#include "purchases/purchase_save.h"
#include "shared/payment_split_service.h"

#include <QHash>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

class QLabel;
class QLineEdit;
class QPushButton;

/// The money block of the purchase and return pages, under the line list: Total Buy Price, Paid Amount, Due,
/// Adjust Amount, Invoice ID, "Save", the payment method button and the note of an unfinished save. It keeps Paid
/// Amount, Due and Adjust Amount consistent with Total Buy Price and holds the payment split; the page runs the save.
class PurchaseMoneyPart : public QWidget
{
    Q_OBJECT
public:
    enum class Field { Company, Adjust, TotalBuy, Paid, InvoiceId };

    struct Options
    {
        QString saveButtonText;
        QString methodsLoadError;
        /// Logged with the list after a load; empty logs nothing.
        QString methodsLoadedLog;
        /// The split follows every change of Paid Amount ("cash" alone when they differ), its dialog takes money
        /// received, and a split above the maximum refuses the save.
        bool splitFollowsPaid = false;
        /// The method button ends with a drop-down arrow.
        bool methodArrow = false;
    };

    /// `company` is the header's Company field: it is checked and locked with the money fields. `client` is where the
    /// payment methods are read; null reads none (nobody signed in).
    PurchaseMoneyPart(Options options, QLineEdit* company, backend::SupabaseClient* client, QWidget* parent = nullptr);

    bool hasFieldError(Field field) const { return m_fieldErrors.value(int(field), false); }
    /// The required fields: each empty one is marked.
    bool validate();
    PurchaseMoneyTexts texts() const;
    QString totalBuyText() const;
    /// Total Buy Price as the lines in total-buy mode add up; Adjust Amount, Paid Amount and Due follow it as they
    /// follow a typed one (Paid Amount is not refilled).
    void setTotalBuy(const QString& text);
    /// An empty list starts its money fields again.
    void resetFields();
    /// A list in total-buy mode (or an unfinished save) holds Total Buy Price as the lines give it.
    void setTotalBuyFixed(bool fixed);
    /// An unfinished save: the fields keep the values it captured.
    void setLocked(bool locked, bool totalBuyFixed);
    /// Shows the values an unfinished save captured.
    void showCaptured(const PurchaseMoneyTexts& texts, const PaymentSplit& split);
    void setSaveEnabled(bool enabled);

    double maxPaidAmount() const;
    /// Lowers Adjust Amount to Total Buy Price and Paid Amount to the maximum paid amount (refilled to it with
    /// `refillPaid`), and shows what remains as Due.
    void updateDueAmount(bool refillPaid = false);
    QCoro::Task<> loadPaymentMethods();
    double paymentMethodTotal() const;
    /// Puts Paid Amount (held to 0..maximum) on "cash" alone, the other listed methods at 0, when the split's total
    /// differs from it; never writes Paid Amount.
    void syncPaymentMethodsFromPaidAmount();
    /// Opens "Payment Method" (it is not awaited to close).
    QCoro::Task<> showPaymentMethodDialog();
    /// After the bookings: the next purchase starts on cash with no split.
    void clearSplit();

    const PaymentSplit& paymentSplit() const { return m_split; }
    const QList<QVariantMap>& paymentMethods() const { return m_methods; }
    QString methodLabel() const { return m_methodLabel; }

signals:
    void totalBuyChanged();
    void adjustChanged();
    void saveClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field(const QString& name, const QString& hint, bool numeric);
    void onMoneyEdited(Field field);
    void setFieldError(Field field, bool error);
    void updateSelectedPaymentMethodLabel();
    void updateMethodButton();

    Options m_options;
    backend::SupabaseClient* m_client;
    QLineEdit* m_company = nullptr;
    QLineEdit* m_totalBuy = nullptr;
    QLineEdit* m_paid = nullptr;
    QLineEdit* m_due = nullptr;
    QLineEdit* m_adjust = nullptr;
    QLineEdit* m_invoiceId = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_method = nullptr;
    QLabel* m_pendingNote = nullptr;

    PaymentSplit m_split;
    QList<QVariantMap> m_methods;
    QString m_methodLabel = QStringLiteral("Cash");
    bool m_syncGuard = false;
    QHash<int, bool> m_fieldErrors;
};
