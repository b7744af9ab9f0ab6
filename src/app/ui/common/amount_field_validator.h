#pragma once

#include <QRegularExpression>
#include <QValidator>

class QLineEdit;

/// The input rule of an amount field. Whatever else it allows, the field never holds more whole digits than
/// Amounts::kMaxWholeDigits: a digit typed beyond them and a paste that would go beyond them are refused whole,
/// never cut, and the field's window says why. What the field shows is what was typed.
class AmountFieldValidator : public QValidator
{
    Q_OBJECT
public:
    enum class Filter {
        /// Any text (what does not read as a number counts as 0 where it is read).
        None,
        /// Digits with at most one point; anything else is refused as it is typed.
        Decimal,
        /// Only the leading run of digits with at most one point is kept ("12.5.1" gives "12.5").
        LeadingNumber,
    };

    /// What the field's window shows when input is refused for its length.
    static const QString kTooLongText;

    explicit AmountFieldValidator(Filter filter, QObject* parent = nullptr);
    /// A field whose text must match `pattern` as a whole besides.
    explicit AmountFieldValidator(QRegularExpression pattern, QObject* parent = nullptr);

    /// Gives `field` this rule and shows the refusal of too long input in a snack bar over the field's window.
    static AmountFieldValidator* install(QLineEdit* field, Filter filter);
    static AmountFieldValidator* install(QLineEdit* field, QRegularExpression pattern);

    State validate(QString& input, int& pos) const override;

signals:
    /// Input was refused because its number has more whole digits than an amount keeps.
    void tooLong() const;

private:
    static AmountFieldValidator* attach(QLineEdit* field, AmountFieldValidator* validator);

    Filter m_filter;
    QRegularExpression m_pattern;
};
