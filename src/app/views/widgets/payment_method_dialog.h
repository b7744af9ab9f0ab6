#pragma once

#include "shared/payment_split_service.h"

#include <QDialog>
#include <QList>
#include <QVariantMap>

class QLabel;
class QLineEdit;
class QPushButton;

/// "Payment Method": one amount per listed method and the totals under them. What the totals show and when OK
/// takes the split is the caller's policy.
class PaymentMethodDialog : public QDialog
{
    Q_OBJECT
public:
    struct Policy
    {
        enum class Limit {
            /// The counter's memo: fields start at the split's amount for the key, else the paid amount for
            /// "cash", else 0; "Payable:", "Paid:" and "Due:" under them; OK stays disabled while the total is
            /// above the payable.
            Payable,
            /// A payment out of a purchase, return or transfer, limited by its maximum paid amount: when no
            /// split amount is above 0 the paid amount (or 0) goes to "cash"; fields show amounts above 0 in their
            /// shortest form, else nothing, and each is lowered while typing to the limit minus the others;
            /// "Payment Total:" and "Max Paid Amount:" under them, with a warning (only a warning) while the total
            /// differs from the limit; OK refuses a total above the limit + 0.0005.
            MaxPaid,
            /// The refund of a sales return, limited by the return price: while the split is empty "cash" starts
            /// with the refunded amount and the others with 0, else each method with its amount in the split;
            /// each field is lowered while typing to the return price minus the others; "Refundable:" and
            /// "Refunded:" under them, with a warning while the total is above the refundable; OK refuses a total
            /// above the return price. The split is every method's amount, zeros included.
            Refund,
            /// A stock transfer, measured against its Total Buy: the check box "Transfer with no amount" (its
            /// changes are signalled at once and disable the fields); fields start at the split's amount, or at the
            /// Total Buy for "cash" when the split is empty, written in the shortest form ("0.0" for none);
            /// "Total Buy Price:" and "Method Total:" under them, red with "Cannot be less than Total Buy Price."
            /// while the total is below the Total Buy; OK is enabled while the box is ticked or the total is at
            /// least the Total Buy (more is allowed). A press outside the dialog cancels it.
            Transfer,
        };
        Limit limit = Limit::Payable;
        /// MaxPaid for the money a return receives: the totals with 2 decimals and "Due:" (the limit minus the
        /// total) under them, an input capped at 0 is emptied, and the warning comes only for a total above the
        /// limit (a total below it leaves a due).
        bool returnTotals = false;
        /// Refund: the refundable amount the warning compares with.
        double refundable = 0;

        static Policy memo() { return {}; }
        static Policy maxPaid() { return { Limit::MaxPaid }; }
        static Policy moneyReceived() { return { Limit::MaxPaid, true }; }
        static Policy refund(double refundable) { return { Limit::Refund, false, refundable }; }
        static Policy transfer() { return { Limit::Transfer }; }
    };

    /// The memo's dialog (Policy::memo()).
    PaymentMethodDialog(const QList<QVariantMap>& methods, const PaymentSplit& split, double paidAmount, double payable,
                        QWidget* parent = nullptr);
    /// `limit` is the payable or the maximum paid amount, as the policy reads it.
    PaymentMethodDialog(const QList<QVariantMap>& methods, const PaymentSplit& split, double paidAmount, double limit,
                        Policy policy, QWidget* parent = nullptr);

    /// Memo: every listed method with its cleaned amount, zero amounts included, in list order. Maximum paid:
    /// the working split (the given one with the typed amounts), every amount cleaned.
    PaymentSplit split() const;
    /// The cleaned total of the inputs.
    double total() const;
    bool canAccept() const;

    /// Transfer: the state of "Transfer with no amount".
    bool noAmount() const { return m_noAmount; }
    void setNoAmount(bool on);

signals:
    /// Refund: the total while typing, when it is not above the return price.
    void refundTyped(double total);
    /// Transfer: the user ticked or cleared "Transfer with no amount".
    void noAmountToggled(bool on);

private:
    void buildRefundTotals(class QVBoxLayout* layout);
    void onRefundEdited(int index);
    double refundFieldTotal(int skip) const;
    void buildTransferTotals(class QVBoxLayout* layout);
    void buildMemoTotals(class QVBoxLayout* layout);
    void buildMaxPaidTotals(class QVBoxLayout* layout);
    void addWarning(class QVBoxLayout* layout, const QString& text);
    void onMaxPaidEdited(int index);
    void recompute();
    void setWorking(const QString& key, double amount);

    Policy m_policy;
    PaymentSplit m_working;

    QList<QVariantMap> m_methods;
    QList<QLineEdit*> m_inputs;
    double m_payable = 0;
    QLabel* m_payableValue = nullptr;
    QLabel* m_paidValue = nullptr;
    QLabel* m_dueValue = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_ok = nullptr;
    class QCheckBox* m_noAmountBox = nullptr;
    QWidget* m_methodTotalBox = nullptr;
    bool m_noAmount = false;
};
