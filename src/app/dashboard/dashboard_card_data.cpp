#include "dashboard/dashboard_card_data.h"
#include "shared/amounts.h"

#include <cmath>

QString DashboardCardData::stockProfitPercentText() const
{
    const double percent = stockMrp > 0 ? stockProfit() / stockMrp * 100 : 0;
    if (!std::isfinite(percent))
        return QStringLiteral("0.00%");
    return Amounts::percentFigure(percent == 0 ? 0.0 : percent) + QLatin1Char('%');
}

void DashboardCardData::derive()
{
    netMrp = salesMrp - returnMrp;
    netByp = salesByp - returnByp;
    netSales = salesSlp - returnSlp;
    salesProfit = netSales - netByp;
    // Over the gross sales, not the net: returns lower the profit, not the base it is measured on.
    profitPercent = salesSlp > 0 ? salesProfit / salesSlp * 100 : 0;
    if (!std::isfinite(profitPercent))
        profitPercent = 0;
    netProfit = salesProfit - otc - spc - bpc;
    cashBox = netSales + prt + cashInValue + dcl - otc - spc - bpc - cashOutValue - ppc - dsl;
}
