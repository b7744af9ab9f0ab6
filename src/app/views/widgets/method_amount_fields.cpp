/*
 * Builds one amount field per payment method from a PaymentMethodRows list and keeps a running
 * "Payment Total" under them. setMethods rebuilds the fields from a method list and a starting
 * split; every text change recomputes the total and emits totalChanged. amounts reads each field
 * back as a split in method order, and setLocked makes all fields read-only, including ones made
 * later.
 */
#include "views/widgets/method_amount_fields.h"

#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "views/widgets/payment_method_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

/// A field's amount: its text read (0 when it does not read or has more whole digits than a field keeps), cleaned.
double fieldAmount(const QString& text)
{
    double v = 0;
    // A text that does not parse counts as 0, so "abc" adds nothing to the total.
    return Amounts::parseCapped(text, &v) ? Amounts::cleanMoney(v) : 0.0;
}

} // namespace

MethodAmountFields::MethodAmountFields(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("methodAmountFields"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_rows = new PaymentMethodRows(this);
    outer->addWidget(m_rows);
    auto* totalRow = new QHBoxLayout;
    m_caption = new QLabel(QStringLiteral("Payment Total:"), this);
    m_caption->setObjectName(QStringLiteral("paymentTotalCaption"));
    AppTheme::setRole(m_caption, AppTheme::Role::strong);
    m_total = new QLabel(Amounts::moneyText(0), this);
    m_total->setObjectName(QStringLiteral("paymentTotalValue"));
    AppTheme::setRole(m_total, AppTheme::Role::strong);
    // The total takes the rest of the row, so a longer figure never waits for a new layout to fit.
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totalRow->addWidget(m_caption);
    totalRow->addWidget(m_total, 1);
    outer->addLayout(totalRow);
}

void MethodAmountFields::setMethods(const QList<PaymentMethod>& methods, const PaymentSplit& start)
{
    // Old rows and the key list are dropped together, so field() never answers a removed edit.
    m_rows->clear();
    m_fields.clear();
    for (const PaymentMethod& method : methods) {
        const QString& key = method.key;
        const QString text = method.label();
        QLineEdit* edit = m_rows->addRow(key, text);
        edit->setObjectName(QStringLiteral("methodAmountField_") + key);
        edit->setPlaceholderText(QStringLiteral("Enter ") + text + QStringLiteral(" amount"));
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        AmountFieldValidator::install(edit, AmountFieldValidator::Filter::None);
        const double amount = Amounts::cleanMoney(PaymentSplitService::amountOf(start, key).value_or(0));
        // Only a positive starting amount is written, so an empty or zero share leaves the
        // placeholder showing.
        if (amount > 0)
            edit->setText(Amounts::moneyText(amount));
        // The lock is applied to new fields too, so a rebuild keeps the locked state.
        edit->setReadOnly(m_locked);
        connect(edit, &QLineEdit::textChanged, this, &MethodAmountFields::updateTotal);
        m_fields.append({ key, edit });
    }
    updateTotal();
}

QLineEdit* MethodAmountFields::field(const QString& methodKey) const
{
    for (const auto& [key, edit] : m_fields)
        if (key == methodKey)
            return edit;
    return nullptr;
}

double MethodAmountFields::total() const
{
    double sum = 0;
    // The sum is cleaned after each field, so rounding never gathers across many fields.
    for (const auto& entry : m_fields)
        sum = Amounts::cleanMoney(sum + fieldAmount(entry.second->text()));
    // A total that cannot be held to the cent is no payment at all: the screen asks for an amount again.
    return sum < std::pow(10.0, Amounts::kMaxWholeDigits) ? sum : 0.0;
}

PaymentSplit MethodAmountFields::amounts() const
{
    PaymentSplit out;
    for (const auto& [key, edit] : m_fields)
        out.append({ key, fieldAmount(edit->text()) });
    return out;
}

void MethodAmountFields::setLocked(bool locked)
{
    m_locked = locked;
    for (const auto& entry : m_fields)
        entry.second->setReadOnly(locked);
}

void MethodAmountFields::setTotalVisible(bool visible)
{
    m_caption->setVisible(visible);
    m_total->setVisible(visible);
}

void MethodAmountFields::updateTotal()
{
    const double sum = total();
    m_total->setText(Amounts::moneyText(sum));
    // Emitted on every change, even when the sum stays the same.
    emit totalChanged(sum);
}
