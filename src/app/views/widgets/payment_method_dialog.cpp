/*
 * Builds a modal dialog with one amount field per payment method, laid out by PaymentMethodRows,
 * and a totals block under them whose labels and rules depend on Policy::Limit. The constructor
 * seeds each field's text for the policy and then wires its edits to onRefundEdited,
 * onMaxPaidEdited or recompute. Each of those edit paths ends in recompute, which rereads total()
 * and refreshes the labels and the warning. MaxPaid keeps its amounts in m_working, while the
 * other policies read the field texts directly, so total() and split() branch the same way. The
 * build*Totals helpers must create the labels and m_error before the constructor's closing
 * recompute call.
 */
#include "views/widgets/payment_method_dialog.h"

#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/dialog_frame.h"
#include "views/widgets/payment_method_rows.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {
// Method key that receives seeded amounts; the memo branch and setNoAmount-free paths compare it
// exactly, refund compares case-insensitively and transfer lowercases the key first.
const QString kCash = QStringLiteral("cash");
// MaxPaid tolerance: with a limit of 100, a total of 100.0004 is still accepted and raises no
// mismatch warning, while 100.001 does.
constexpr double kSlack = 0.0005;
} // namespace

// Delegates with the memo policy, so `payable` becomes the limit that m_payable holds.
PaymentMethodDialog::PaymentMethodDialog(const QList<QVariantMap>& methods, const PaymentSplit& split,
                                         double paidAmount, double payable, QWidget* parent)
    : PaymentMethodDialog(methods, split, paidAmount, payable, Policy::memo(), parent)
{
}

// For Refund, `limit` is the return price that caps the fields, while Policy::refundable only
// drives the warning.
PaymentMethodDialog::PaymentMethodDialog(const QList<QVariantMap>& methods, const PaymentSplit& split,
                                         double paidAmount, double limit, Policy policy, QWidget* parent)
    : QDialog(parent)
    , m_policy(policy)
    , m_methods(methods)
    , m_payable(Amounts::cleanSale(limit))
{
    const bool maxPaid = m_policy.limit == Policy::Limit::MaxPaid;
    const bool refund = m_policy.limit == Policy::Limit::Refund;
    const bool transfer = m_policy.limit == Policy::Limit::Transfer;
    // Methods without a key are dropped before any field is built, so m_methods and m_inputs share
    // indexes.
    if (transfer) {
        m_methods.erase(std::remove_if(m_methods.begin(), m_methods.end(),
                                       [](const QVariantMap& m) {
                                           return m.value(QStringLiteral("method_key")).toString().isEmpty();
                                       }),
                        m_methods.end());
    }
    // m_working starts as a copy of the split; with no positive entry, a positive paidAmount goes
    // to cash, and otherwise cash is added at 0 so a cash entry always exists. Example: an empty
    // split with paid 50 gives [cash: 50].
    if (maxPaid) {
        m_working = split;
        const auto nonePaid = [this] {
            return std::none_of(m_working.begin(), m_working.end(), [](const auto& e) { return e.second > 0; });
        };
        // Entries of m_working whose key gets no field are kept, and they still count in total()
        // and in each field's cap.
        if (nonePaid() && paidAmount > 0)
            setWorking(kCash, paidAmount);
        if (nonePaid())
            setWorking(kCash, 0);
        // Only methods with a key get a field.
        m_methods.erase(std::remove_if(m_methods.begin(), m_methods.end(),
                                       [](const QVariantMap& m) {
                                           return m.value(QStringLiteral("method_key")).toString().isEmpty();
                                       }),
                        m_methods.end());
    }
    setObjectName(QStringLiteral("paymentMethodDialog"));
    setWindowTitle(QStringLiteral("Payment Method"));
    setModal(true);
    DialogFrame::fitWidth(this, 350);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Payment Method"));
    AppTheme::setRole(title, AppTheme::Role::sectionTitle);
    layout->addWidget(title);
    if (transfer) {
        m_noAmountBox = new QCheckBox(QStringLiteral("Transfer with no amount"));
        m_noAmountBox->setObjectName(QStringLiteral("dialogNoAmount"));
        connect(m_noAmountBox, &QCheckBox::toggled, this, [this](bool on) {
            m_noAmount = on;
            recompute();
            emit noAmountToggled(on);
        });
        layout->addWidget(m_noAmountBox);
    }

    // r counts rows in step with m_inputs, so each handler receives the index of its own field and
    // method.
    auto* rows = new PaymentMethodRows(this);
    int r = 0;
    for (const QVariantMap& m : m_methods) {
        const QString key = m.value(QStringLiteral("method_key")).toString();
        QString firstText;
        QString nameText = m.value(QStringLiteral("method_name")).toString();
        if (refund) {
            const bool emptySplit = split.isEmpty();
            // With an empty split, cash starts at the paid amount and every other method at 0;
            // otherwise each method takes its split amount, or 0 when it has none.
            const double first = emptySplit ? (key.compare(kCash, Qt::CaseInsensitive) == 0 ? paidAmount : 0)
                                            : PaymentSplitService::amountOf(split, key).value_or(0);
            firstText = Amounts::inputEcho(Amounts::cleanSale(first));
        } else if (transfer) {
            // The whole Total Buy on cash when nothing is split yet; every other method at its amount, "0.0" for
            // none.
            double first = PaymentSplitService::amountOf(split, key).value_or(0);
            // Only when nothing is split yet does cash take the whole limit; it is cleaned on the
            // next line like any other amount.
            if (split.isEmpty() && key.toLower() == kCash)
                first = limit;
            firstText = Amounts::inputEcho(Amounts::cleanSale(first));
            if (nameText.isEmpty())
                nameText = key;
        } else if (maxPaid) {
            const double a = PaymentSplitService::amountOf(m_working, key).value_or(0);
            // Zero or absent amounts leave the field empty instead of showing 0.
            firstText = a > 0 ? Amounts::inputEcho(a) : QString();
            if (nameText.isEmpty())
                nameText = key;
        } else {
            // A split entry wins even when it is 0; only a cash key with no entry falls back to
            // the paid amount.
            double first = 0;
            if (const auto a = PaymentSplitService::amountOf(split, key))
                first = *a;
            else if (key == kCash)
                first = paidAmount;
            firstText = Amounts::inputEcho(Amounts::cleanSale(first));
        }
        QLineEdit* input = rows->addRow(key, nameText);
        // The text is set before the field is connected, so seeding fires no handler; the
        // recompute at the end of the constructor accounts for the seeded values.
        input->setText(firstText);
        input->setObjectName(QStringLiteral("methodInput_") + key);
        input->setAlignment(Qt::AlignRight);
        input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        AmountFieldValidator::install(input, AmountFieldValidator::Filter::None);
        if (transfer)
            input->setFixedWidth(110);
        if (refund) {
            input->setFixedSize(110, 34);
            const int index = r;
            // textEdited fires only for user edits, so the capped text that onRefundEdited writes
            // back does not re-enter it.
            connect(input, &QLineEdit::textEdited, this, [this, index] { onRefundEdited(index); });
        } else if (maxPaid) {
            const int index = r;
            // textChanged also fires for programmatic changes, which is why onMaxPaidEdited blocks
            // signals while it rewrites a field.
            connect(input, &QLineEdit::textChanged, this, [this, index] { onMaxPaidEdited(index); });
        } else {
            connect(input, &QLineEdit::textChanged, this, &PaymentMethodDialog::recompute);
        }
        m_inputs << input;
        ++r;
    }
    layout->addWidget(rows);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    // Each builder fills m_payableValue, m_paidValue and m_error, and only memo and return totals
    // create m_dueValue; recompute dereferences exactly the labels its own policy built.
    if (refund)
        buildRefundTotals(layout);
    else if (transfer)
        buildTransferTotals(layout);
    else if (maxPaid)
        buildMaxPaidTotals(layout);
    else
        buildMemoTotals(layout);

    auto* buttons = new QDialogButtonBox;
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("dialogOk"));
    // A style of the application may paint every button alike: a disabled OK must look disabled.
    AppTheme::setRole(m_ok, AppTheme::Role::okButton);
    // recompute never disables OK under Refund or MaxPaid, so the accept path checks canAccept
    // itself.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (canAccept())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    recompute();
}

void PaymentMethodDialog::buildMemoTotals(QVBoxLayout* layout)
{
    auto* totals = new QFormLayout;
    m_payableValue = new QLabel;
    m_payableValue->setObjectName(QStringLiteral("dialogPayable"));
    m_paidValue = new QLabel;
    m_paidValue->setObjectName(QStringLiteral("dialogPaid"));
    m_dueValue = new QLabel;
    m_dueValue->setObjectName(QStringLiteral("dialogDue"));
    for (QLabel* l : { m_payableValue, m_paidValue, m_dueValue })
        l->setAlignment(Qt::AlignRight);
    auto* paidLabel = new QLabel(QStringLiteral("Paid:"));
    AppTheme::setRole(paidLabel, AppTheme::Role::strong);
    AppTheme::setRole(m_paidValue, AppTheme::Role::strong);
    totals->addRow(QStringLiteral("Payable:"), m_payableValue);
    totals->addRow(paidLabel, m_paidValue);
    totals->addRow(QStringLiteral("Due:"), m_dueValue);
    layout->addLayout(totals);

    addWarning(layout, QStringLiteral("Total payment cannot exceed payable."));
}

void PaymentMethodDialog::buildMaxPaidTotals(QVBoxLayout* layout)
{
    auto* totals = new QFormLayout;
    m_paidValue = new QLabel;
    m_paidValue->setObjectName(QStringLiteral("dialogPaymentTotal"));
    AppTheme::setRole(m_paidValue, AppTheme::Role::strong);
    // Starts in purchase format; with returnTotals it is rewritten below in list format.
    m_payableValue = new QLabel(Amounts::purchaseFigure(m_payable));
    m_payableValue->setObjectName(QStringLiteral("dialogMaxPaid"));
    for (QLabel* l : { m_payableValue, m_paidValue })
        l->setAlignment(Qt::AlignRight);
    totals->addRow(QStringLiteral("Payment Total:"), m_paidValue);
    totals->addRow(QStringLiteral("Max Paid Amount:"), m_payableValue);
    if (m_policy.returnTotals) {
        m_payableValue->setText(Amounts::listAmount(m_payable));
        m_dueValue = new QLabel;
        m_dueValue->setObjectName(QStringLiteral("dialogDue"));
        m_dueValue->setAlignment(Qt::AlignRight);
        totals->addRow(QStringLiteral("Due:"), m_dueValue);
    }
    layout->addLayout(totals);

    // Money received on a return may stop short of the maximum (the rest stays as Due); only a total that OK would
    // refuse is worth a word.
    addWarning(layout,
               m_policy.returnTotals ? QStringLiteral("Payment total exceeds Max Paid Amount.")
                                     : QStringLiteral("Payment total must match Paid Amount."));
}

void PaymentMethodDialog::buildRefundTotals(QVBoxLayout* layout)
{
    auto* totals = new QFormLayout;
    // Shows the refundable amount, which can differ from m_payable, the return price that actually
    // caps the fields.
    m_payableValue = new QLabel(Amounts::listAmount(Amounts::cleanSale(m_policy.refundable)));
    m_payableValue->setObjectName(QStringLiteral("dialogRefundable"));
    m_paidValue = new QLabel;
    m_paidValue->setObjectName(QStringLiteral("dialogRefunded"));
    for (QLabel* l : { m_payableValue, m_paidValue }) {
        l->setAlignment(Qt::AlignRight);
        AppTheme::setRole(l, AppTheme::Role::strong);
    }
    auto* refundable = new QLabel(QStringLiteral("Refundable:"));
    auto* refunded = new QLabel(QStringLiteral("Refunded:"));
    for (QLabel* l : { refundable, refunded })
        AppTheme::setRole(l, AppTheme::Role::strong);
    totals->addRow(refundable, m_payableValue);
    totals->addRow(refunded, m_paidValue);
    layout->addLayout(totals);
    addWarning(layout,
               QStringLiteral("Refunded amount exceeds refundable amount.\nCurrent due cannot be collected in full."));
    // m_error is the label that addWarning has just created.
    m_error->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(m_error, AppTheme::Role::errorNote);
}

double PaymentMethodDialog::refundFieldTotal(int skip) const
{
    // Unparsable, zero or negative fields add nothing; a skip of -1 matches no index, so every
    // field is summed.
    double sum = 0;
    for (int i = 0; i < m_inputs.size(); ++i) {
        if (i == skip)
            continue;
        const double v = Amounts::cleanSale(Amounts::parseOr(m_inputs.at(i)->text(), 0.0));
        if (v > 0)
            sum = Amounts::cleanSale(sum + v);
    }
    return sum;
}

void PaymentMethodDialog::onRefundEdited(int index)
{
    QLineEdit* input = m_inputs.at(index);
    const double v = Amounts::cleanSale(Amounts::parseOr(input->text(), 0.0));
    // With a return price of 100 and other fields totalling 70, typing 50 gives a cap of 30, and
    // the field is rewritten to 30. The max with 0 keeps the cap from going negative when the
    // others already exceed the price.
    const double cap = std::max(Amounts::cleanSale(m_payable - refundFieldTotal(index)), 0.0);
    if (v > cap) {
        const QString capText = Amounts::inputEcho(cap);
        // Blocks the field's signals only while its text and cursor are rewritten.
        const QSignalBlocker quiet(input);
        input->setText(capText);
        input->setCursorPosition(int(capText.size()));
    }
    const double t = total();
    // A total above the return price is never signalled, although recompute still shows it.
    if (!(t > m_payable))
        emit refundTyped(t);
    recompute();
}

void PaymentMethodDialog::buildTransferTotals(QVBoxLayout* layout)
{
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("Total Buy Price:")));
    m_payableValue = new QLabel(Amounts::inputEcho(m_payable));
    m_payableValue->setObjectName(QStringLiteral("dialogTotalBuy"));
    m_payableValue->setAlignment(Qt::AlignRight);
    totalRow->addWidget(m_payableValue, 1);
    layout->addLayout(totalRow);

    m_methodTotalBox = new QFrame;
    m_methodTotalBox->setObjectName(QStringLiteral("dialogMethodTotalBox"));
    auto* boxRow = new QHBoxLayout(m_methodTotalBox);
    boxRow->setContentsMargins(8, 6, 8, 6);
    boxRow->addWidget(new QLabel(QStringLiteral("Method Total:")));
    m_paidValue = new QLabel;
    m_paidValue->setObjectName(QStringLiteral("dialogMethodTotal"));
    m_paidValue->setAlignment(Qt::AlignRight);
    boxRow->addWidget(m_paidValue, 1);
    layout->addWidget(m_methodTotalBox);

    addWarning(layout, QStringLiteral("Cannot be less than Total Buy Price."));
}

// When the box exists and its state changes, its toggled handler also runs, so noAmountToggled is
// emitted for this call too. Without a box, only the flag and the totals change.
void PaymentMethodDialog::setNoAmount(bool on)
{
    if (m_noAmountBox)
        m_noAmountBox->setChecked(on);
    m_noAmount = on;
    recompute();
}

void PaymentMethodDialog::addWarning(QVBoxLayout* layout, const QString& text)
{
    // Replaces m_error; each builder calls this once.
    m_error = new QLabel(text);
    m_error->setObjectName(QStringLiteral("dialogError"));
    AppTheme::setRole(m_error, AppTheme::Role::errorText);
    // The warning's line stays reserved while it is hidden, so the dialog does not jump when it comes and goes.
    QSizePolicy keep = m_error->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_error->setSizePolicy(keep);
    layout->addWidget(m_error);
}

void PaymentMethodDialog::setWorking(const QString& key, double amount)
{
    // Updates the first entry with the key, or appends one, so keys stay unique as long as the
    // seeded split had no duplicates.
    for (auto& entry : m_working) {
        if (entry.first == key) {
            entry.second = amount;
            return;
        }
    }
    m_working.append({ key, amount });
}

void PaymentMethodDialog::onMaxPaidEdited(int index)
{
    QLineEdit* input = m_inputs.at(index);
    // The method at the same index as the field gives the key, which relies on m_methods and
    // m_inputs staying aligned.
    const QString key = m_methods.at(index).value(QStringLiteral("method_key")).toString();
    const QString text = input->text().trimmed();
    // A cleared field counts as 0 instead of being parsed.
    if (text.isEmpty()) {
        setWorking(key, 0);
    } else {
        // Negative or unparsable text counts as 0.
        const double v = std::max(Amounts::parseOr(text, 0.0), 0.0);
        double others = 0;
        // The others are summed over all of m_working, including keys that have no field.
        for (const auto& [k, a] : std::as_const(m_working)) {
            if (k != key)
                others += a;
        }
        // Example: with a limit of 100 and others at 60, typing 50 stores 40 and rewrites the
        // field to 40.
        const double cap = std::max(m_payable - others, 0.0);
        if (v > cap) {
            setWorking(key, Amounts::cleanSale(cap));
            const QString capText
                = cap > 0 ? Amounts::inputEcho(cap) : (m_policy.returnTotals ? QString() : QStringLiteral("0"));
            // Rewriting only on a difference keeps the cursor where it is when the text already
            // matches.
            if (input->text() != capText) {
                const QSignalBlocker quiet(input);
                input->setText(capText);
                input->setCursorPosition(int(capText.size()));
            }
        } else {
            setWorking(key, v);
        }
    }
    recompute();
}

PaymentSplit PaymentMethodDialog::split() const
{
    // Refund returns every method in list order, zero amounts included.
    if (m_policy.limit == Policy::Limit::Refund) {
        PaymentSplit out;
        for (int i = 0; i < m_methods.size(); ++i)
            out.append({ m_methods.at(i).value(QStringLiteral("method_key")).toString(),
                         Amounts::cleanSale(Amounts::parseOr(m_inputs.at(i)->text(), 0.0)) });
        return out;
    }
    if (m_policy.limit == Policy::Limit::Transfer) {
        // Only the methods given more than 0, in list order.
        PaymentSplit out;
        for (int i = 0; i < m_methods.size(); ++i) {
            const double a = Amounts::cleanSale(Amounts::parseOr(m_inputs.at(i)->text(), 0.0));
            if (a > 0)
                out.append({ m_methods.at(i).value(QStringLiteral("method_key")).toString(), a });
        }
        return out;
    }
    // MaxPaid returns m_working, including any entries that have no field.
    if (m_policy.limit == Policy::Limit::MaxPaid) {
        PaymentSplit out = m_working;
        for (auto& entry : out)
            entry.second = Amounts::cleanSale(entry.second);
        return out;
    }
    // Memo returns every listed method in list order, with its cleaned amount.
    PaymentSplit out;
    for (int i = 0; i < m_methods.size(); ++i)
        out.append({ m_methods.at(i).value(QStringLiteral("method_key")).toString(),
                     Amounts::cleanSale(Amounts::parseOr(m_inputs.at(i)->text(), 0.0)) });
    return out;
}

double PaymentMethodDialog::total() const
{
    // Refund and MaxPaid total their own sources; transfer and memo hand the raw field texts to
    // PaymentSplitService::fieldTotal.
    if (m_policy.limit == Policy::Limit::Refund)
        return refundFieldTotal(-1);
    if (m_policy.limit == Policy::Limit::MaxPaid) {
        double sum = 0;
        for (const auto& entry : m_working)
            sum += entry.second;
        return Amounts::cleanSale(sum);
    }
    QStringList texts;
    for (const QLineEdit* input : m_inputs)
        texts << input->text();
    return PaymentSplitService::fieldTotal(texts, &Amounts::cleanSale);
}

bool PaymentMethodDialog::canAccept() const
{
    const double t = total();
    if (m_policy.limit == Policy::Limit::Refund)
        return std::isfinite(t) && !(t > m_payable);
    if (m_policy.limit == Policy::Limit::Transfer)
        return m_noAmount || (std::isfinite(t) && t >= m_payable);
    if (m_policy.limit == Policy::Limit::MaxPaid)
        return std::isfinite(t) && !(t > m_payable + kSlack);
    // The memo compares without tolerance.
    return std::isfinite(t) && t <= m_payable;
}

void PaymentMethodDialog::recompute()
{
    const double t = total();
    if (m_policy.limit == Policy::Limit::Refund) {
        m_paidValue->setText(Amounts::listAmount(t));
        // The warning compares with the refundable amount, while acceptance uses the return price,
        // so the two can disagree.
        m_error->setVisible(t > Amounts::cleanSale(m_policy.refundable));
        return;
    }
    if (m_policy.limit == Policy::Limit::Transfer) {
        const bool below = t < m_payable;
        m_paidValue->setText(Amounts::inputEcho(t));
        AppTheme::setRole(m_paidValue, below ? AppTheme::Role::strongErrorText : AppTheme::Role::strongGainText);
        // The "short" property is refreshed on every pass, before the box's role is applied.
        m_methodTotalBox->setProperty("short", below);
        AppTheme::setRole(m_methodTotalBox, AppTheme::Role::totalBox);
        for (QLineEdit* input : std::as_const(m_inputs)) {
            // Fields are disabled while no amount is ticked, and the warning below is suppressed
            // in that state.
            input->setEnabled(!m_noAmount);
            AppTheme::setFieldError(input, below);
        }
        m_error->setVisible(below && !m_noAmount);
        m_ok->setEnabled(canAccept());
        return;
    }
    if (m_policy.limit == Policy::Limit::MaxPaid) {
        m_paidValue->setText(m_policy.returnTotals ? Amounts::listAmount(t) : Amounts::purchaseFigure(t));
        if (m_dueValue)
            m_dueValue->setText(Amounts::listAmount(std::max(m_payable - t, 0.0)));
        // A return warns only when OK would refuse; a plain max-paid payment warns whenever the
        // total is more than kSlack away from the limit in either direction.
        m_error->setVisible(m_policy.returnTotals ? !canAccept() : std::abs(t - m_payable) > kSlack);
        return;
    }
    m_payableValue->setText(Amounts::inputEcho(m_payable));
    m_paidValue->setText(Amounts::inputEcho(t));
    // Due never goes below 0, so an overpaid memo shows 0 due while the warning and the disabled
    // OK report the overpayment.
    m_dueValue->setText(Amounts::inputEcho(Amounts::cleanSale(std::max(m_payable - t, 0.0))));
    const bool ok = canAccept();
    m_error->setVisible(!ok);
    m_ok->setEnabled(ok);
}
