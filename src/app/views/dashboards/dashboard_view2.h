#pragma once

#include "dashboard/dashboard_backend.h"
#include "dashboard/dashboard_loader.h"
#include "utils/latest_request.h"

#include <QHash>
#include <QJsonArray>
#include <QWidget>

#include <qcorotask.h>

#include <array>
#include <memory>

class Clock;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class BusyIndicator;
class DashboardCategoryCard;
class SalesRankingChart;

/// Dashboard Summary: the shop's figures of today, this month, this year and all time side by side, the current
/// stock and a ranking of the last days' sales; it reloads itself when the account's counter rows change.
class DashboardView2 : public QWidget
{
    Q_OBJECT
public:
    enum Period { Today, Month, Year, Total };
    /// A period column's width where the strip has room for it; a narrower strip makes its columns as wide as
    /// itself, down to kNarrowestColumn.
    static constexpr int kColumnWidth = 340;
    static constexpr int kNarrowestColumn = 240;
    static constexpr int kColumnGap = 12;
    static constexpr int kStripMs = 280;

    /// clock: "today" for the figures and the sales chart; it must outlive the page.
    DashboardView2(std::shared_ptr<DashboardBackend> backend, const Clock& clock, QWidget* parent = nullptr);
    ~DashboardView2() override;

    bool isLoading() const { return m_loading; }
    /// A period's record (Today..Total) or, for 4, the current stock.
    const DashboardCardData& record(int index) const { return m_records.at(index); }
    qint64 productCount() const { return m_products; }
    qint64 supplierCount() const { return m_suppliers; }
    int selectedView() const { return m_view; }
    bool isExpanded(const QString& title) const { return m_expanded.value(title, false); }
    int chartRange() const { return m_chartRange; }
    bool isChartLoading() const { return m_chartLoading; }
    SalesRankingChart* chart() const { return m_chart; }
    /// The period columns' width now, and how far "Previous" and "Next" move the strip: one column and its gap.
    int columnWidth() const { return m_columnWidth; }
    int stripStep() const { return m_columnWidth + kColumnGap; }

    /// The seven titles "Expand All" expands: the six categories and "Current Stock".
    static QStringList expandableTitles();

public slots:
    /// Pull to refresh (F5, or the wheel turned on upward at the page's top): loads the figures again.
    void refresh();
    void expandAllCategories();
    void collapseAllCategories();
    /// 0: the summary strip; 1: the stock and the sales ranking, whose rows load on the way in.
    void selectView(int view);
    void showFinancialTermsDialog();
    void showChartFilterDialog();
    void showSalesReturnDialog(int period);
    /// Sets the chart's range (7, 15 or 30 days) and loads its rows.
    void selectChartRange(int days);

private:
    QCoro::Task<> loadDashboard();
    QCoro::Task<> load7DaysChart();
    void startRealtime();
    void publish(const DashboardSnapshot& snapshot);
    void toggle(const QString& title);
    void applyExpanded();
    void showRecords();
    void moveStrip(int direction);
    /// Fits the columns to the strip's width and the strip to the columns' height.
    void fitColumns();
    void fitStripHeight();
    void buildHeader(QWidget* parent, class QVBoxLayout* layout);
    QWidget* buildSummaryStrip(QWidget* parent);
    QWidget* buildStockAndRanking(QWidget* parent);
    void layoutHeader();
    void updateHeaderButtons();
    /// One part of the page; the next follows after the window has had its turn.
    void buildNext();
    void addPeriodColumn(int period);
    /// The figures replace the progress indicator once the first load has ended and the page is made.
    void showContentWhenReady();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<DashboardBackend> m_backend;
    const Clock& m_clock;
    std::array<DashboardCardData, 5> m_records {};
    qint64 m_products = 0;
    qint64 m_suppliers = 0;
    bool m_loading = true;
    bool m_firstLoadDone = false;
    bool m_built = false;
    int m_buildStep = 0;
    int m_view = 0;
    QHash<QString, bool> m_expanded;
    QJsonArray m_chartRows;
    bool m_chartLoading = false;
    int m_chartRange = 7;
    int m_pull = 0; // wheel turned up while the page is at its top
    LatestRequest m_loads;
    LatestRequest m_chartLoads;

    QStackedWidget* m_pages = nullptr; // progress indicator, content
    BusyIndicator* m_busy = nullptr;
    QScrollArea* m_pageScroll = nullptr;
    QGridLayout* m_headerGrid = nullptr;
    QList<QPushButton*> m_headerButtons;
    QWidget* m_headerHelp = nullptr;
    QList<QHBoxLayout*> m_headerRows; // one line of header buttons each
    QList<int> m_headerRowSizes;
    QPushButton* m_summaryButton = nullptr;
    QPushButton* m_rankingButton = nullptr;
    QStackedWidget* m_views = nullptr;
    QScrollArea* m_strip = nullptr;
    QWidget* m_stripContent = nullptr;
    QHBoxLayout* m_stripColumns = nullptr;
    QVariantAnimation* m_stripAnimation = nullptr;
    int m_columnWidth = kColumnWidth;
    std::array<QList<DashboardCategoryCard*>, 4> m_columnCards;
    DashboardCategoryCard* m_stockCard = nullptr;
    SalesRankingChart* m_chart = nullptr;
    QComboBox* m_rangeSelector = nullptr;
};
