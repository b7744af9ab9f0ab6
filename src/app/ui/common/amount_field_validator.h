#pragma once

#include <QValidator>

/// The input rule of an amount field. Whatever else it allows, the field never holds more whole digits than
/// Amounts::kMaxWholeDigits: a digit typed beyond them is dropped, a longer paste is cut. The field's own signals
/// already carry the cut text, so nothing reads an amount the field does not show.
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

    explicit AmountFieldValidator(Filter filter, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

private:
    Filter m_filter;
};
