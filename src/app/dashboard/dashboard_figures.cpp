/*
 * Reads a period's counter rows into a DashboardCardData and shapes the period keys the dashboard
 * queries use. card takes the rows keyed by row kind, the names cardCharts lists. It copies each
 * column into its figure through readValue or readCount, which answer 0 for a missing row or
 * column, then calls derive. stockRecord reads only the stock's two figures. readOverview takes
 * the product and supplier counts from the procedure's first row. The key functions write a date
 * as a day, month or year key.
 */
#include "dashboard/dashboard_figures.h"

#include "shared/amounts.h"

#include <QJsonArray>

#include <algorithm>
#include <stdexcept>

// The row kinds card reads; the function-local static list is built once, on the first call.
const QStringList& DashboardFigures::cardCharts()
{
    static const QStringList charts { QStringLiteral("charta"),       QStringLiteral("chartb"),
                                      QStringLiteral("chartc"),       QStringLiteral("product"),
                                      QStringLiteral("chart_counta"), QStringLiteral("sell_items"),
                                      QStringLiteral("chart_countb") };
    return charts;
}

double DashboardFigures::toDouble(const QJsonValue& value)
{
    // Amounts reads null and true/false as 0 and any text that is not a finite number ("NULL", "false") as 0.
    return Amounts::toDouble(value.toVariant());
}

// A row that is absent or lacks the column reads as 0, so a period without records shows zeros
// rather than failing.
double DashboardFigures::readValue(const std::optional<QJsonObject>& row, const QString& column)
{
    if (!row || !row->contains(column))
        return 0;
    return toDouble(row->value(column));
}

qint64 DashboardFigures::readCount(const std::optional<QJsonObject>& row, const QString& column)
{
    if (!row || !row->contains(column))
        return 0;
    return Amounts::toInt(row->value(column).toVariant());
}

DashboardCardData DashboardFigures::card(const QHash<QString, QJsonObject>& rows)
{
    // A row kind absent from rows becomes nothing, which every read below turns into 0.
    const auto rowOf = [&rows](const char* chart) -> std::optional<QJsonObject> {
        const auto it = rows.constFind(QString::fromLatin1(chart));
        if (it == rows.constEnd())
            return std::nullopt;
        return *it;
    };
    const auto charta = rowOf("charta");
    const auto chartb = rowOf("chartb");
    const auto chartc = rowOf("chartc");
    const auto product = rowOf("product");
    const auto counta = rowOf("chart_counta");
    const auto items = rowOf("sell_items");
    const auto countb = rowOf("chart_countb");
    const auto v = [](const std::optional<QJsonObject>& row, const char* column) {
        return readValue(row, QString::fromLatin1(column));
    };
    const auto n = [](const std::optional<QJsonObject>& row, const char* column) {
        return readCount(row, QString::fromLatin1(column));
    };

    // The same column name means different figures in different row kinds: cntb of charta is the
    // sales MRP while cntb of chartb is salary paid, so each figure names both its row and its
    // column.
    DashboardCardData c;
    c.otc = v(chartb, "cnta");
    c.spc = v(chartb, "cntb");
    c.bpc = v(chartb, "cntc");
    c.cashOutValue = v(chartb, "cntd");
    c.cashInValue = v(chartb, "cnte");
    // Every page reads the two due columns the way the server books them: dues collected in `cntg`, due sales in
    // `cntf`, as their counts in "chart_countb".
    c.dcl = v(chartb, "cntg");
    c.dsl = v(chartb, "cntf");
    c.salesMrp = v(charta, "cntb");
    c.salesByp = v(charta, "cnta");
    c.salesSlp = v(charta, "cntc");
    c.ppc = v(chartb, "cnth");
    c.returnRefund = v(chartc, "cntg");
    c.prt = v(chartc, "cnth");
    c.damageValue = v(chartc, "cntd");
    c.expireValue = v(chartc, "cnte");
    c.adjustmentValue = v(chartc, "cntf");
    c.returnMrp = v(chartc, "cntb");
    c.returnByp = v(chartc, "cnta");
    c.returnSlp = v(chartc, "cntc");
    c.visitedCustomers = n(counta, "cntf");
    c.salesCount = n(counta, "cnth");
    c.itemsCount = n(items, "cnta");
    c.otcCount = n(counta, "cnta");
    c.spcCount = n(counta, "cntb");
    c.bpcCount = n(counta, "cntc");
    c.cashOutCount = n(counta, "cntd");
    c.cashInCount = n(counta, "cnte");
    c.damageCount = n(countb, "cnta");
    c.expireCount = n(countb, "cntb");
    c.adjustmentCount = n(countb, "cntc");
    c.ppcCount = n(countb, "cntd");
    c.prtCount = n(countb, "cnte");
    c.dslCount = n(countb, "cntf");
    c.dclCount = n(countb, "cntg");
    c.returnRefundCount = n(countb, "cnth");
    c.salesReturnCount = n(product, "cnta");
    c.transferValue = v(product, "cntb");
    c.transferCount = n(product, "cntc");
    c.expireReturnValue = v(product, "cntg");
    c.expireReturnCount = n(product, "cnth");
    // derive runs after every read figure is set, since net sales, the profits and the cash box
    // are computed from them.
    c.derive();
    return c;
}

// Only stockMrp and stockByp are set; every other figure stays 0 and derive is not called.
DashboardCardData DashboardFigures::stockRecord(const std::optional<QJsonObject>& memoCountRow)
{
    DashboardCardData c;
    c.stockMrp = readValue(memoCountRow, QStringLiteral("cntc"));
    c.stockByp = readValue(memoCountRow, QStringLiteral("cntb"));
    return c;
}

// Pads to at least two digits: 3 gives "03", 12 stays "12".
QString DashboardFigures::two(int number)
{
    return QString::number(number).rightJustified(2, QLatin1Char('0'));
}

// A four-digit year, then the two-digit month and day, joined by "-".
QString DashboardFigures::dayKey(const QDate& day)
{
    return QString::number(day.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + two(day.month())
        + QLatin1Char('-') + two(day.day());
}

QString DashboardFigures::monthKey(const QDate& day)
{
    // Unlike dayKey, the year here is written without padding.
    return QString::number(day.year()) + QLatin1Char('-') + two(day.month());
}

QString DashboardFigures::yearKey(const QDate& day)
{
    return QString::number(day.year());
}

// Only the first row is read. No rows gives nothing, while a missing, null or empty count reads as
// 0.
std::optional<DashboardFigures::Overview> DashboardFigures::readOverview(const QJsonValue& answer)
{
    const QJsonArray rows = answer.toArray();
    if (rows.isEmpty())
        return std::nullopt;
    const QJsonObject first = rows.first().toObject();
    const auto count = [&first](const char* name) -> qint64 {
        const QJsonValue v = first.value(QString::fromLatin1(name));
        if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty()))
            return 0;
        // A whole JSON number arrives as an integer; a fraction or a text is not a count.
        const QVariant variant = v.toVariant();
        if (variant.typeId() != QMetaType::LongLong && variant.typeId() != QMetaType::Int)
            throw std::runtime_error(std::string(name) + " is not an integer");
        return variant.toLongLong();
    };
    Overview o;
    o.products = count("total_products");
    o.suppliers = count("total_suppliers");
    return o;
}

QDate DashboardFigures::chartFirstDay(const QDateTime& now, int days)
{
    // The first day of a chart of days days that ends today: days 7 gives six days before today,
    // and days below 1 count as 1, which gives today alone.
    return now.date().addDays(-qint64(std::max(days, 1) - 1));
}
