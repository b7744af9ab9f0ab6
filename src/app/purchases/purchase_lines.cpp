#include "purchases/purchase_lines.h"

#include "shared/amounts.h"
#include "shared/item_record.h"

#include <cmath>

namespace {

// Products like 9.001 x 3 land a hair above or below their exact 3-decimal value in binary; the roundings below
// look through that noise so 27.003 stays 27.003 instead of becoming 27.004 (or 27.002).
constexpr double kNoise = 1e-7;

double floor3(double v)
{
    return std::floor(v * 1000.0 + kNoise) / 1000.0;
}

double ceil3(double v)
{
    return std::ceil(v * 1000.0 - kNoise) / 1000.0;
}

double readBack3(double v)
{
    return QString::number(v, 'f', 3).toDouble();
}

} // namespace

double PurchaseLines::number(const QVariantMap& row, const QString& column)
{
    const double v = Amounts::toDouble(row.value(column));
    return std::isfinite(v) ? v : 0.0;
}

double PurchaseLines::textNumber(const QString& text)
{
    const double v = Amounts::parseOr(text, 0.0);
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

double PurchaseLines::cut3(double value)
{
    return std::trunc(value * 1000.0) / 1000.0;
}

QString PurchaseLines::cut3Text(double value)
{
    return QString::number(cut3(value), 'f', 3);
}

double PurchaseLines::unitStep(double value)
{
    if (!(value > 0))
        return 0;
    return floor3(value) + 0.001;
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
    const double b = textNumber(totalBuyText);
    double p = (totalMrp - b) / totalMrp * 100.0;
    if (!std::isfinite(p))
        p = 0;
    p = std::clamp(p, 0.0, 100.0);
    return cut3Text(p);
}

double PurchaseLines::calcUnitBuy(const QVariantMap& row)
{
    const double q = number(row, QStringLiteral("qty"));
    const double m = number(row, QStringLiteral("dialog_mrp"));
    const double p = number(row, QStringLiteral("percent_text"));
    const double t = number(row, QStringLiteral("tbuy"));
    double unit = 0;
    if (t > 0 && q > 0) {
        unit = unitStep(t / q);
    } else if (q > 0 && m > 0) {
        const double line = unitStep(m * q - p * (m * q) / 100.0);
        unit = unitStep(line / q);
    }
    return readBack3(unit);
}

QString PurchaseLines::netPayText(const QList<QVariantMap>& rows)
{
    double sum = 0;
    for (const auto& r : rows) {
        const double q = number(r, QStringLiteral("qty"));
        if (q > 0)
            sum += ceil3(calcUnitBuy(r) * q);
    }
    return QString::number(ceil3(sum), 'f', 3);
}

QString PurchaseLines::pmrpText(const QString& mrpText, const QString& currentDpr)
{
    return QString::number(textNumber(mrpText) - textNumber(currentDpr), 'f', 2);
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
