#pragma once

#include "money/payment_method.h"
#include "shared/payment_split_service.h"
#include "staff/employee.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class BusyButton;
class MethodAmountFields;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/// The employee dialog in its three modes: adding an employee, updating one (name, mobile, monthly amounts,
/// note), and a pay record (salary, bonus and other pay, split over the payment methods). It holds the fields and
/// their input rules; the employees screen does the checks and the writes when the main button is pressed.
class EmployeeDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Add, Update, PayRecord };

    /// A pay record of this employee that stopped part-way, as it was entered.
    struct Unfinished
    {
        PaymentSplit split;
        double salary = 0;
        double bonus = 0;
        double others = 0;
        QString reason;
    };

    /// `methods` are the payment methods of a pay record; `pending` a pay record of this employee that stopped
    /// part-way: it is shown locked on its values, under a line saying it is being finished.
    EmployeeDialog(Mode mode, const Employee& employee, const QList<PaymentMethod>& methods,
                   std::optional<Unfinished> pending, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    Employee employee() const { return m_employee; }

    QString nameText() const;
    QString mobileText() const;
    QString monthlySalaryText() const;
    QString monthlyBonusText() const;
    QString monthlyOtherText() const;
    QString detailsText() const;
    QString salaryText() const;
    QString bonusText() const;
    QString othersText() const;
    QString reasonText() const;

    /// The pay record's total: the three amounts added, cleaned to two decimals.
    double total() const;
    /// The split over the methods: "cash" = total until a method amount is typed, then the typed amounts.
    PaymentSplit split() const;
    /// The sum of the split's amounts above 0, cleaned.
    double paymentTotal() const;
    bool splitEdited() const { return m_splitEdited; }
    MethodAmountFields* amountFields() const { return m_amountFields; }

    /// A pay record that failed without an answer: its fields lock and the line saying it is being finished shows.
    void lockAsUnfinished();
    bool isUnfinished() const { return m_locked; }

    /// While a save runs, both buttons are disabled and the main one shows a progress indicator.
    void setBusy(bool busy);

    static QString title(Mode mode);

signals:
    void saveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* addField(const QString& label, const QString& name, const QString& text, const QString& hint = {});
    void applyZeroHandling(QLineEdit* field);
    void recompute();
    void updateMismatch();

    Mode m_mode;
    Employee m_employee;
    bool m_splitEdited = false;
    bool m_locked = false;
    QLabel* m_unfinishedNote = nullptr;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_mobile = nullptr;
    QLineEdit* m_monthlySalary = nullptr;
    QLineEdit* m_monthlyBonus = nullptr;
    QLineEdit* m_monthlyOther = nullptr;
    QLineEdit* m_salary = nullptr;
    QLineEdit* m_bonus = nullptr;
    QLineEdit* m_others = nullptr;
    QLineEdit* m_reason = nullptr;
    QPlainTextEdit* m_details = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_paymentTotal = nullptr;
    MethodAmountFields* m_amountFields = nullptr;
    QPushButton* m_cancel = nullptr;
    BusyButton* m_save = nullptr;
};
