/*
 * Reads quantity text typed by the cashier or sent by the backend. normalizeNumber maps Bengali
 * and Arabic-Indic digits to ASCII and drops commas and white space. parseQty turns the result
 * into a finite double. isQtyChar lets through, key by key, the same digit ranges plus the dot.
 */
#include "shared/sale_numbers.h"

#include <cmath>

QString SaleNumbers::normalizeNumber(const QString& text)
{
    QString out;
    const QString t = text.trimmed();
    out.reserve(t.size());
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        // Each native digit maps by its offset from its block's zero, so U+09E9 gives u'0' + 3,
        // that is '3'.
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
    // Qt reads texts such as "inf" or "nan" as numbers with ok set, so the finiteness check is
    // what refuses them.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool SaleNumbers::isQtyChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= 0x09E6 && u <= 0x09EF) || (u >= 0x0660 && u <= 0x0669) || u == u'.';
}

QString SaleNumbers::roundsToZero(const QString& figure)
{
    return figure + QStringLiteral(" rounds to 0 at 3 decimals.");
}
