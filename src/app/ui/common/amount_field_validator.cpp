#include "ui/common/amount_field_validator.h"

#include "purchases/purchase_lines.h"
#include "shared/amounts.h"

#include <QRegularExpression>

AmountFieldValidator::AmountFieldValidator(Filter filter, QObject* parent)
    : QValidator(parent)
    , m_filter(filter)
{
}

QValidator::State AmountFieldValidator::validate(QString& input, int& pos) const
{
    static const QRegularExpression decimal(QStringLiteral("^\\d*\\.?\\d*$"));
    if (m_filter == Filter::Decimal && !decimal.match(input).hasMatch())
        return Invalid;
    QString kept = m_filter == Filter::LeadingNumber ? PurchaseLines::leadingNumber(input) : input;
    kept = Amounts::capWholeDigits(kept);
    if (kept != input) {
        pos = qMin(pos, int(kept.size()));
        input = kept;
    }
    return Acceptable;
}
