#pragma once

#include "money/payment_method.h"
#include "shared/payment_split_service.h"

#include <QList>
#include <QWidget>

class PaymentMethodRows;
class QLabel;
class QLineEdit;

/// The amount fields of a money screen's dialog: one decimal field per listed payment method, beside the method's
/// whole name (else its key; PaymentMethodRows), and the "Payment Total:" line below them. Amounts keep two
/// decimals and only values above 0 count; each screen's dialog adds its own buttons and checks.
class MethodAmountFields : public QWidget
{
    Q_OBJECT
public:
    explicit MethodAmountFields(QWidget* parent = nullptr);

    /// One field per method, in list order, each starting with the split's amount for its key (two decimals;
    /// empty when the split has none or 0).
    void setMethods(const QList<PaymentMethod>& methods, const PaymentSplit& start = {});
    /// The field of a method key, null when the method is not listed.
    QLineEdit* field(const QString& methodKey) const;
    int fieldCount() const { return int(m_fields.size()); }
    /// Every field's text trimmed and read (0 when it does not read or holds more than twelve whole digits),
    /// cleaned, summed; 0 when the sum has more than twelve whole digits.
    double total() const;
    /// Every listed method with its cleaned amount (0 for an empty or unreadable field), in list order.
    /// The fields take any text but never more than twelve whole digits.
    PaymentSplit amounts() const;
    /// Locked fields show their amounts but take no input (amounts of an action already under way).
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }
    /// Shows or hides the "Payment Total:" line (dialogs that show the total in words of their own hide it).
    void setTotalVisible(bool visible);

signals:
    void totalChanged(double total);

private:
    void updateTotal();

    PaymentMethodRows* m_rows;
    QLabel* m_caption;
    QLabel* m_total;
    QList<QPair<QString, QLineEdit*>> m_fields;
    bool m_locked = false;
};
