#pragma once

#include "counter/payment_split_service.h"

#include <QDialog>
#include <QList>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QPushButton;

/// "Payment Method": one amount per listed method, with the payable, the total paid and the due under them. OK
/// stays disabled while the total is above the payable.
class PaymentMethodDialog : public QDialog
{
    Q_OBJECT
public:
    /// `split` and `paidAmount` give the first amounts: the split's amount for the key, else the paid amount for
    /// "cash", else 0.
    PaymentMethodDialog(const QList<QVariantMap>& methods, const PaymentSplit& split, double paidAmount, double payable,
                        QWidget* parent = nullptr);

    /// Every listed method with its cleaned amount, zero amounts included, in list order.
    PaymentSplit split() const;
    /// The cleaned total of the inputs.
    double total() const;
    bool canAccept() const;

private:
    void recompute();

    QList<QVariantMap> m_methods;
    QList<QLineEdit*> m_inputs;
    double m_payable = 0;
    QLabel* m_payableValue = nullptr;
    QLabel* m_paidValue = nullptr;
    QLabel* m_dueValue = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_ok = nullptr;
};
