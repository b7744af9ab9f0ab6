#include "purchases/purchase_lines.h"

#include "shared/amounts.h"
#include "shared/item_record.h"
#include "shared/sale_amount.h"

#include <cmath>

namespace {

/// One line row read once: the four figures the arithmetic uses.
struct LineFigures
{
    double qty;
    double mrp;
    double percent;
    double tbuy;

    explicit LineFigures(const QVariantMap& row)
        : qty(PurchaseLines::number(row, QStringLiteral("qty")))
        , mrp(PurchaseLines::number(row, QStringLiteral("dialog_mrp")))
        , percent(PurchaseLines::number(row, QStringLiteral("percent_text")))
        , tbuy(PurchaseLines::number(row, QStringLiteral("tbuy")))
    {
    }
};

/// The unit buy price of a line (see calcUnitBuy).
double unitBuyOf(const LineFigures& line)
{
    const double q = line.qty;
    const double m = line.mrp;
    double unit = 0;
    if (line.tbuy > 0 && q > 0) {
        unit = PurchaseLines::unitStep(line.tbuy / q);
    } else if (q > 0 && m > 0) {
        const double total = PurchaseLines::unitStep(m * q - line.percent * (m * q) / 100.0);
        unit = PurchaseLines::unitStep(total / q);
    }
    // A step lands a hair off its thousandths; the unit price keeps exactly three decimals.
    return SaleAmount::of(unit).value();
}

} // namespace

double PurchaseLines::number(const QVariantMap& row, const QString& column)
{
    const double v = Amounts::toDouble(row.value(column));
    return std::isfinite(v) ? v : 0.0;
}

QString PurchaseLines::leadingNumber(const QString& text)
{
    QString out;
    bool point = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            out += c;
        } else if (c == u'.' && !point) {
            point = true;
            out += c;
        } else {
            break;
        }
    }
    return out;
}

double PurchaseLines::unitStep(double value)
{
    if (!(value > 0))
        return 0;
    return Amounts::floorThousandth(value) + 0.001;
}

double PurchaseLines::totalMrp(const QList<QVariantMap>& rows)
{
    double sum = 0;
    for (const auto& r : rows)
        sum += number(r, QStringLiteral("qty")) * number(r, QStringLiteral("dialog_mrp"));
    return sum;
}

double PurchaseLines::totalTbuy(const QList<QVariantMap>& rows)
{
    double sum = 0;
    for (const auto& r : rows)
        sum += number(r, QStringLiteral("tbuy"));
    return sum;
}

std::optional<bool> PurchaseLines::fixedHasTotalBuyMode(const QList<QVariantMap>& rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return number(rows.first(), QStringLiteral("tbuy")) > 0;
}

std::optional<QString> PurchaseLines::percentText(double totalMrp, const QString& totalBuyText)
{
    if (!(totalMrp > 0))
        return std::nullopt;
    const double b = Amounts::parseOr(totalBuyText, 0.0);
    double p = (totalMrp - b) / totalMrp * 100.0;
    if (!std::isfinite(p))
        p = 0;
    p = std::clamp(p, 0.0, 100.0);
    return Amounts::purchaseFigure(Amounts::truncThousandth(p));
}

double PurchaseLines::calcUnitBuy(const QVariantMap& row)
{
    return unitBuyOf(LineFigures(row));
}

QString PurchaseLines::netPayText(const QList<QVariantMap>& rows)
{
    double sum = 0;
    for (const auto& r : rows) {
        const LineFigures line(r);
        if (line.qty > 0)
            sum += Amounts::ceilThousandth(unitBuyOf(line) * line.qty);
    }
    return Amounts::purchaseFigure(Amounts::ceilThousandth(sum));
}

QString PurchaseLines::pmrpText(const QString& mrpText, const QString& currentDpr)
{
    return Amounts::listAmount(Amounts::parseOr(mrpText, 0.0) - Amounts::parseOr(currentDpr, 0.0));
}

QString PurchaseLines::displayName(const QVariantMap& record)
{
    return ItemRecord::nameLine(record, ItemRecord::EmptyUnit::EmptyBrackets).simplified();
}

QString PurchaseLines::normalizeCompany(const QString& name)
{
    QString key;
    for (const QChar c : name.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            key += c;
    }
    return key;
}
