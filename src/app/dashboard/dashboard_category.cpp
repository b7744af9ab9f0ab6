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

DashboardMetric money(const QString& label, double value, const QColor& color,
                      std::optional<QString> count = std::nullopt)
{
    return DashboardMetric { label, value, color, DashboardCategories::kMoney, QString(), std::move(count), false };
}

DashboardMetric counted(const QString& label, double value, qint64 count, const QColor& color)
{
    return money(label, value, color, QString::number(count));
}

DashboardMetric plain(const QString& label, double value, const QColor& color, bool bold)
{
    return DashboardMetric { label, value, color, QString(), QString(), std::nullopt, bold };
}

} // namespace

const QString DashboardCategories::kMoney = QStringLiteral("৳ ");

DashboardCategories::Options DashboardCategories::summary()
{
    Options o;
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
    const auto percent = options.percentText ? options.percentText : summary().percentText;
    QList<DashboardCategory> out;
    out << DashboardCategory {
        QStringLiteral("Sales & Return"),
        QStringLiteral("cart"),
        kBlue,
        {
            counted(QStringLiteral("Sales"), c.salesSlp, c.salesCount, kGreen),
            counted(QStringLiteral("Sales Return"), c.returnSlp, c.salesReturnCount, kRed),
            money(QStringLiteral("Net Sales"), c.netSales, kGreen),
            money(QStringLiteral("Sales Profit"), c.salesProfit, kBlue, percent(c.profitPercent) + QLatin1Char('%')),
            money(QStringLiteral("Net Profit()"), c.netProfit, kBlue),
            counted(QStringLiteral("Return Refund"), c.returnRefund, c.returnRefundCount, kRed),
            plain(QStringLiteral("Items counts"), double(c.itemsCount), kPurple, true),
            plain(QStringLiteral("Visited Customers"), double(c.visitedCustomers), kPurple, true),
        },
    };
    out << DashboardCategory {
        QStringLiteral("Purchase & Transfer"),
        QStringLiteral("box"),
        kDeepPurple,
        {
            counted(QStringLiteral("PPC"), c.ppc, c.ppcCount, kRed),
            counted(QStringLiteral("PRT"), c.prt, c.prtCount, kGreen),
            money(QStringLiteral("Net Purchase"), c.netPurchase(), kRed),
            counted(QStringLiteral("Transfer"), c.transferValue, c.transferCount, kIndigo),
        },
    };
    out << DashboardCategory {
        QStringLiteral("Damage & Expires"),
        QStringLiteral("alert"),
        kOrange,
        {
            counted(QStringLiteral("Damage Entry"), c.damageValue, c.damageCount, kOrange),
            counted(QStringLiteral("Expire Entry"), c.expireValue, c.expireCount, kOrange),
            counted(QStringLiteral("Expire Return"), c.expireReturnValue, c.expireReturnCount, kOrange),
            counted(QStringLiteral("Adjustment"), c.adjustmentValue, c.adjustmentCount, kPurple),
        },
    };
    out << DashboardCategory {
        QStringLiteral("Expense"),
        QStringLiteral("receipt"),
        kRed,
        {
            counted(QStringLiteral("OTC"), c.otc, c.otcCount, kRed),
            counted(QStringLiteral("SPC"), c.spc, c.spcCount, kDeepOrange),
            counted(QStringLiteral("BPC"), c.bpc, c.bpcCount, kPink),
            money(QStringLiteral("Total"), c.expenseTotal(), kRedAccent),
        },
    };
    out << DashboardCategory {
        options.cashFlowLabels ? QStringLiteral("Cash Flow") : QStringLiteral("Manual Cash In/Out"),
        QStringLiteral("wallet"),
        kGreen,
        {
            counted(options.cashFlowLabels ? QStringLiteral("CIN") : QStringLiteral("Cash in"), c.cashInValue,
                    c.cashInCount, kGreen),
            counted(options.cashFlowLabels ? QStringLiteral("COUT") : QStringLiteral("Cash out"), c.cashOutValue,
                    c.cashOutCount, kRed),
        },
    };
    out << DashboardCategory {
        QStringLiteral("Due Flow"),
        QStringLiteral("people"),
        kOrange,
        {
            counted(QStringLiteral("DCL"), c.dcl, c.dclCount, kGreen),
            counted(QStringLiteral("DSL"), c.dsl, c.dslCount, kRed),
        },
    };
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
