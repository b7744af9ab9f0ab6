#include "shared/sale_numbers.h"

#include "shared/amounts.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

QString SaleNumbers::normalizeNumber(const QString& text)
{
    QString out;
    const QString t = text.trimmed();
    out.reserve(t.size());
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if (u >= 0x09E6 && u <= 0x09EF)
            out += QChar(u'0' + (u - 0x09E6));
        else if (u >= 0x0660 && u <= 0x0669)
            out += QChar(u'0' + (u - 0x0660));
        else if (c == u',' || c.isSpace())
            continue;
        else
            out += c;
    }
    return out;
}

std::optional<double> SaleNumbers::parseQty(const QString& text)
{
    const QString n = normalizeNumber(text);
    if (n.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double SaleNumbers::parseOrZero(const QString& text)
{
    return parseQty(text).value_or(0.0);
}

QString SaleNumbers::fmt3(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return text;
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    QString s = QString::number(v, 'f', 3);
    const auto m = trailing.match(s);
    if (m.hasMatch())
        s.truncate(m.capturedStart());
    return s;
}

QString SaleNumbers::withFraction(double value)
{
    return Amounts::numberText(value);
}

bool SaleNumbers::isQtyChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= 0x09E6 && u <= 0x09EF) || (u >= 0x0660 && u <= 0x0669) || u == u'.';
}
