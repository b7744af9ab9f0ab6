/*
 * Computes the figures of an open purchase list from its lines: each line's unit buy price, the
 * list totals, the net pay and the discount percent, plus the text helpers for typed numbers,
 * names and supplier keys. Every function is static and reads only its arguments. netPay builds on
 * calcUnitBuy, which builds on unitStep, so a change to the step's rounding moves every unit price
 * and the net pay together.
 */
#include "purchases/purchase_lines.h"

#include "shared/amounts.h"
#include "shared/item_record.h"
#include "shared/sale_amount.h"

#include <cmath>

// Total-buy mode applies when both total buy and qty are above 0; otherwise estimated mode needs
// qty and MRP above 0, and a line meeting neither gets 0. Estimated example: MRP 100, qty 2,
// percent 10 gives 200 - 20 = 180, stepped to 180.001, then 180.001 / 2 = 90.0005, stepped to
// 90.001.
double PurchaseLines::calcUnitBuy(const StockListLine& line)
{
    const double q = line.qty;
    const double m = line.mrp;
    double unit = 0;
    if (line.totalBuy > 0 && q > 0) {
        unit = unitStep(line.totalBuy / q);
    } else if (q > 0 && m > 0) {
        const double total = unitStep(m * q - line.percent * (m * q) / 100.0);
        unit = unitStep(total / q);
    }
    // A step lands a hair off its thousandths; the unit price keeps exactly three decimals.
    return SaleAmount::of(unit).value();
}

// A leading point is kept, so ".5x" gives ".5".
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

// The negated test also turns NaN into 0.
double PurchaseLines::unitStep(double value)
{
    if (!(value > 0))
        return 0;
    return Amounts::floorThousandth(value) + 0.001;
}

double PurchaseLines::totalMrp(const QList<StockListLine>& lines)
{
    double sum = 0;
    for (const StockListLine& line : lines)
        sum += line.qty * line.mrp;
    return sum;
}

double PurchaseLines::totalTbuy(const QList<StockListLine>& lines)
{
    double sum = 0;
    for (const StockListLine& line : lines)
        sum += line.totalBuy;
    return sum;
}

std::optional<bool> PurchaseLines::fixedHasTotalBuyMode(const QList<StockListLine>& lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    return lines.first().inTotalBuyMode();
}

// Example: Total MRP 200 and a buy text "150" give 25. A buy above the MRP clamps to 0, and an
// unreadable buy text counts as 0 and gives 100.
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

// Rounding each line's product up before adding lets the sum exceed the unrounded total by just
// under 0.001 per line.
double PurchaseLines::netPay(const QList<StockListLine>& lines)
{
    double sum = 0;
    for (const StockListLine& line : lines) {
        if (line.qty > 0)
            sum += Amounts::ceilThousandth(calcUnitBuy(line) * line.qty);
    }
    return Amounts::ceilThousandth(sum);
}

QString PurchaseLines::pmrpText(const QString& mrpText, double itemMrp)
{
    return Amounts::listAmount(Amounts::parseOr(mrpText, 0.0) - itemMrp);
}

QString PurchaseLines::displayName(const QVariantMap& record)
{
    return ItemRecord::nameLine(record, ItemRecord::EmptyUnit::EmptyBrackets).simplified();
}

// Lower-casing comes first, so capital letters survive and everything else is dropped: "A.B.
// Pharma" gives "abpharma".
QString PurchaseLines::normalizeCompany(const QString& name)
{
    QString key;
    for (const QChar c : name.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            key += c;
    }
    return key;
}
