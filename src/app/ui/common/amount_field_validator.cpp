/*
 * Checks amount fields in turn: an optional character filter or whole-text pattern, then a limit
 * on whole digits taken from Amounts::capWholeDigits. Input over the limit is refused and tooLong
 * is emitted. install connects that signal to a snack bar over the field's window.
 */
#include "ui/common/amount_field_validator.h"

#include "purchases/purchase_lines.h"
#include "shared/amounts.h"
#include "ui/common/snack_bar.h"

#include <QLineEdit>
#include <QPointer>

const QString AmountFieldValidator::kTooLongText
    = QStringLiteral("An amount holds at most %1 digits before the point: that input is not taken.")
          .arg(Amounts::kMaxWholeDigits);

AmountFieldValidator::AmountFieldValidator(Filter filter, QObject* parent)
    : QValidator(parent)
    , m_filter(filter)
{
}

AmountFieldValidator::AmountFieldValidator(QRegularExpression pattern, QObject* parent)
    : QValidator(parent)
    , m_filter(Filter::None)
    , m_pattern(QRegularExpression(QRegularExpression::anchoredPattern(pattern.pattern()), pattern.patternOptions()))
{
}

AmountFieldValidator* AmountFieldValidator::install(QLineEdit* field, Filter filter)
{
    return attach(field, new AmountFieldValidator(filter, field));
}

AmountFieldValidator* AmountFieldValidator::install(QLineEdit* field, QRegularExpression pattern)
{
    return attach(field, new AmountFieldValidator(std::move(pattern), field));
}

AmountFieldValidator* AmountFieldValidator::attach(QLineEdit* field, AmountFieldValidator* validator)
{
    field->setValidator(validator);
    // Queued: the field is still inside its edit when the rule answers.
    connect(
        validator, &AmountFieldValidator::tooLong, field,
        [field = QPointer<QLineEdit>(field)] {
            if (field && field->window())
                SnackBar::show(field->window(), kTooLongText, SnackBar::Kind::Error);
        },
        Qt::QueuedConnection);
    return validator;
}

QValidator::State AmountFieldValidator::validate(QString& input, int& pos) const
{
    static const QRegularExpression decimal(QStringLiteral("^\\d*\\.?\\d*$"));
    if (m_filter == Filter::Decimal && !decimal.match(input).hasMatch())
        return Invalid;
    // The filter constructor leaves the pattern empty, so this check is skipped for it.
    if (m_pattern.isValid() && !m_pattern.pattern().isEmpty() && !m_pattern.match(input).hasMatch())
        return Invalid;
    // If capWholeDigits would change the kept text, it has too many whole digits and is refused
    // whole.
    const QString kept = m_filter == Filter::LeadingNumber ? PurchaseLines::leadingNumber(input) : input;
    if (Amounts::capWholeDigits(kept) != kept) {
        emit tooLong();
        return Invalid;
    }
    if (kept != input) {
        // The cursor stays inside the trimmed text: position 8 in a text trimmed to 4 characters
        // becomes 4.
        pos = qMin(pos, int(kept.size()));
        input = kept;
    }
    return Acceptable;
}
