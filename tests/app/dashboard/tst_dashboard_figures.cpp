/*
 * Checks how raw dashboard rows become card figures, display categories, formatted texts and
 * sales-ranking bars. Most tests build JSON rows keyed by chart name, pass them to
 * DashboardFigures::card, or fill a DashboardCardData by hand and call derive(). They then compare
 * fields, or the texts DashboardCategoryCard::metricText makes from what
 * DashboardCategories::build returns. Each slot ending in _data fills rows that the slot of the
 * same name without it fetches by column name. The last test runs a full load against a local
 * backend with a mock clock, checking the loaded figures and the exact order of backend calls.
 */
#include "client_backend_fixture.h"
#include "dashboard/dashboard_category.h"
#include "dashboard/dashboard_figures.h"
#include "dashboard/dashboard_loader.h"
#include "dashboard/sales_ranking.h"
#include "mock_clock.h"
#include "platform/clock.h"
#include "shared/amounts.h"
#include "views/widgets/dashboard_category_card.h"

#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace localbackend;

namespace {

// Builds the chart-name-to-row map that DashboardFigures::card reads; if a chart name repeats,
// QHash::insert keeps the last row given.
QHash<QString, QJsonObject> rows(std::initializer_list<std::pair<const char*, QJsonObject>> list)
{
    QHash<QString, QJsonObject> out;
    for (const auto& [chart, row] : list)
        out.insert(QString::fromLatin1(chart), row);
    return out;
}

// Returns the first metric with the given label across all categories, or nullptr when none
// matches; the pointer points into the list passed in, so it is only valid while that list lives.
const DashboardMetric* metric(const QList<DashboardCategory>& categories, const QString& label)
{
    for (const DashboardCategory& c : categories) {
        for (const DashboardMetric& m : c.metrics) {
            if (m.label == label)
                return &m;
        }
    }
    return nullptr;
}

// Makes one charta row per value, with cntc as the day's amount and record dates 2026-03-01,
// 2026-03-02 and so on; the day is written as a single digit, so this suits up to nine values.
QJsonArray chartRows(const QList<double>& values)
{
    QJsonArray out;
    for (int i = 0; i < values.size(); ++i)
        out.append(QJsonObject { { "record_date", QStringLiteral("2026-03-0%1").arg(i + 1) },
                                 { "chart", "charta" },
                                 { "cntc", values.at(i) } });
    return out;
}

/// Every figure of the card its own amount, and every count 100 above its amount.
DashboardCardData distinctCard()
{
    // With every amount and count unique, a metric wired to the wrong field shows a number no
    // other figure has, and its row fails. profitPercent 5 is what Sales Profit shows as its count
    // text, and cashBox has no count.
    DashboardCardData c;
    c.salesSlp = 1;
    c.salesCount = 101;
    c.returnSlp = 2;
    c.salesReturnCount = 102;
    c.netSales = 3;
    c.salesProfit = 4;
    c.profitPercent = 5;
    c.netProfit = 6;
    c.returnRefund = 7;
    c.returnRefundCount = 107;
    c.itemsCount = 8;
    c.visitedCustomers = 9;
    c.ppc = 10;
    c.ppcCount = 110;
    c.prt = 11;
    c.prtCount = 111;
    c.transferValue = 12;
    c.transferCount = 112;
    c.damageValue = 13;
    c.damageCount = 113;
    c.expireValue = 14;
    c.expireCount = 114;
    c.expireReturnValue = 15;
    c.expireReturnCount = 115;
    c.adjustmentValue = 16;
    c.adjustmentCount = 116;
    c.otc = 17;
    c.otcCount = 117;
    c.spc = 18;
    c.spcCount = 118;
    c.bpc = 19;
    c.bpcCount = 119;
    c.cashInValue = 20;
    c.cashInCount = 120;
    c.cashOutValue = 21;
    c.cashOutCount = 121;
    c.dcl = 22;
    c.dclCount = 122;
    c.dsl = 23;
    c.dslCount = 123;
    c.cashBox = 24;
    return c;
}

} // namespace

class TstDashboardFigures : public QObject
{
    Q_OBJECT
private slots:
    // Text cells are trimmed and parsed. The words NULL and False, empty text, unparsable text,
    // booleans (even true) and JSON null all read as 0.
    void cellsReadAsNumbers_data()
    {
        QTest::addColumn<QJsonValue>("cell");
        QTest::addColumn<double>("value");
        QTest::newRow("blanks around") << QJsonValue(" 12.5 ") << 12.5;
        QTest::newRow("NULL") << QJsonValue("NULL") << 0.0;
        QTest::newRow("False") << QJsonValue("False") << 0.0;
        QTest::newRow("empty") << QJsonValue("") << 0.0;
        QTest::newRow("not a number") << QJsonValue("abc") << 0.0;
        QTest::newRow("true") << QJsonValue(true) << 0.0;
        QTest::newRow("null") << QJsonValue() << 0.0;
        QTest::newRow("number") << QJsonValue(-7.25) << -7.25;
    }
    void cellsReadAsNumbers()
    {
        QFETCH(QJsonValue, cell);
        QFETCH(double, value);
        // The bare cell reader and the row-and-column reader must agree on every case.
        QCOMPARE(DashboardFigures::toDouble(cell), value);
        QCOMPARE(DashboardFigures::readValue(QJsonObject { { "cnta", cell } }, "cnta"), value);
    }

    // Counts are truncated toward zero, so 3.9 gives 3 and -3.9 gives -3. Text must be a whole
    // number: "4" gives 4 but "4.0" gives 0.
    void countCells_data()
    {
        QTest::addColumn<QJsonValue>("cell");
        QTest::addColumn<qint64>("count");
        QTest::newRow("3.9") << QJsonValue(3.9) << qint64(3);
        QTest::newRow("-3.9") << QJsonValue(-3.9) << qint64(-3);
        QTest::newRow("text 4") << QJsonValue("4") << qint64(4);
        QTest::newRow("text 4.0") << QJsonValue("4.0") << qint64(0);
        QTest::newRow("integer") << QJsonValue(qint64(9)) << qint64(9);
        QTest::newRow("true") << QJsonValue(true) << qint64(0);
    }
    void countCells()
    {
        QFETCH(QJsonValue, cell);
        QFETCH(qint64, count);
        QCOMPARE(DashboardFigures::readCount(QJsonObject { { "cnth", cell } }, "cnth"), count);
    }

    void missingRowsAndCellsAreZero()
    {
        // An absent row (std::nullopt) and a row that lacks the column both give 0.
        QCOMPARE(DashboardFigures::readValue(std::nullopt, "cnta"), 0.0);
        QCOMPARE(DashboardFigures::readCount(std::nullopt, "cnta"), qint64(0));
        QCOMPARE(DashboardFigures::readCount(QJsonObject { { "cntb", 5 } }, "cnta"), qint64(0));
        // With no rows at all every figure is 0; profitPercent stays 0 when there are no gross
        // sales.
        const DashboardCardData none = DashboardFigures::card({});
        QCOMPARE(none.netSales, 0.0);
        QCOMPARE(none.profitPercent, 0.0);
        QCOMPARE(none.cashBox, 0.0);
        QCOMPARE(none.salesCount, qint64(0));
    }

    void profitPercentIsOverGrossSales()
    {
        // Worked through: netSales 1000 - 200 = 800, netByp 600 - 120 = 480, netMrp 1300 - 260 =
        // 1040 (the text "1300" parses), profit 800 - 480 = 320. The percentage is 320 / 1000 =
        // 32%, taken over gross sales; over net sales it would be 40%.
        const DashboardCardData c
            = DashboardFigures::card(rows({ { "charta", { { "cntc", 1000 }, { "cnta", 600 }, { "cntb", "1300" } } },
                                            { "chartc", { { "cntc", 200 }, { "cnta", 120 }, { "cntb", 260 } } } }));
        QCOMPARE(c.netSales, 800.0);
        QCOMPARE(c.netByp, 480.0);
        QCOMPARE(c.netMrp, 1040.0);
        QCOMPARE(c.salesProfit, 320.0);
        QCOMPARE(c.profitPercent, 32.0);
    }

    void negativeNetSalesHaveNoPercentage()
    {
        // Only a return: net sales 0 - 50 = -50 and profit -50 - (-30) = -20. With no gross sales
        // the percentage is 0.
        const DashboardCardData c = DashboardFigures::card(rows({ { "chartc", { { "cntc", 50 }, { "cnta", 30 } } } }));
        QCOMPARE(c.netSales, -50.0);
        QCOMPARE(c.salesProfit, -20.0);
        QCOMPARE(c.profitPercent, 0.0);
    }

    void netProfitExpensesAndCashBox()
    {
        // derive() fills the computed fields: profit 100 with no cost, expenses 10 + 20 + 5 = 35,
        // net profit 100 - 35 = 65.
        DashboardCardData c;
        c.salesSlp = 100;
        c.otc = 10;
        c.spc = 20;
        c.bpc = 5;
        c.derive();
        QCOMPARE(c.netProfit, 65.0);
        QCOMPARE(c.expenseTotal(), 35.0);

        // Net sales 500, purchase return 40, cash in 100, dues collected 60, other cost 10, salary 20, bonus 5,
        // cash out 30, purchase 200, due sales 70. The summary reads dues collected from cntg, due sales from cntf.
        const DashboardCardData box = DashboardFigures::card(rows({
            { "charta", { { "cntc", 500 } } },
            { "chartb",
              { { "cnta", 10 },
                { "cntb", 20 },
                { "cntc", 5 },
                { "cntd", 30 },
                { "cnte", 100 },
                { "cntf", 70 },
                { "cntg", 60 },
                { "cnth", 200 } } },
            { "chartc", { { "cnth", 40 } } },
        }));
        QCOMPARE(box.dcl, 60.0);
        QCOMPARE(box.dsl, 70.0);
        // Cash box 500 + 40 + 100 + 60 - 10 - 20 - 5 - 30 - 200 - 70 = 365. Net purchase is
        // purchase less purchase return, 200 - 40 = 160.
        QCOMPARE(box.cashBox, 365.0);
        QCOMPARE(box.netPurchase(), 160.0);
    }

    // Due sales are booked in cntf and dues collected in cntg, their counts alike: 100 in cntf and 40 in cntg is
    // DSL 100 and DCL 40, on the summary and in the record dialog alike.
    void dueColumnsReadAsTheServerBooksThem()
    {
        // Distinct amounts in cntf and cntg catch a swap: cash box 120 + 40 collected - 100 due =
        // 60. The counts 2 and 1 come from the same columns of chart_countb.
        const DashboardCardData day = DashboardFigures::card(rows({
            { "charta", { { "cntc", 120 } } },
            { "chartb", { { "cntf", 100 }, { "cntg", 40 } } },
            { "chart_countb", { { "cntf", 2 }, { "cntg", 1 } } },
        }));
        QCOMPARE(day.dcl, 40.0);
        QCOMPARE(day.dsl, 100.0);
        QCOMPARE(day.cashBox, 60.0);
        QCOMPARE(day.dclCount, qint64(1));
        QCOMPARE(day.dslCount, qint64(2));
    }

    void everyColumnReachesItsField()
    {
        // Every value is unique, so each comparison below pins one chart-and-column pair to one
        // field.
        const DashboardCardData c = DashboardFigures::card(rows({
            { "product", { { "cnta", 1 }, { "cntb", 2.5 }, { "cntc", 3 }, { "cntg", 4.5 }, { "cnth", 5 } } },
            { "chart_counta", { { "cnta", 6 }, { "cntf", 7 }, { "cnth", 8 } } },
            { "chart_countb", { { "cntd", 9 }, { "cntf", 10 }, { "cntg", 11 }, { "cnth", 12 } } },
            { "sell_items", { { "cnta", 13 } } },
        }));
        QCOMPARE(c.salesReturnCount, qint64(1));
        QCOMPARE(c.transferValue, 2.5);
        QCOMPARE(c.transferCount, qint64(3));
        QCOMPARE(c.expireReturnValue, 4.5);
        QCOMPARE(c.expireReturnCount, qint64(5));
        QCOMPARE(c.otcCount, qint64(6));
        QCOMPARE(c.visitedCustomers, qint64(7));
        QCOMPARE(c.salesCount, qint64(8));
        QCOMPARE(c.ppcCount, qint64(9));
        QCOMPARE(c.dslCount, qint64(10));
        QCOMPARE(c.dclCount, qint64(11));
        QCOMPARE(c.returnRefundCount, qint64(12));
        QCOMPARE(c.itemsCount, qint64(13));
    }

    void stockProfitWithoutStockAtMrp()
    {
        // stockProfit is cntc less cntb, 0 - 250 = -250. With cntc at 0 the percent text is 0.00%;
        // with 75 and 100 it is (100 - 75) / 100 = 25.00%, taken over cntc.
        const DashboardCardData s = DashboardFigures::stockRecord(QJsonObject { { "cntb", 250 }, { "cntc", 0 } });
        QCOMPARE(s.stockProfit(), -250.0);
        QCOMPARE(s.stockProfitPercentText(), QString("0.00%"));
        const DashboardCardData t = DashboardFigures::stockRecord(QJsonObject { { "cntb", 75 }, { "cntc", 100 } });
        QCOMPARE(t.stockProfitPercentText(), QString("25.00%"));
        // A stock record leaves the sales fields at 0.
        QCOMPARE(t.salesSlp, 0.0);
    }

    // readOverview reads total_products and total_suppliers from the object in the array. A
    // missing suppliers key gives 0, while a fractional or text value in either key throws
    // std::runtime_error.
    void overviewCounts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<qint64>("products");
        QTest::addColumn<qint64>("suppliers");
        QTest::newRow("integers") << QByteArray(R"([{"total_products":12,"total_suppliers":3}])") << false << qint64(12)
                                  << qint64(3);
        QTest::newRow("no suppliers") << QByteArray(R"([{"total_products":12}])") << false << qint64(12) << qint64(0);
        // Qt's JSON model keeps an integral number as an integer, so 12.0 on the wire reads as 12.
        QTest::newRow("12.0") << QByteArray(R"([{"total_products":12.0}])") << false << qint64(12) << qint64(0);
        QTest::newRow("12.5") << QByteArray(R"([{"total_products":12.5}])") << true << qint64(0) << qint64(0);
        QTest::newRow("text") << QByteArray(R"([{"total_products":"12"}])") << true << qint64(0) << qint64(0);
        QTest::newRow("text suppliers") << QByteArray(R"([{"total_products":1,"total_suppliers":"3"}])") << true
                                        << qint64(0) << qint64(0);
    }
    void overviewCounts()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        QFETCH(qint64, products);
        QFETCH(qint64, suppliers);
        const QJsonValue answer = QJsonDocument::fromJson(json).array();
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, DashboardFigures::readOverview(answer));
            return;
        }
        const auto o = DashboardFigures::readOverview(answer);
        QVERIFY(o);
        QCOMPARE(o->products, products);
        QCOMPARE(o->suppliers, suppliers);
        // An empty array gives an empty optional, not an exception; this check runs only for rows
        // that do not throw.
        QVERIFY(!DashboardFigures::readOverview(QJsonArray()));
    }

    void figureTexts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("money with count") << "Sales" << QString("৳ 1,234.00 (5)");
        QTest::newRow("count as figure") << "Items counts" << QString("12.00");
        QTest::newRow("negative") << "Net Sales" << QString("৳ -50.00");
    }
    void figureTexts()
    {
        QFETCH(QString, label);
        QFETCH(QString, text);
        // Sales 1234 with count 5 against returns of 1284 give net sales -50; returnByp 0 keeps
        // the returned byp out of the profit.
        DashboardCardData c;
        c.salesSlp = 1234;
        c.salesCount = 5;
        c.itemsCount = 12;
        c.returnSlp = 1284;
        c.returnByp = 0;
        c.derive();
        const auto categories = DashboardCategories::build(c, DashboardCategories::summary());
        const DashboardMetric* m = metric(categories, label);
        QVERIFY(m);
        // Money metrics show the currency prefix, thousands grouping and two decimals, with the
        // count in parentheses. A metric with an empty prefix, such as Items counts, shows the
        // bare figure. A negative amount puts its minus sign after the prefix.
        QCOMPARE(DashboardCategoryCard::metricText(*m), text);
    }

    void profitPercentTextAfterTheProfit()
    {
        // 1000 - 680 = 320 profit, which is 32% of gross sales, shown in parentheses after the
        // amount.
        DashboardCardData c;
        c.salesSlp = 1000;
        c.salesByp = 680;
        c.derive();
        const auto categories = DashboardCategories::build(c, DashboardCategories::summary());
        QCOMPARE(DashboardCategoryCard::metricText(*metric(categories, "Sales Profit")), QString("৳ 320.00 (32.00%)"));
        // No sales but returns: the percentage stays 0.
        DashboardCardData r;
        // Net sales -50 and net byp -30 give profit -20; with no gross sales the text shows 0.00%.
        r.returnSlp = 50;
        r.returnByp = 30;
        r.derive();
        const auto returned = DashboardCategories::build(r, DashboardCategories::summary());
        QCOMPARE(DashboardCategoryCard::metricText(*metric(returned, "Sales Profit")), QString("৳ -20.00 (0.00%)"));
    }

    void eachFigureShowsItsOwnAmountAndCount_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QColor>("color");
        const QColor green(0x4C, 0xAF, 0x50), red(0xF4, 0x43, 0x36), blue(0x21, 0x96, 0xF3);
        const QColor purple(0x9C, 0x27, 0xB0), indigo(0x3F, 0x51, 0xB5), orange(0xFF, 0x98, 0x00);
        // Expected layout of every metric. Net Purchase is PPC less PRT, 10 - 11 = -1, and Total
        // is 17 + 18 + 19 = 54. Sales Profit's count text is profitPercent 5 written as a
        // percentage. A null count means the metric carries no count text at all.
        const struct
        {
            int category;
            int position;
            const char* label;
            double value;
            const char* count;
            QColor color;
        } figures[] = {
            { 0, 0, "Sales", 1, "101", green },
            { 0, 1, "Sales Return", 2, "102", red },
            { 0, 2, "Net Sales", 3, nullptr, green },
            { 0, 3, "Sales Profit", 4, "5.00%", blue },
            { 0, 4, "Net Profit()", 6, nullptr, blue },
            { 0, 5, "Return Refund", 7, "107", red },
            { 0, 6, "Items counts", 8, nullptr, purple },
            { 0, 7, "Visited Customers", 9, nullptr, purple },
            { 1, 0, "PPC", 10, "110", red },
            { 1, 1, "PRT", 11, "111", green },
            { 1, 2, "Net Purchase", -1, nullptr, red },
            { 1, 3, "Transfer", 12, "112", indigo },
            { 2, 0, "Damage Entry", 13, "113", orange },
            { 2, 1, "Expire Entry", 14, "114", orange },
            { 2, 2, "Expire Return", 15, "115", orange },
            { 2, 3, "Adjustment", 16, "116", purple },
            { 3, 0, "OTC", 17, "117", red },
            { 3, 1, "SPC", 18, "118", QColor(0xFF, 0x57, 0x22) },
            { 3, 2, "BPC", 19, "119", QColor(0xE9, 0x1E, 0x63) },
            { 3, 3, "Total", 54, nullptr, QColor(0xFF, 0x52, 0x52) },
            { 4, 0, "Cash in", 20, "120", green },
            { 4, 1, "Cash out", 21, "121", red },
            { 5, 0, "DCL", 22, "122", green },
            { 5, 1, "DSL", 23, "123", red },
            { 6, 0, "Cash Box Balance", 24, nullptr, blue },
        };
        for (const auto& f : figures) {
            QTest::newRow(f.label) << f.category << f.position << QString::fromLatin1(f.label) << f.value
                                   << (f.count ? QString::fromLatin1(f.count) : QString()) << f.color;
        }
    }
    void eachFigureShowsItsOwnAmountAndCount()
    {
        QFETCH(int, category);
        QFETCH(int, position);
        QFETCH(QString, label);
        QFETCH(double, value);
        QFETCH(QString, count);
        QFETCH(QColor, color);
        // The summary options plus the cash box category give seven categories.
        DashboardCategories::Options options = DashboardCategories::summary();
        options.cashBoxCategory = true;
        const auto categories = DashboardCategories::build(distinctCard(), options);
        QList<qsizetype> sizes;
        for (const DashboardCategory& c : categories)
            sizes << c.metrics.size();
        // 8 + 4 + 4 + 4 + 2 + 2 + 1 = 25 metrics, one per table row. Checking this on every row
        // makes a dropped or added metric fail whatever position the row checks.
        QCOMPARE(sizes, (QList<qsizetype> { 8, 4, 4, 4, 2, 2, 1 }));
        const DashboardMetric& m = categories.at(category).metrics.at(position);
        QCOMPARE(m.label, label);
        QCOMPARE(m.value, value);
        QCOMPARE(m.countText.value_or(QString()), count);
        QCOMPARE(m.color, color);
        // Rows with a null count must have no countText, not an empty one.
        QCOMPARE(m.countText.has_value(), !count.isEmpty());
    }

    void emptyRecordsShowZeros()
    {
        // Without the cash box category the summary has six categories.
        const auto categories = DashboardCategories::build(DashboardCardData::empty(), DashboardCategories::summary());
        QCOMPARE(categories.size(), 6);
        // The expected text depends on the metric's form: Sales Profit with a percentage, an empty
        // prefix as a bare figure, counted money with (0), and other money alone.
        for (const DashboardCategory& c : categories) {
            for (const DashboardMetric& m : c.metrics) {
                const QString text = DashboardCategoryCard::metricText(m);
                if (m.label == QLatin1String("Sales Profit"))
                    QCOMPARE(text, QString("৳ 0.00 (0.00%)"));
                else if (m.prefix.isEmpty())
                    QCOMPARE(text, QString("0.00"));
                else if (m.countText)
                    QCOMPARE(text, QString("৳ 0.00 (0)"));
                else
                    QCOMPARE(text, QString("৳ 0.00"));
            }
        }
        // The current stock category's last metric shows an amount with a percentage, 0.00% when
        // all inputs are zero.
        const DashboardCategory stock = DashboardCategories::currentStock(DashboardCardData::empty(), 0, 0);
        QCOMPARE(DashboardCategoryCard::metricText(stock.metrics.last()), QString("৳ 0.00 (0.00%)"));
    }

    void recordDialogCategories()
    {
        // cashFlowLabels renames the cash flow metrics, so the first reads CIN instead of Cash in.
        // With cashBoxCategory on, the cash box balance category comes last.
        DashboardCategories::Options o = DashboardCategories::summary();
        o.cashFlowLabels = true;
        o.cashBoxCategory = true;
        const auto categories = DashboardCategories::build(DashboardCardData::empty(), o);
        QCOMPARE(categories.size(), 7);
        QCOMPARE(categories.at(4).title, QString("Cash Flow"));
        QCOMPARE(categories.at(4).metrics.first().label, QString("CIN"));
        QCOMPARE(categories.last().metrics.first().label, QString("Cash Box Balance"));
    }

    void groupedText_data()
    {
        // Amounts are rounded to two decimals before grouping, so 999.999 gives 1,000.00. A value
        // that rounds to zero, such as -0.001, shows no minus sign.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1234.5") << 1234.5 << "1,234.50";
        QTest::newRow("negative millions") << -1234567.891 << "-1,234,567.89";
        QTest::newRow("small") << 999.999 << "1,000.00";
        QTest::newRow("hair below zero") << -0.001 << "0.00";
        QTest::newRow("hundreds") << 123.0 << "123.00";
    }
    void groupedText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Amounts::groupedTotal(value), text);
    }

    void periodKeys()
    {
        // Day, month and year keys are zero-padded prefixes of the same date; two() pads a number
        // to two digits.
        const QDate d(2026, 3, 5);
        QCOMPARE(DashboardFigures::dayKey(d), QString("2026-03-05"));
        QCOMPARE(DashboardFigures::monthKey(d), QString("2026-03"));
        QCOMPARE(DashboardFigures::yearKey(d), QString("2026"));
        QCOMPARE(DashboardFigures::two(7), QString("07"));
        QCOMPARE(DashboardFigures::two(12), QString("12"));
    }

    void rankingOfFourDays()
    {
        // Daily amounts of 100, 50, 100 and 0.
        const QJsonArray days = chartRows({ 100, 50, 100, 0 });
        // Date order, ascending (true), with 2026-03-04 marked as today.
        const auto byDate = SalesRanking::bars(days, SalesRanking::Arrangement::Date, true, QDate(2026, 3, 4));
        QList<int> ranks;
        QList<double> heights;
        for (const auto& b : byDate) {
            ranks << b.rank;
            heights << b.height;
        }
        // Dense ranking: equal amounts share rank 1 and the next amount takes 2, not 3. Heights
        // scale to the largest amount, 100 to 122 and 50 to 61, and a zero day still gets a bar of
        // height 6.
        QCOMPARE(ranks, QList<int>({ 1, 2, 1, 3 }));
        QCOMPARE(heights, QList<double>({ 122, 61, 122, 6 }));
        // dateText is the month and day of record_date; only the bar whose date equals the given
        // date is marked today.
        QCOMPARE(byDate.last().dateText, QString("03-04"));
        QVERIFY(byDate.last().today);
        QVERIFY(!byDate.first().today);
        QCOMPARE(byDate.first().valueText, QString("100"));

        const auto byRank = SalesRanking::bars(days, SalesRanking::Arrangement::Rank, true, QDate());
        QStringList order, rankTexts;
        for (const auto& b : byRank) {
            order << b.recordDate;
            rankTexts << b.rankText;
        }
        // Sorted by rank, ties keep date order. rankText shows the rank, then the bar's position
        // in the displayed list: 03-03 is rank 1 shown second, so it reads Rank 1/2.
        QCOMPARE(order, QStringList({ "2026-03-01", "2026-03-03", "2026-03-02", "2026-03-04" }));
        QCOMPARE(rankTexts, QStringList({ "Rank 1/1", "Rank 1/2", "Rank 2/3", "Rank 3/4" }));

        // Descending date order puts 03-04 first; its position is 1, so its text reads Rank 3/1.
        const auto newestFirst = SalesRanking::bars(days, SalesRanking::Arrangement::Date, false, QDate());
        QCOMPARE(newestFirst.first().recordDate, QString("2026-03-04"));
        QCOMPARE(newestFirst.first().rankText, QString("Rank 3/1"));
        // Descending rank order puts the largest rank number, the zero day, first.
        const auto highestRankFirst = SalesRanking::bars(days, SalesRanking::Arrangement::Rank, false, QDate());
        QCOMPARE(highestRankFirst.first().rank, 3);
    }

    void allZeroDaysAreShortRedBarsOfRankOne()
    {
        // With every amount at 0, each bar takes the minimum height 6, shares rank 1 and gets the
        // fixed colour checked below.
        const auto bars = SalesRanking::bars(chartRows({ 0, 0, 0 }), SalesRanking::Arrangement::Date, true, QDate());
        for (const auto& b : bars) {
            QCOMPARE(b.height, 6.0);
            QCOMPARE(b.rank, 1);
            QCOMPARE(b.color, QColor(0xEF, 0x44, 0x44));
        }
        // blend maps a share to a colour; an input above 1 gives the same colour as 1.
        QCOMPARE(SalesRanking::blend(1), QColor(0x16, 0xA3, 0x4A));
        QCOMPARE(SalesRanking::blend(0.5), QColor(0xEA, 0xB3, 0x08));
        QCOMPARE(SalesRanking::blend(7), QColor(0x16, 0xA3, 0x4A));
    }

    void chartRangeInCalendarDays()
    {
        // The range counts calendar days including the given one: 15 days ending on 2026-03-10
        // start 14 days earlier, on 2026-02-24.
        QCOMPARE(DashboardFigures::chartFirstDay(QDateTime(QDate(2026, 3, 10), QTime(9, 0)), 15), QDate(2026, 2, 24));
        // Summer time starts on 2026-03-29 in Berlin: that day has 23 hours. Six 24-hour steps back from just after
        // midnight on 2026-03-30 would land on 03-23; the range starts on 03-24.
        const QTimeZone berlin("Europe/Berlin");
        // Without time zone data the zone is invalid, and the test stops here instead of comparing
        // meaningless dates.
        QVERIFY(berlin.isValid());
        const QDateTime afterChange(QDate(2026, 3, 30), QTime(0, 30), berlin);
        QCOMPARE(afterChange.addSecs(-6 * 24 * 3600).date(), QDate(2026, 3, 23));
        QCOMPARE(DashboardFigures::chartFirstDay(afterChange, 7), QDate(2026, 3, 24));
    }

    void oneLoadReadsThePeriodsInOrderAndThenTheOverview()
    {
        std::unique_ptr<ClientBackendFixture> fx;
        LocalBackend* backend = nullptr;
        SupabaseClient* client = nullptr;
        DemoShop shop;
        // Fills fx, backend, client and shop; the test stops if the demo shop cannot be started.
        QVERIFY(ClientBackendFixture::startDemoShop(fx, backend, client, shop));
        // The mock clock fixes today as 2026-03-10, which sets the day, month and year keys the
        // loader asks for.
        MockClock clock(QDateTime(QDate(2026, 3, 10), QTime(11, 0)));
        // One daily row, with cntc "1000" as text and cnta 600, so today's sales are 1000 and the
        // profit is 1000 - 600 = 400. Month sales stay 0 because the row exists only in the daily
        // table.
        backend->insertRow("daily_other_record",
                           { { "owner_uid", shop.uid },
                             { "chart", "charta" },
                             { "record_date", "2026-03-10" },
                             { "cntc", "1000" },
                             { "cnta", 600 } });
        // The demo shop's own records (its staff pay) may have made this year's counter row already.
        const QJsonObject yearRow { { "owner_uid", shop.uid }, { "chart", "chart_counta" }, { "record_date", "2026" } };
        // Inserts or updates the year counter row so that cnth is 42 either way; chart_counta cnth
        // feeds the sales count.
        if (backend->rows("year_other_record", yearRow).isEmpty()) {
            QJsonObject row = yearRow;
            row.insert("cnth", 42);
            backend->insertRow("year_other_record", row);
        } else {
            backend->updateRows("year_other_record", yearRow, { { "cnth", 42 } });
        }
        // Clearing the log here leaves only the loader's own calls for the order check.
        backend->clearCallLog();
        auto dashboard = std::make_shared<SupabaseDashboardBackend>(client);
        const DashboardSnapshot s = awaitOk(DashboardLoader::loadDashboard(dashboard, shop.uid, clock.now().date()));
        QCOMPARE(s.today.salesSlp, 1000.0);
        QCOMPARE(s.today.salesProfit, 400.0);
        QCOMPARE(s.month.salesSlp, 0.0);
        QCOMPARE(s.year.salesCount, qint64(42));
        // Stock and overview come from the demo shop's own data, so only their presence is
        // checked.
        QVERIFY(s.stock.stockMrp > 0);
        QVERIFY(s.overview);
        QVERIFY(s.overview->products > 0);

        QStringList calls;
        // REST calls become table:chart:key, with the first three characters of each filter value
        // dropped. RPC calls keep only their name, and calls of any other kind are left out.
        for (const CallRecord& r : backend->callLog()) {
            if (r.kind == QLatin1String("rest"))
                calls << r.name + QLatin1Char(':') + r.args.toObject().value("chart").toString().mid(3)
                        + QLatin1Char(':') + r.args.toObject().value("record_date").toString().mid(3);
            else if (r.kind == QLatin1String("rpc"))
                calls << r.name;
        }
        QStringList expected;
        // Expected order: for each period table in turn, one request per card chart in
        // cardCharts() order, then the memo count from the total table, then the stock overview
        // RPC. Any extra, missing or reordered call fails the comparison.
        const QList<QPair<QString, QString>> periods { { "daily_other_record", "2026-03-10" },
                                                       { "month_other_record", "2026-03" },
                                                       { "year_other_record", "2026" },
                                                       { "total_other_record", "total" } };
        for (const auto& [table, key] : periods) {
            for (const QString& chart : DashboardFigures::cardCharts())
                expected << table + QLatin1Char(':') + chart + QLatin1Char(':') + key;
        }
        expected << "total_other_record:memo_count:total"
                 << "get_stock_sales_overview";
        QCOMPARE(calls, expected);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstDashboardFigures)
#include "tst_dashboard_figures.moc"
