/*
 * Turns one period's DashboardCardData into the titled metric groups the dashboard pages show, and
 * builds the current-stock card. Small helpers shape each metric: money adds the taka prefix and
 * an optional count text, counted pulls a value and its count from the card through member
 * pointers, countedFigures does that for a list in order, and plain makes an unprefixed figure.
 * build emits the groups in the order of summaryTitles, and its Options switch the cash labels and
 * the percentage text and can add a Cash Box group.
 */
#include "dashboard/dashboard_category.h"

#include "shared/amounts.h"

namespace {

// The colours mark the direction of money: green in or profit, red out, purple counts.
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kDeepPurple(0x67, 0x3A, 0xB7);
const QColor kIndigo(0x3F, 0x51, 0xB5);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kDeepOrange(0xFF, 0x57, 0x22);
const QColor kPink(0xE9, 0x1E, 0x63);
const QColor kRedAccent(0xFF, 0x52, 0x52);
const QColor kTeal(0x00, 0x96, 0x88);

// count, when given, is shown in parentheses after the amount; the suffix stays empty and the
// label is never bold.
DashboardMetric money(const QString& label, double value, const QColor& color,
                      std::optional<QString> count = std::nullopt)
{
    return DashboardMetric { label, value, color, DashboardCategories::kMoney, QString(), std::move(count), false };
}

using Card = DashboardCardData;

/// A figure of the card with the number of records behind it, shown as "৳ amount (count)".
struct CountedFigure
{
    // Latin-1 text, turned into the metric's label by counted.
    const char* label;
    // Member pointers let one table of figures read any pair of card fields: with value &Card::otc
    // and count &Card::otcCount, a card with otc 250 and otcCount 3 gives the amount 250 with
    // count text "3".
    double Card::*value;
    qint64 Card::*count;
    QColor color;
};

DashboardMetric counted(const Card& c, const CountedFigure& f)
{
    return money(QString::fromLatin1(f.label), c.*f.value, f.color, QString::number(c.*f.count));
}

// Keeps the order of the list it is given, so the order written in build is the order on screen.
QList<DashboardMetric> countedFigures(const Card& c, std::initializer_list<CountedFigure> figures)
{
    QList<DashboardMetric> out;
    out.reserve(qsizetype(figures.size()));
    for (const CountedFigure& f : figures)
        out << counted(c, f);
    return out;
}

// No prefix and no count, for figures that are not money, such as items and customers.
DashboardMetric plain(const QString& label, double value, const QColor& color, bool bold)
{
    return DashboardMetric { label, value, color, QString(), QString(), std::nullopt, bold };
}

} // namespace

const QString DashboardCategories::kMoney = QStringLiteral("৳ ");

DashboardCategories::Options DashboardCategories::summary()
{
    Options o;
    // The profit percentage goes through Amounts::groupedTotal; build writes the "%" after it.
    o.percentText = [](double v) { return Amounts::groupedTotal(v); };
    return o;
}

QStringList DashboardCategories::summaryTitles()
{
    return { QStringLiteral("Sales & Return"),     QStringLiteral("Purchase & Transfer"),
             QStringLiteral("Damage & Expires"),   QStringLiteral("Expense"),
             QStringLiteral("Manual Cash In/Out"), QStringLiteral("Due Flow") };
}

QList<DashboardCategory> DashboardCategories::build(const DashboardCardData& c, const Options& options)
{
    // An Options without percentText falls back to the summary page's formatting, so a default
    // Options still writes the percentage.
    const auto percent = options.percentText ? options.percentText : summary().percentText;
    QList<DashboardCategory> out;
    // Sales Profit carries its percentage as count text: percentText applied to profitPercent,
    // then "%". The counts of items and customers are plain bold figures, not money.
    out << DashboardCategory {
        QStringLiteral("Sales & Return"),
        QStringLiteral("cart"),
        kBlue,
        {
            counted(c, { "Sales", &Card::salesSlp, &Card::salesCount, kGreen }),
            counted(c, { "Sales Return", &Card::returnSlp, &Card::salesReturnCount, kRed }),
            money(QStringLiteral("Net Sales"), c.netSales, kGreen),
            money(QStringLiteral("Sales Profit"), c.salesProfit, kBlue, percent(c.profitPercent) + QLatin1Char('%')),
            money(QStringLiteral("Net Profit()"), c.netProfit, kBlue),
            counted(c, { "Return Refund", &Card::returnRefund, &Card::returnRefundCount, kRed }),
            plain(QStringLiteral("Items counts"), double(c.itemsCount), kPurple, true),
            plain(QStringLiteral("Visited Customers"), double(c.visitedCustomers), kPurple, true),
        },
    };
    // After the insert below, the order is PPC, PRT, Net Purchase, Transfer; Net Purchase is ppc
    // less prt, so 1000 and 150 give 850.
    QList<DashboardMetric> purchase
        = countedFigures(c,
                         {
                             { "PPC", &Card::ppc, &Card::ppcCount, kRed },
                             { "PRT", &Card::prt, &Card::prtCount, kGreen },
                             { "Transfer", &Card::transferValue, &Card::transferCount, kIndigo },
                         });
    // The net of purchases and their returns stands between them and the transfers.
    purchase.insert(2, money(QStringLiteral("Net Purchase"), c.netPurchase(), kRed));
    out << DashboardCategory { QStringLiteral("Purchase & Transfer"), QStringLiteral("box"), kDeepPurple, purchase };
    out << DashboardCategory {
        QStringLiteral("Damage & Expires"),
        QStringLiteral("alert"),
        kOrange,
        countedFigures(c,
                       {
                           { "Damage Entry", &Card::damageValue, &Card::damageCount, kOrange },
                           { "Expire Entry", &Card::expireValue, &Card::expireCount, kOrange },
                           { "Expire Return", &Card::expireReturnValue, &Card::expireReturnCount, kOrange },
                           { "Adjustment", &Card::adjustmentValue, &Card::adjustmentCount, kPurple },
                       }),
    };
    QList<DashboardMetric> expense = countedFigures(c,
                                                    {
                                                        { "OTC", &Card::otc, &Card::otcCount, kRed },
                                                        { "SPC", &Card::spc, &Card::spcCount, kDeepOrange },
                                                        { "BPC", &Card::bpc, &Card::bpcCount, kPink },
                                                    });
    // Total is appended last and has no count: the sum of other cost, salary and bonus.
    expense << money(QStringLiteral("Total"), c.expenseTotal(), kRedAccent);
    out << DashboardCategory { QStringLiteral("Expense"), QStringLiteral("receipt"), kRed, expense };
    // cashFlowLabels switches the title and both labels together; the card fields read stay the
    // same.
    out << DashboardCategory {
        options.cashFlowLabels ? QStringLiteral("Cash Flow") : QStringLiteral("Manual Cash In/Out"),
        QStringLiteral("wallet"),
        kGreen,
        countedFigures(
            c,
            {
                { options.cashFlowLabels ? "CIN" : "Cash in", &Card::cashInValue, &Card::cashInCount, kGreen },
                { options.cashFlowLabels ? "COUT" : "Cash out", &Card::cashOutValue, &Card::cashOutCount, kRed },
            }),
    };
    out << DashboardCategory {
        QStringLiteral("Due Flow"),
        QStringLiteral("people"),
        kOrange,
        countedFigures(c,
                       {
                           { "DCL", &Card::dcl, &Card::dclCount, kGreen },
                           { "DSL", &Card::dsl, &Card::dslCount, kRed },
                       }),
    };
    // Only with cashBoxCategory does a seventh group follow, so summaryTitles names the six groups
    // built without it.
    if (options.cashBoxCategory) {
        out << DashboardCategory { QStringLiteral("Cash Box"),
                                   QStringLiteral("wallet"),
                                   kOrange,
                                   { money(QStringLiteral("Cash Box Balance"), c.cashBox, kBlue) } };
    }
    return out;
}

DashboardCategory DashboardCategories::currentStock(const DashboardCardData& stock, qint64 products, qint64 suppliers)
{
    // The stock card has no counts: products and suppliers come from the caller, and the
    // profitable figure carries the stock profit percentage text, "0.00%" when the stock has no
    // MRP.
    return DashboardCategory {
        QStringLiteral("Current Stock"),
        QStringLiteral("box"),
        kIndigo,
        {
            plain(QStringLiteral("Total Products"), double(products), kBlue, false),
            plain(QStringLiteral("Total Suppliers"), double(suppliers), kDeepPurple, false),
            money(QStringLiteral("Total MRP"), stock.stockMrp, kGreen),
            money(QStringLiteral("Total BYP"), stock.stockByp, kOrange),
            money(QStringLiteral("Total Profitable"), stock.stockProfit(), kTeal, stock.stockProfitPercentText()),
        },
    };
}
