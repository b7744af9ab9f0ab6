/*
 * Builds one dialog for three jobs, chosen by mode: Add and Update get name, mobile, three monthly
 * amounts and a details box, while PayRecord gets read-only name and mobile, salary, bonus and
 * others amounts, a reason, a running total and one amount field per payment method from
 * MethodAmountFields. The main button only emits saveRequested, and the caller reads the texts
 * through the getters and then calls setBusy or lockAsUnfinished. In pay mode, every change to the
 * three amounts runs recompute, which writes the total and copies it into the cash field until a
 * method amount is typed by hand. updateMismatch then compares the split's sum with the total and
 * marks the method fields. A pending unfinished record opens locked with m_splitEdited already
 * set, so its saved split is never overwritten.
 */
#include "views/widgets/employee_dialog.h"

#include "shared/amounts.h"
#include "staff/employee_rules.h"
#include "ui/app_theme.h"
#include "ui/busy_button.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/dialog_frame.h"
#include "ui/common/dialog_keys.h"
#include "views/widgets/method_amount_fields.h"
#include "views/widgets/money_page_parts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The method key that gets the whole total while the split is unedited, and the only key in
// split()'s answer then.
const QString kCash = QStringLiteral("cash");

QString monthlyShown(const Employee::Monthly& monthly)
{
    return Amounts::listAmount(monthly.amount);
}

/// A pay amount as its field shows it: "0" for none, as every amount field opens, else with two decimals.
QString payAmountText(double amount)
{
    // A negative amount also shows "0".
    return amount > 0 ? Amounts::moneyText(amount) : QStringLiteral("0");
}

/// Digits with at most one point.
void installDecimal(QLineEdit* field)
{
    AmountFieldValidator::install(field, AmountFieldValidator::Filter::Decimal);
}

} // namespace

// Each mode has its case, so the empty string is reached only by a value outside the enum.
QString EmployeeDialog::title(Mode mode)
{
    switch (mode) {
    case Mode::Add:
        return QStringLiteral("Add Employee");
    case Mode::Update:
        return QStringLiteral("Update Employee");
    case Mode::PayRecord:
        return QStringLiteral("Add Salary/Bonus Pay Record");
    }
    return {};
}

EmployeeDialog::EmployeeDialog(Mode mode, const Employee& employee, const QList<PaymentMethod>& methods,
                               std::optional<Unfinished> pending, QWidget* parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_employee(employee)
{
    setObjectName(QStringLiteral("employeeDialog"));
    setWindowTitle(title(mode));
    // The dialog is deleted once it closes, so pointers to it or to its fields must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    DialogFrame::fitWidth(this, 460);
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(title(mode), this);
    heading->setObjectName(QStringLiteral("employeeDialogTitle"));
    AppTheme::setRole(heading, AppTheme::Role::sectionTitle);
    outer->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    const bool add = mode == Mode::Add;
    const bool pay = mode == Mode::PayRecord;
    // Add starts both fields empty; Update and PayRecord fill them from the employee, the mobile
    // field from its empId.
    m_name = addField(QStringLiteral("Name"), QStringLiteral("nameField"), add ? QString() : employee.name);
    m_mobile = addField(QStringLiteral("Mobile"), QStringLiteral("mobileField"), add ? QString() : employee.empId,
                        QStringLiteral("No space"));
    m_mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    if (pay) {
        m_name->setReadOnly(true);
        m_mobile->setReadOnly(true);
        // A name longer than the field shows from its start.
        m_name->setCursorPosition(0);
        m_unfinishedNote = MoneyPageParts::unfinishedNote(body);
        m_unfinishedNote->setVisible(pending.has_value());
        body->layout()->addWidget(m_unfinishedNote);
        // The lambda takes a pointer to an Unfinished member, so each field reads its own value:
        // with a pending bonus of 500, shown(&Unfinished::bonus) gives "500.00", and with no
        // pending record every field shows "0".
        const auto shown
            = [&pending](double Unfinished::*amount) { return payAmountText(pending ? (*pending).*amount : 0.0); };
        m_salary = addField(QStringLiteral("Salary Amount"), QStringLiteral("salaryAmountField"),
                            shown(&Unfinished::salary));
        m_bonus
            = addField(QStringLiteral("Bonus Amount"), QStringLiteral("bonusAmountField"), shown(&Unfinished::bonus));
        m_others = addField(QStringLiteral("Others Amount"), QStringLiteral("othersAmountField"),
                            shown(&Unfinished::others));
        m_reason = addField(QStringLiteral("Reason For Others"), QStringLiteral("reasonField"),
                            pending ? pending->reason : QString());
        // Qt runs slots in connection order, so the zero handling connected in applyZeroHandling
        // rewrites the text before recompute reads it.
        for (QLineEdit* f : { m_salary, m_bonus, m_others }) {
            f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            AmountFieldValidator::install(f, AmountFieldValidator::Filter::None);
            f->installEventFilter(this);
            applyZeroHandling(f);
            connect(f, &QLineEdit::textChanged, this, &EmployeeDialog::recompute);
        }
        m_total = new QLabel(body);
        m_total->setObjectName(QStringLiteral("totalAmountLabel"));
        AppTheme::setRole(m_total, AppTheme::Role::strong);
        body->layout()->addWidget(m_total);

        // Only methods with a key get a field; a pay record that stopped part-way shows its amounts locked.
        QList<PaymentMethod> listed;
        for (const PaymentMethod& m : methods)
            if (!m.key.trimmed().isEmpty())
                listed << m;
        m_amountFields = new MethodAmountFields(body);
        m_amountFields->setObjectName(QStringLiteral("payMethodFields"));
        m_amountFields->setMethods(listed, pending ? pending->split : PaymentSplit {});
        // A pending record starts locked and counts as edited, so recompute never replaces its
        // saved cash amount with the new total.
        m_locked = pending.has_value();
        m_splitEdited = m_locked;
        m_amountFields->setLocked(m_locked);
        // The payment total stands under the scrolling fields, always in sight beside the buttons.
        m_amountFields->setTotalVisible(false);
        auto* totalRow = new QHBoxLayout;
        auto* caption = new QLabel(QStringLiteral("Payment Total:"), this);
        caption->setObjectName(QStringLiteral("paymentTotalCaption"));
        AppTheme::setRole(caption, AppTheme::Role::strong);
        m_paymentTotal = new QLabel(this);
        m_paymentTotal->setObjectName(QStringLiteral("paymentTotalValue"));
        m_paymentTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        AppTheme::setRole(m_paymentTotal, AppTheme::Role::strong);
        totalRow->addWidget(caption);
        totalRow->addWidget(m_paymentTotal, 1);
        outer->addLayout(totalRow);
        for (const PaymentMethod& m : listed) {
            QLineEdit* f = m_amountFields->field(m.key);
            if (!f)
                continue;
            // An empty method field starts at "0", as every amount field opens.
            if (f->text().isEmpty())
                f->setText(QStringLiteral("0"));
            installDecimal(f);
            f->installEventFilter(this);
            applyZeroHandling(f);
            // Typed by hand: the split stops following the total.
            connect(f, &QLineEdit::textEdited, this, [this] {
                // textEdited fires only for typing, not for setText, so recompute's own writes to
                // the cash field never set this flag; nothing sets it back to false.
                m_splitEdited = true;
                updateMismatch();
            });
        }
        // Changes made inside the method fields also refresh the payment total and the mismatch
        // marks.
        connect(m_amountFields, &MethodAmountFields::totalChanged, this, &EmployeeDialog::updateMismatch);
        body->layout()->addWidget(m_amountFields);
        // Runs after every pay field exists, because it makes the amounts and the reason
        // read-only.
        if (m_locked)
            lockAsUnfinished();
    } else {
        const bool update = mode == Mode::Update;
        // Add leaves the monthly fields empty; Update shows the employee's figures through
        // Amounts::listAmount.
        m_monthlySalary = addField(QStringLiteral("Monthly Salary"), QStringLiteral("monthlySalaryField"),
                                   update ? monthlyShown(employee.salary) : QString());
        m_monthlyBonus = addField(QStringLiteral("Monthly Bonus"), QStringLiteral("monthlyBonusField"),
                                  update ? monthlyShown(employee.bonus) : QString());
        m_monthlyOther = addField(QStringLiteral("Monthly Other"), QStringLiteral("monthlyOtherField"),
                                  update ? monthlyShown(employee.others) : QString());
        for (QLineEdit* f : { m_monthlySalary, m_monthlyBonus, m_monthlyOther }) {
            f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            installDecimal(f);
        }
        auto* caption = new QLabel(QStringLiteral("Details"), body);
        body->layout()->addWidget(caption);
        m_details = new QPlainTextEdit(body);
        m_details->setObjectName(QStringLiteral("detailsField"));
        m_details->setPlainText(update ? EmployeeRules::detailsToText(employee.details) : QString());
        const int line = m_details->fontMetrics().lineSpacing();
        // Between three and five text lines plus 12 px: a line spacing of 16 gives 60 to 92 px.
        m_details->setMinimumHeight(3 * line + 12);
        m_details->setMaximumHeight(5 * line + 12);
        body->layout()->addWidget(m_details);
    }
    // The stretch keeps the fields at the top when the scroll area is taller than they are.
    static_cast<QVBoxLayout*>(body->layout())->addStretch(1);
    // Tall enough to show every field, up to a height that fits a small screen; beyond it the fields scroll.
    scroll->setMinimumHeight(qMin(body->sizeHint().height(), 620));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    const QString main = add ? QStringLiteral("Add") : pay ? QStringLiteral("Add Record") : QStringLiteral("Update");
    m_save = new BusyButton(main, QString(), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    outer->addLayout(buttons);
    DialogKeys::install(this, m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Saving only emits the signal; the dialog stays open until the caller closes it.
    connect(m_save, &QPushButton::clicked, this, &EmployeeDialog::saveRequested);
    // Fills the total label and the cash field before the dialog first shows; without it the total
    // label stays blank until the first edit.
    if (pay)
        recompute();
}

QLineEdit* EmployeeDialog::addField(const QString& label, const QString& name, const QString& text, const QString& hint)
{
    // The first call comes before m_name exists, so it finds the scroll area's body instead; the
    // constructor sets that body before the first call. Each caption and field is appended, so
    // fields appear in call order.
    QWidget* body = m_name ? m_name->parentWidget() : nullptr;
    if (!body) {
        auto* scroll = findChild<QScrollArea*>();
        body = scroll->widget();
    }
    auto* caption = new QLabel(label, body);
    caption->setObjectName(name + QStringLiteral("Label"));
    auto* edit = new QLineEdit(text, body);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    body->layout()->addWidget(caption);
    body->layout()->addWidget(edit);
    return edit;
}

bool EmployeeDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A tap on an amount selects all of it, so the amount typed next replaces the one shown (1250.00 and then
    // 750 gives 750, not 1250.00750). It follows the field's own handling of the release, which may clear a
    // selection; a part selected by dragging stays.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (auto* field = qobject_cast<QLineEdit*>(watched); field && !field->isReadOnly()) {
            // Deferred until the field has handled the release; with the field as context, the
            // call is dropped if the field is deleted first.
            QTimer::singleShot(0, field, [field] {
                if (!field->text().isEmpty() && !field->hasSelectedText())
                    field->selectAll();
            });
        }
    }
    // The event is always passed on, never consumed.
    return QDialog::eventFilter(watched, event);
}

void EmployeeDialog::applyZeroHandling(QLineEdit* field)
{
    // When zeroHandled changes the text, setText fires textChanged again and this slot runs on the
    // kept text, stopping once zeroHandled answers its input unchanged.
    connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        const QString kept = EmployeeRules::zeroHandled(text);
        if (kept != text) {
            field->setText(kept);
            field->setCursorPosition(int(kept.size()));
        }
    });
}

QString EmployeeDialog::nameText() const
{
    return m_name->text();
}
QString EmployeeDialog::mobileText() const
{
    return m_mobile->text();
}
// Each getter answers an empty string for a field the current mode never built, e.g.
// monthlySalaryText() in PayRecord mode; name and mobile exist in every mode.
QString EmployeeDialog::monthlySalaryText() const
{
    return m_monthlySalary ? m_monthlySalary->text() : QString();
}
QString EmployeeDialog::monthlyBonusText() const
{
    return m_monthlyBonus ? m_monthlyBonus->text() : QString();
}
QString EmployeeDialog::monthlyOtherText() const
{
    return m_monthlyOther ? m_monthlyOther->text() : QString();
}
QString EmployeeDialog::detailsText() const
{
    return m_details ? m_details->toPlainText() : QString();
}
QString EmployeeDialog::salaryText() const
{
    return m_salary ? m_salary->text() : QString();
}
QString EmployeeDialog::bonusText() const
{
    return m_bonus ? m_bonus->text() : QString();
}
QString EmployeeDialog::othersText() const
{
    return m_others ? m_others->text() : QString();
}
QString EmployeeDialog::reasonText() const
{
    return m_reason ? m_reason->text() : QString();
}

double EmployeeDialog::total() const
{
    return EmployeeRules::payTotal(salaryText(), bonusText(), othersText());
}

PaymentSplit EmployeeDialog::split() const
{
    // Outside pay mode, with no method fields, or before any typing, the whole total goes to cash,
    // even if no cash method is listed.
    if (!m_splitEdited || !m_amountFields || m_amountFields->fieldCount() == 0)
        return { { kCash, total() } };
    PaymentSplit out;
    // Amounts of 0 are dropped: edited fields of cash 500 and card 0 give just {cash, 500}, and
    // all zeros give an empty split.
    for (const auto& [key, amount] : m_amountFields->amounts())
        if (amount > 0)
            out.append({ key, amount });
    return out;
}

double EmployeeDialog::paymentTotal() const
{
    double sum = 0;
    for (const auto& entry : split())
        sum += Amounts::cleanMoney(entry.second);
    return Amounts::cleanMoney(sum);
}

void EmployeeDialog::recompute()
{
    // m_total exists only in pay mode.
    if (!m_total)
        return;
    const double t = total();
    m_total->setText(QStringLiteral("Total Amount: ") + Amounts::moneyText(t));
    // Until a method amount is typed, the whole total is paid in cash.
    if (!m_splitEdited && m_amountFields) {
        if (QLineEdit* cash = m_amountFields->field(kCash)) {
            const QString text = payAmountText(t);
            // Comparing first avoids a needless setText and the textChanged it would fire.
            if (cash->text() != text)
                cash->setText(text);
        }
    }
    updateMismatch();
}

void EmployeeDialog::updateMismatch()
{
    if (!m_amountFields)
        return;
    m_paymentTotal->setText(Amounts::moneyText(paymentTotal()));
    // Both sides get 1.0 added because qFuzzyCompare cannot compare a value with 0.
    const bool mismatch = !qFuzzyCompare(1.0 + paymentTotal(), 1.0 + total());
    for (QLineEdit* f : m_amountFields->findChildren<QLineEdit*>())
        AppTheme::setSplitMismatch(f, mismatch);
    setProperty("mismatch", mismatch);
}

void EmployeeDialog::lockAsUnfinished()
{
    // Does nothing outside pay mode.
    if (!m_amountFields)
        return;
    m_locked = true;
    m_splitEdited = true;
    m_amountFields->setLocked(true);
    for (QLineEdit* f : { m_salary, m_bonus, m_others, m_reason })
        f->setReadOnly(true);
    m_unfinishedNote->show();
}

void EmployeeDialog::setBusy(bool busy)
{
    m_cancel->setEnabled(!busy);
    m_save->setBusy(busy);
}
