#pragma once

#include "core_export.h"
#include "dashboard/dashboard_card_data.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

/// One labelled figure of a category card.
struct CORVANTA_CORE_EXPORT DashboardMetric
{
    QString label;
    double value = 0;
    QColor color;
    /// "৳ " for money, empty for counts.
    QString prefix;
    QString suffix;
    /// Written after the figure in parentheses when present.
    std::optional<QString> countText;
    bool boldLabel = false;
};

/// A titled group of metrics; the title is also the key of its expanded or collapsed state.
struct CORVANTA_CORE_EXPORT DashboardCategory
{
    QString title;
    /// A name of the program's line icons.
    QString icon;
    QColor color;
    QList<DashboardMetric> metrics;
};

/// The category table both dashboard pages show, built from one period's record. The record dialog differs from the
/// summary page in a few places, which the options carry.
class CORVANTA_CORE_EXPORT DashboardCategories
{
public:
    struct Options
    {
        /// How the profit percentage is written before its "%".
        std::function<QString(double)> percentText;
        /// The manual cash category as "Cash Flow" with "CIN" and "COUT" (record dialog) instead of
        /// "Manual Cash In/Out" with "Cash in" and "Cash out".
        bool cashFlowLabels = false;
        /// A seventh category "Cash Box" with the cash box balance (record dialog).
        bool cashBoxCategory = false;
    };
    /// The summary page's options: the percentage with two grouped decimals.
    static Options summary();
    static QList<DashboardCategory> build(const DashboardCardData& card, const Options& options);
    /// The titles of the summary page's six categories, in order.
    static QStringList summaryTitles();
    /// The "Current Stock" card from the stock record and the catalogue counts.
    static DashboardCategory currentStock(const DashboardCardData& stock, qint64 products, qint64 suppliers);

    static const QString kMoney; // "৳ "
};
