/*
 * Builds the dashboard page: a busy page first, then the content page once both the build and the
 * first load are done. The content is made over several event-loop turns by buildNext: the header,
 * a sideways strip of four period columns (Today, This Month, This Year, Total) of category cards,
 * and a second view with the current-stock card and a sales ranking chart. loadDashboard and
 * load7DaysChart fetch through DashboardLoader, and tickets from m_loads and m_chartLoads let only
 * the newest answer publish. Realtime counter changes and pull-to-refresh start new loads.
 * Expansion is kept per title in m_expanded, shared by every card with that title.
 */
#include "views/dashboards/dashboard_view2.h"

#include "backend/failure_text.h"
#include "core/log_categories.h"
#include "dashboard/dashboard_category.h"
#include "platform/clock.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/nav_icons.h"
#include "views/widgets/dashboard_category_card.h"
#include "views/widgets/financial_terms_guide.h"
#include "views/widgets/sales_ranking_arrange_dialog.h"
#include "views/widgets/sales_ranking_chart.h"
#include "views/widgets/sales_return_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

// Card titles are compared with these: the Sales & Return card opens the sales return dialog, and
// both titles start expanded.
const QString kSalesReturn = QStringLiteral("Sales & Return");
const QString kCurrentStock = QStringLiteral("Current Stock");

// Four columns and the three gaps between them: 1396 px at the full column width.
constexpr int stripWidth(int columnWidth)
{
    return 4 * columnWidth + 3 * DashboardView2::kColumnGap;
}
constexpr int kPageMargin = 12;

// Index 0 to 3 is the period, and matches m_records, m_columnCards and periodNames.
const QStringList& periodTitles()
{
    static const QStringList titles { QStringLiteral("Today"), QStringLiteral("This Month"),
                                      QStringLiteral("This Year"), QStringLiteral("Total") };
    return titles;
}

// Used to name each column's object, e.g. "periodColumn_month" for index 1.
const QStringList& periodNames()
{
    static const QStringList names { QStringLiteral("today"), QStringLiteral("month"), QStringLiteral("year"),
                                     QStringLiteral("total") };
    return names;
}

} // namespace

// The busy page is index 0. The scroll page added in build step 0 becomes index 1, which
// showContentWhenReady switches to.
DashboardView2::DashboardView2(std::shared_ptr<DashboardBackend> backend, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_backend(std::move(backend))
    , m_clock(clock)
{
    setObjectName(QStringLiteral("dashboardView2"));
    m_expanded.insert(kSalesReturn, true);
    m_expanded.insert(kCurrentStock, true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    auto* busyPage = new QWidget(m_pages);
    auto* busyLayout = new QVBoxLayout(busyPage);
    m_busy = new BusyIndicator(busyPage);
    m_busy->setObjectName(QStringLiteral("dashboardBusy"));
    busyLayout->addWidget(m_busy, 0, Qt::AlignCenter);
    m_pages->addWidget(busyPage);

    m_pages->setCurrentIndex(0);
    // The load and the realtime listener start before the page is built; showRecords waits for
    // m_built, so figures that arrive early are held in m_records.
    loadDashboard();
    startRealtime();
    // The page is made after the navigation's click has returned, a part at a time, each short enough for the
    // window to repaint between them, while the figures load.
    QTimer::singleShot(0, this, [this] { buildNext(); });
}

void DashboardView2::buildNext()
{
    // Post-increment: the case is the step being run, while m_buildStep is already one more. In
    // cases 1 to 4, m_buildStep - 2 is therefore the period 0 to 3, e.g. case 1 adds column 0 and
    // case 4 adds column 3.
    switch (m_buildStep++) {
    case 0: {
        m_pageScroll = new QScrollArea(m_pages);
        m_pageScroll->setObjectName(QStringLiteral("dashboardScroll"));
        m_pageScroll->setWidgetResizable(true);
        m_pageScroll->setFrameShape(QFrame::NoFrame);
        m_pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(m_pageScroll);
        content->setObjectName(QStringLiteral("dashboardContent"));
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
        column->setSpacing(12);
        buildHeader(content, column);
        m_views = new QStackedWidget(content);
        m_views->setObjectName(QStringLiteral("dashboardViews"));
        m_views->addWidget(buildSummaryStrip(m_views));
        column->addWidget(m_views);
        column->addStretch(1);
        m_pageScroll->setWidget(content);
        m_pages->addWidget(m_pageScroll);
        // Polishing now applies the style within this step instead of when the page is first
        // shown.
        content->ensurePolished();
        break;
    }
    case 1:
    case 2:
    case 3:
    case 4:
        addPeriodColumn(m_buildStep - 2);
        break;
    case 5:
        m_views->addWidget(buildStockAndRanking(m_views));
        // Index 1 is the stock-and-ranking view added just above.
        m_views->widget(1)->ensurePolished();
        break;
    // The last step: it wires the wheel filter and the refresh key, marks the page built, then
    // applies what arrived during the build (records, the chosen view, a finished first load). It
    // does not schedule another step.
    default: {
        m_pageScroll->viewport()->installEventFilter(this);
        auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
        connect(refreshKey, &QShortcut::activated, this, &DashboardView2::refresh);
        m_built = true;
        layoutHeader();
        showRecords();
        selectView(m_view);
        showContentWhenReady();
        return;
    }
    }
    // Each step schedules the next through a zero timer, so the window repaints between steps.
    QTimer::singleShot(0, this, [this] { buildNext(); });
}

void DashboardView2::showContentWhenReady()
{
    // Runs when the build ends and when a load ends; whichever finishes last switches to the
    // content. Clearing m_loading makes the switch happen once.
    if (!m_loading || !m_built || !m_firstLoadDone)
        return;
    m_loading = false;
    m_pages->setCurrentIndex(1);
}

DashboardView2::~DashboardView2()
{
    // Cancelling both tickets stops loads still running from publishing, and listening stops so
    // counter changes no longer start loads.
    m_loads.cancel();
    m_chartLoads.cancel();
    m_backend->stopListening();
}

QStringList DashboardView2::expandableTitles()
{
    // Every summary category title plus the stock card's title; Expand All marks each of these
    // expanded.
    return DashboardCategories::summaryTitles() << kCurrentStock;
}

// --- header ---

void DashboardView2::buildHeader(QWidget* parent, QVBoxLayout* layout)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("dashboardHeader"));
    m_headerGrid = new QGridLayout(header);
    m_headerGrid->setContentsMargins(0, 0, 0, 0);
    m_headerGrid->setHorizontalSpacing(8);
    m_headerGrid->setVerticalSpacing(8);
    const auto button = [this, header](const QString& text, const QString& name) {
        // An ampersand is doubled so "Stock & Sales Ranking" shows it as text instead of making a
        // shortcut letter.
        auto* b = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), header);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        // The order of m_headerButtons is the order layoutHeader packs them into rows.
        m_headerButtons.append(b);
        return b;
    };
    auto* collapse = button(QStringLiteral("Collapse All"), QStringLiteral("collapseAllButton"));
    auto* expand = button(QStringLiteral("Expand All"), QStringLiteral("expandAllButton"));
    m_summaryButton = button(QStringLiteral("Dashboard Summary"), QStringLiteral("summaryViewButton"));
    m_rankingButton = button(QStringLiteral("Stock & Sales Ranking"), QStringLiteral("rankingViewButton"));
    connect(collapse, &QPushButton::clicked, this, &DashboardView2::collapseAllCategories);
    connect(expand, &QPushButton::clicked, this, &DashboardView2::expandAllCategories);
    connect(m_summaryButton, &QPushButton::clicked, this, [this] { selectView(0); });
    connect(m_rankingButton, &QPushButton::clicked, this, [this] { selectView(1); });

    auto* help = new QToolButton(header);
    help->setObjectName(QStringLiteral("termsHelpButton"));
    help->setToolTip(QStringLiteral("Financial Terms Guide"));
    help->setIcon(NavIcons::icon(QStringLiteral("help"), QColor(0x19, 0x76, 0xD2)));
    help->setIconSize(QSize(22, 22));
    help->setFixedSize(36, 36);
    AppTheme::setRole(help, AppTheme::Role::roundButton);
    connect(help, &QToolButton::clicked, this, &DashboardView2::showFinancialTermsDialog);
    m_headerGrid->addWidget(help, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    m_headerHelp = help;
    layout->addWidget(header);
    layoutHeader();
    updateHeaderButtons();
}

void DashboardView2::layoutHeader()
{
    // The four buttons stay centred and wrap onto as many rows as the page's width needs; the help icon keeps the
    // right end of the first row.
    const int spacing = m_headerGrid->horizontalSpacing();
    QWidget* help = m_headerHelp;
    // The width left for buttons: the page minus its margins, the help icon and two gaps. E.g. 800
    // px wide with 12 px margins, a 36 px icon and 8 px spacing leaves 800 - 24 - 36 - 16 = 724.
    const int room = std::max(0, width() - 2 * kPageMargin - help->width() - 2 * spacing);
    QList<QList<QPushButton*>> rows;
    int used = 0;
    for (QPushButton* b : std::as_const(m_headerButtons)) {
        const int w = b->sizeHint().width();
        // Greedy packing: a button joins the last row if it still fits and otherwise starts a new
        // row, so a button wider than the room gets a row of its own.
        if (!rows.isEmpty() && used + spacing + w <= room) {
            rows.last() << b;
            used += spacing + w;
        } else {
            rows.append({ b });
            used = w;
        }
    }
    // If the rows would hold the same number of buttons as now, the layouts stay as they are and
    // nothing is rebuilt on the resize.
    if (rows.size() == m_headerRowSizes.size()) {
        bool same = true;
        for (qsizetype i = 0; i < rows.size() && same; ++i)
            same = rows.at(i).size() == m_headerRowSizes.at(i);
        if (same)
            return;
    }
    m_headerRowSizes.clear();
    // Deleting a layout does not delete its widgets; the buttons stay children of the header and
    // are added to the new rows below.
    for (QHBoxLayout* line : std::as_const(m_headerRows)) {
        m_headerGrid->removeItem(line);
        delete line;
    }
    m_headerRows.clear();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto* line = new QHBoxLayout;
        line->setSpacing(spacing);
        line->addStretch(1);
        for (QPushButton* b : rows.at(i))
            line->addWidget(b);
        line->addStretch(1);
        // Button rows fill column 0 from row 0 down, beside the help icon, which stays in row 0,
        // column 1.
        m_headerGrid->addLayout(line, int(i), 0);
        m_headerRows << line;
        m_headerRowSizes << int(rows.at(i).size());
    }
    // Column 0 takes the spare width, so each row's stretches centre its buttons and the icon
    // stays at the right.
    m_headerGrid->setColumnStretch(0, 1);
}

void DashboardView2::updateHeaderButtons()
{
    // The button of the shown view gets the selected segment role; the other buttons keep the
    // plain one.
    for (QPushButton* b : std::as_const(m_headerButtons))
        AppTheme::setRole(b,
                          (b == m_summaryButton && m_view == 0) || (b == m_rankingButton && m_view == 1)
                              ? AppTheme::Role::selectedSegment
                              : AppTheme::Role::segment);
}

void DashboardView2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The header grid only exists from build step 0, and a resize can come earlier; fitColumns
    // makes the same check for the strip.
    if (m_headerGrid)
        layoutHeader();
    fitColumns();
}

bool DashboardView2::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the strip's viewport sets the column widths, as its own resize does not reach
    // resizeEvent.
    if (m_strip && watched == m_strip->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // Only wheel turns over the page's or the strip's viewport are handled, and only once the
    // build is done.
    if (event->type() != QEvent::Wheel || !m_built
        || (watched != m_pageScroll->viewport() && watched != m_strip->viewport()))
        return QWidget::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y()))
        return QWidget::eventFilter(watched, event); // sideways turns scroll the strip
    QScrollBar* page = m_pageScroll->verticalScrollBar();
    // Pulling down at the top: the wheel turned on upward past the start reloads, as a drag past the top would.
    constexpr int kPullToRefresh = 3 * QWheelEvent::DefaultDeltasPerStep;
    if (delta.y() > 0 && page->value() == page->minimum()) {
        m_pull += delta.y();
        if (m_pull >= kPullToRefresh) {
            m_pull = 0;
            refresh();
        }
    } else {
        m_pull = 0;
    }
    if (watched == m_strip->viewport()) {
        // The strip only scrolls sideways; an up or down turn over it scrolls the page.
        QCoreApplication::sendEvent(page, event);
        return true;
    }
    // Over the page's own viewport the turn is passed on, so the page scrolls as usual.
    return QWidget::eventFilter(watched, event);
}

// --- the summary strip ---

QWidget* DashboardView2::buildSummaryStrip(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("summaryStrip"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const auto arrow = [box](const QString& icon, const QString& text, const QString& name) {
        auto* b = new QToolButton(box);
        b->setObjectName(name);
        b->setToolTip(text);
        b->setAccessibleName(text);
        b->setIcon(NavIcons::icon(icon, AppTheme::titleText()));
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(32, 48);
        b->setAutoRaise(true);
        return b;
    };
    auto* previous = arrow(QStringLiteral("back"), QStringLiteral("Previous"), QStringLiteral("stripPreviousButton"));
    auto* next = arrow(QStringLiteral("chevronRight"), QStringLiteral("Next"), QStringLiteral("stripNextButton"));
    connect(previous, &QToolButton::clicked, this, [this] { moveStrip(-1); });
    connect(next, &QToolButton::clicked, this, [this] { moveStrip(1); });

    m_strip = new QScrollArea(box);
    m_strip->setObjectName(QStringLiteral("periodStrip"));
    m_strip->setFrameShape(QFrame::NoFrame);
    // The bar is always shown, so fitStripHeight can always count its height.
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without resizing, the content keeps the fixed width fitColumns sets and scrolls sideways
    // when it is wider than the viewport.
    m_strip->setWidgetResizable(false);
    m_stripContent = new QWidget(m_strip);
    m_stripContent->setObjectName(QStringLiteral("periodStripContent"));
    m_stripColumns = new QHBoxLayout(m_stripContent);
    m_stripColumns->setContentsMargins(0, 0, 0, 8);
    m_stripColumns->setSpacing(kColumnGap);
    // The trailing stretch stays last; addPeriodColumn inserts each column before it at the
    // column's index.
    m_stripColumns->addStretch(1);
    m_strip->setWidget(m_stripContent);
    m_stripContent->setFixedWidth(stripWidth(kColumnWidth));
    // Its width sets the columns'; its wheel turns scroll the page once the page is built.
    m_strip->viewport()->installEventFilter(this);

    // The animation drives the scroll bar's value, so a Previous or Next click glides to the next
    // column.
    m_stripAnimation = new QVariantAnimation(this);
    m_stripAnimation->setDuration(kStripMs);
    m_stripAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_stripAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_strip->horizontalScrollBar()->setValue(v.toInt()); });

    row->addWidget(previous, 0, Qt::AlignVCenter);
    row->addWidget(m_strip, 1);
    row->addWidget(next, 0, Qt::AlignVCenter);
    return box;
}

void DashboardView2::addPeriodColumn(int p)
{
    // Called for columns 0 to 3 in build steps 1 to 4, at the current column width.
    auto* col = new QWidget(m_stripContent);
    col->setObjectName(QStringLiteral("periodColumn_") + periodNames().at(p));
    col->setFixedWidth(m_columnWidth);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* title = new QLabel(periodTitles().at(p), col);
    title->setObjectName(QStringLiteral("periodTitle"));
    title->setStyleSheet(
        QStringLiteral("font-weight: 700; font-size: 16px; color: %1;").arg(AppTheme::titleText().name()));
    v->addWidget(title);
    // One card for each summary title, filled at once from m_records, so a column shows the
    // figures already loaded even before showRecords can run.
    for (int c = 0; c < DashboardCategories::summaryTitles().size(); ++c) {
        auto* card = new DashboardCategoryCard(col);
        connect(card, &DashboardCategoryCard::toggleRequested, this, &DashboardView2::toggle);
        // Only the Sales & Return card's body opens a dialog, for this column's period.
        connect(card, &DashboardCategoryCard::bodyClicked, this, [this, card, p] {
            if (card->title() == kSalesReturn)
                showSalesReturnDialog(p);
        });
        v->addWidget(card);
        m_columnCards[p].append(card);
    }
    v->addStretch(1);
    // Before the stretch that closes the row.
    m_stripColumns->insertWidget(p, col, 0, Qt::AlignTop);
    const DashboardCategories::Options options = DashboardCategories::summary();
    const QList<DashboardCategory> categories = DashboardCategories::build(m_records.at(p), options);
    for (int c = 0; c < m_columnCards[p].size() && c < categories.size(); ++c) {
        m_columnCards[p].at(c)->setCategory(categories.at(c));
        m_columnCards[p].at(c)->setExpanded(isExpanded(m_columnCards[p].at(c)->title()));
    }
    col->ensurePolished();
}

void DashboardView2::moveStrip(int direction)
{
    QScrollBar* bar = m_strip->horizontalScrollBar();
    // While a glide is running it starts from the glide's target, so quick clicks move one column
    // each instead of repeating the same move.
    const int from = m_stripAnimation->state() == QAbstractAnimation::Running ? m_stripAnimation->endValue().toInt()
                                                                              : bar->value();
    // From column start to column start, so the column it stops at shows whole even after the bar was dragged.
    const int step = stripStep();
    // The position is rounded to the nearest column start. E.g. with a step of 352 and the bar at
    // 500, (500 + 176) / 352 = 1, so Next goes to 2 x 352 = 704.
    const int column = (from + step / 2) / step;
    // The target is clamped to the bar's range, so Next at the last column and Previous at the
    // first stop at the ends.
    const int to = std::clamp((column + direction) * step, bar->minimum(), bar->maximum());
    m_stripAnimation->stop();
    // The glide starts from the bar's actual value, so it does not jump when it takes over from a
    // glide still running.
    m_stripAnimation->setStartValue(bar->value());
    m_stripAnimation->setEndValue(to);
    m_stripAnimation->start();
}

// --- stock and ranking ---

QWidget* DashboardView2::buildStockAndRanking(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("stockAndRanking"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    m_stockCard = new DashboardCategoryCard(box);
    connect(m_stockCard, &DashboardCategoryCard::toggleRequested, this, &DashboardView2::toggle);
    v->addWidget(m_stockCard);

    auto* chartCard = new QFrame(box);
    chartCard->setObjectName(QStringLiteral("rankingCard"));
    AppTheme::setRole(chartCard, AppTheme::Role::card);
    auto* cv = new QVBoxLayout(chartCard);
    auto* controls = new QHBoxLayout;
    m_rangeSelector = new QComboBox(chartCard);
    m_rangeSelector->setObjectName(QStringLiteral("chartRangeSelector"));
    // Each item's data holds its day count, 7, 15 or 30, which selectChartRange receives.
    for (int days : { 7, 15, 30 })
        m_rangeSelector->addItem(QStringLiteral("Last %1 Days Sales Ranking").arg(days), days);
    AppTheme::setRole(m_rangeSelector, AppTheme::Role::pillChoice);
    // Choosing a range, also the one shown, loads it.
    connect(m_rangeSelector, &QComboBox::activated, this,
            [this](int index) { selectChartRange(m_rangeSelector->itemData(index).toInt()); });
    auto* tune = new QToolButton(chartCard);
    tune->setObjectName(QStringLiteral("chartArrangeButton"));
    tune->setToolTip(QStringLiteral("Sales Ranking Arrange"));
    tune->setIcon(NavIcons::icon(QStringLiteral("menu"), QColor(0x16, 0xA3, 0x4A)));
    tune->setIconSize(QSize(22, 22));
    tune->setAutoRaise(true);
    connect(tune, &QToolButton::clicked, this, &DashboardView2::showChartFilterDialog);
    controls->addWidget(m_rangeSelector);
    controls->addWidget(tune);
    controls->addStretch(1);
    cv->addLayout(controls);
    m_chart = new SalesRankingChart(chartCard);
    cv->addWidget(m_chart);
    v->addWidget(chartCard);
    v->addStretch(1);
    return box;
}

// --- state ---

void DashboardView2::showRecords()
{
    if (!m_built)
        return; // the last step of the build shows them
    const DashboardCategories::Options options = DashboardCategories::summary();
    // Periods 0 to 3 fill the strip; record 4 is the stock record, which feeds the current-stock
    // card with the products and suppliers.
    for (int p = 0; p < 4; ++p) {
        const QList<DashboardCategory> categories = DashboardCategories::build(m_records.at(p), options);
        for (int c = 0; c < m_columnCards[p].size() && c < categories.size(); ++c)
            m_columnCards[p].at(c)->setCategory(categories.at(c));
    }
    m_stockCard->setCategory(DashboardCategories::currentStock(m_records.at(4), m_products, m_suppliers));
    // Expansion and strip height are set again after the cards get their new categories.
    applyExpanded();
}

void DashboardView2::applyExpanded()
{
    if (!m_built)
        return;
    for (const auto& cards : m_columnCards) {
        for (DashboardCategoryCard* card : cards)
            card->setExpanded(isExpanded(card->title()));
    }
    m_stockCard->setExpanded(isExpanded(kCurrentStock));
    // Expanding or collapsing changes the column heights, so the strip height is fitted again.
    fitStripHeight();
}

void DashboardView2::fitStripHeight()
{
    // The strip is as tall as its tallest column; the page scrolls, the strip only sideways.
    m_stripContent->adjustSize();
    // The content takes its layout's height, i.e. the tallest column plus margins, and the strip
    // adds the horizontal bar's height.
    m_stripContent->setFixedHeight(m_stripContent->layout()->sizeHint().height());
    m_strip->setFixedHeight(m_stripContent->height() + m_strip->horizontalScrollBar()->sizeHint().height());
}

void DashboardView2::fitColumns()
{
    if (!m_strip || !m_stripContent)
        return;
    const int room = m_strip->viewport()->width();
    // A strip narrower than a column would show no column whole: its columns are as wide as it is.
    const int width = std::clamp(room, kNarrowestColumn, kColumnWidth);
    // The content is never narrower than the viewport, so it fills the viewport when all four
    // columns fit.
    m_stripContent->setFixedWidth(std::max(stripWidth(width), room));
    // The content width above is still updated when the column width has not changed.
    if (width == m_columnWidth)
        return;
    QScrollBar* bar = m_strip->horizontalScrollBar();
    // The bar position is turned into a column index before the widths change and back into a
    // position after them, so the same column stays at the left edge.
    const int column = (bar->value() + stripStep() / 2) / stripStep();
    m_columnWidth = width;
    for (int i = 0; i < m_stripColumns->count(); ++i) {
        // The trailing stretch has no widget and is skipped.
        if (QWidget* col = m_stripColumns->itemAt(i)->widget())
            col->setFixedWidth(width);
    }
    if (m_built)
        fitStripHeight();
    // A running glide is stopped, or it would move the bar away from the position set here.
    m_stripAnimation->stop();
    bar->setValue(column * stripStep());
}

void DashboardView2::toggle(const QString& title)
{
    // The state is kept by title, so toggling one column's card also toggles the cards with the
    // same title in the other three columns.
    m_expanded.insert(title, !isExpanded(title));
    applyExpanded();
}

void DashboardView2::expandAllCategories()
{
    // Cleared first, then every expandable title is marked true, so older entries are dropped.
    m_expanded.clear();
    for (const QString& title : expandableTitles())
        m_expanded.insert(title, true);
    applyExpanded();
}

void DashboardView2::collapseAllCategories()
{
    m_expanded.clear();
    applyExpanded();
}

void DashboardView2::selectView(int view)
{
    // Any value other than 1 selects the summary view.
    m_view = view == 1 ? 1 : 0;
    if (!m_built)
        return;
    // The shown view alone sets the height: the page does not scroll past the end of a shorter one.
    for (int i = 0; i < m_views->count(); ++i)
        m_views->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                          i == m_view ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_views->setCurrentIndex(m_view);
    m_views->adjustSize();
    updateHeaderButtons();
    // The ranking view loads its chart again each time it is shown.
    if (m_view == 1)
        load7DaysChart();
}

void DashboardView2::selectChartRange(int days)
{
    // The range is kept even before the build, and the first load7DaysChart uses it.
    m_chartRange = days;
    if (!m_built)
        return; // loaded when the ranking is shown
    const int index = m_rangeSelector->findData(days);
    // The selector is brought in line with the range when it is set from code and not by the
    // selector.
    if (index >= 0)
        m_rangeSelector->setCurrentIndex(index);
    load7DaysChart();
}

void DashboardView2::refresh()
{
    loadDashboard();
}

void DashboardView2::publish(const DashboardSnapshot& snapshot)
{
    // The order matches the period indexes 0 to 3, with the stock record at 4. Without an
    // overview, the products and suppliers from an earlier snapshot are kept.
    m_records = { snapshot.today, snapshot.month, snapshot.year, snapshot.total, snapshot.stock };
    if (snapshot.overview) {
        m_products = snapshot.overview->products;
        m_suppliers = snapshot.overview->suppliers;
    }
    showRecords();
}

// --- loads ---

QCoro::Task<> DashboardView2::loadDashboard()
{
    const QString owner = m_backend->ownerUid();
    // With no owner nothing loads and m_firstLoadDone stays false, so the busy page stays.
    if (owner.isEmpty())
        co_return;
    QPointer<DashboardView2> self(this);
    std::shared_ptr<DashboardBackend> backend = m_backend;
    // Loads overlap (pull to refresh, bursts of realtime changes): only the newest one publishes, so an older
    // answer that arrives late cannot put older figures over newer ones.
    const quint64 ticket = m_loads.start();
    std::optional<DashboardSnapshot> snapshot;
    try {
        snapshot = co_await DashboardLoader::loadDashboard(backend, owner, m_clock.now().date());
    } catch (const std::exception&) {
        // A failed load keeps the figures shown; the next change or refresh loads again.
    }
    if (!self)
        co_return;
    if (snapshot && m_loads.isLatest(ticket))
        publish(*snapshot);
    // Set after failed and stale loads too, so the first finished attempt ends the busy page.
    m_firstLoadDone = true;
    showContentWhenReady();
}

QCoro::Task<> DashboardView2::load7DaysChart()
{
    QPointer<DashboardView2> self(this);
    std::shared_ptr<DashboardBackend> backend = m_backend;
    const quint64 ticket = m_chartLoads.start();
    m_chartLoading = true;
    m_chart->setLoading(true);
    const QDateTime now = m_clock.now();
    // With no owner the rows stay empty and the chart shows an empty ranking.
    const QString owner = m_backend->ownerUid();
    QJsonArray rows;
    if (!owner.isEmpty()) {
        try {
            rows = co_await DashboardLoader::loadSalesDays(backend, owner, now, m_chartRange);
        } catch (const std::exception& e) {
            qCWarning(lcDashboard).noquote() << QStringLiteral("7 days chart load error: ") + FailureText::of(e);
            // A failed load shows an empty chart rather than the rows from before.
            rows = {};
        }
    }
    // Only the newest chart load shows its rows and ends the loading state.
    if (!self || !m_chartLoads.isLatest(ticket))
        co_return;
    m_chartRows = rows;
    m_chartLoading = false;
    m_chart->setLoading(false);
    // The date is the one taken before the await, so the rows and the date they are laid out
    // against belong to the same moment.
    m_chart->setRows(m_chartRows, now.date());
}

void DashboardView2::startRealtime()
{
    const QString owner = m_backend->ownerUid();
    if (owner.isEmpty())
        return;
    QPointer<DashboardView2> self(this);
    // The callback holds only a QPointer, so a counter change after the page is gone does nothing.
    // Every change starts a full dashboard load.
    m_backend->listenCounters(owner, [self] {
        if (self)
            self->loadDashboard();
    });
}

// --- dialogs ---

void DashboardView2::showSalesReturnDialog(int period)
{
    // The period is clamped to 0 to 3, so the stock record at index 4 never reaches the sales
    // return dialog.
    auto* dialog = new SalesReturnDialog(m_records.at(std::clamp(period, 0, 3)), this);
    // The dialog is deleted when it closes, and open() shows it without blocking this call.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void DashboardView2::showChartFilterDialog()
{
    // The dialog starts from the chart's current arrangement and order, and they only change on
    // the chart when the dialog is accepted.
    auto* dialog = new SalesRankingArrangeDialog(m_chart->arrangement(), m_chart->ascending(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { m_chart->setArrangement(dialog->arrangement(), dialog->ascending()); });
    dialog->open();
}

void DashboardView2::showFinancialTermsDialog()
{
    // The guide is shown for the page's window, not for the page itself.
    FinancialTermsGuide::show(window());
}
