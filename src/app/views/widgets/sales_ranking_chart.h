#pragma once

#include "dashboard/sales_ranking.h"

#include <QDate>
#include <QJsonArray>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class BusyIndicator;

/// The bars of the last days' sales, ranked: a progress indicator while loading, "No sales record found" without
/// rows, else a horizontally scrolling row of painted bars that the mouse wheel scrolls sideways.
class SalesRankingChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBarSlot = 50;
    static constexpr int kChartHeight = 228;

    explicit SalesRankingChart(QWidget* parent = nullptr);

    void setLoading(bool loading);
    void setRows(const QJsonArray& rows, const QDate& today);
    void setArrangement(SalesRanking::Arrangement arrangement, bool ascending);
    SalesRanking::Arrangement arrangement() const { return m_arrangement; }
    bool ascending() const { return m_ascending; }
    /// The bars as they are drawn, in the shown order.
    const QList<SalesRanking::Bar>& bars() const { return m_bars; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    QJsonArray m_rows;
    QDate m_today;
    SalesRanking::Arrangement m_arrangement = SalesRanking::Arrangement::Date;
    bool m_ascending = true;
    bool m_loading = false;
    QList<SalesRanking::Bar> m_bars;
    QStackedWidget* m_stack;
    BusyIndicator* m_busy;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    class RankingCanvas* m_canvas;
    QVariantAnimation* m_wheelAnimation;
};
