#pragma once

#include "core_export.h"

#include <QString>
#include <QtGlobal>

/// The shop's figures of one period (a day, a month, a year or all time), read from the account's counter rows,
/// or the current stock. A reload builds new records and replaces the old ones; a record is never changed.
struct CORVANTA_CORE_EXPORT DashboardCardData
{
    double otc = 0; // other cost
    double spc = 0; // salary paid
    double bpc = 0; // bonus paid
    double cashOutValue = 0;
    double cashInValue = 0;
    double dcl = 0; // dues collected
    double dsl = 0; // sales made on credit
    double salesMrp = 0;
    double salesByp = 0;
    double salesSlp = 0; // at the price charged
    double ppc = 0; // product purchase
    double returnRefund = 0;
    double prt = 0; // purchase returns
    double damageValue = 0;
    double expireValue = 0;
    double adjustmentValue = 0;
    double returnMrp = 0;
    double returnByp = 0;
    double returnSlp = 0;
    double netMrp = 0;
    double netByp = 0;
    double netSales = 0;
    double salesProfit = 0;
    double profitPercent = 0;
    double netProfit = 0;
    double cashBox = 0;
    double stockMrp = 0;
    double stockByp = 0;
    qint64 visitedCustomers = 0;
    qint64 salesCount = 0;
    qint64 itemsCount = 0;
    qint64 otcCount = 0;
    qint64 spcCount = 0;
    qint64 bpcCount = 0;
    qint64 cashOutCount = 0;
    qint64 cashInCount = 0;
    qint64 damageCount = 0;
    qint64 expireCount = 0;
    qint64 adjustmentCount = 0;
    qint64 ppcCount = 0;
    qint64 prtCount = 0;
    qint64 dslCount = 0;
    qint64 dclCount = 0;
    qint64 returnRefundCount = 0;
    qint64 salesReturnCount = 0;
    double transferValue = 0;
    qint64 transferCount = 0;
    double expireReturnValue = 0;
    qint64 expireReturnCount = 0;

    /// Every figure 0.
    static DashboardCardData empty() { return {}; }

    /// Purchases less purchase returns.
    double netPurchase() const { return ppc - prt; }
    /// Other cost, salary and bonus.
    double expenseTotal() const { return (otc + spc) + bpc; }
    /// What the stock would earn sold at MRP ("Total Profitable").
    double stockProfit() const { return stockMrp - stockByp; }
    /// The stock profit as a share of the stock's MRP, two decimals and "%"; "0.00%" without stock at MRP.
    QString stockProfitPercentText() const;

    /// Fills the figures derived from the read ones: net MRP, net buy price, net sales, sales profit, profit
    /// percent (over the gross sales at the price charged), net profit and the cash box.
    void derive();
};
