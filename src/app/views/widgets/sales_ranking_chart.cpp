/*
 * Draws sales-ranking bars in a stacked widget that shows a busy page while loading, an empty-text
 * page when there are no bars, and otherwise a horizontally scrolling canvas. Every setter stores
 * its input and calls rebuild(). rebuild() recomputes the bars from the stored rows, arrangement,
 * order and day, hands the canvas a pointer to them and picks the page. The canvas paints from
 * that pointer without copying, so the bar list it reads is always the chart's own m_bars. The
 * mouse wheel over the scroll viewport is turned into an eased sideways scroll.
 */
#include "views/widgets/sales_ranking_chart.h"

#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

// Duration in milliseconds of each eased wheel scroll.
constexpr int kWheelMs = 120;
const QColor kTodayTile(0xDC, 0xFC, 0xE7);
const QColor kTodayBorder(0x16, 0xA3, 0x4A);
const QColor kTodayDate(0x14, 0x53, 0x2D);
const QColor kRankGreen(0x16, 0xA3, 0x4A);
const QColor kRankGrey(0x6B, 0x72, 0x80);

} // namespace

/// Paints the bars side by side, one 50 px slot each.
class RankingCanvas : public QWidget
{
public:
    explicit RankingCanvas(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("rankingCanvas"));
    }
    // Sizes the canvas to one slot per bar, e.g. 12 bars give 600 by 228 pixels. The floor of 1
    // pixel keeps an empty list at a valid size.
    void setBars(const QList<SalesRanking::Bar>* bars)
    {
        m_bars = bars;
        setFixedSize(std::max(1, int(bars->size()) * SalesRankingChart::kBarSlot), SalesRankingChart::kChartHeight);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_bars)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int slot = SalesRankingChart::kBarSlot;
        // Every bar grows upward from this shared baseline, so bars of different heights line up
        // at the bottom. Above it there is room for the value text plus the tallest bar; below it
        // sit the date and the rank.
        const int baseline = 40 + SalesRanking::kMaxBarHeight + 6; // value text above, date and rank below
        for (int i = 0; i < m_bars->size(); ++i) {
            const SalesRanking::Bar& b = m_bars->at(i);
            const QRect cell(i * slot, 0, slot, height());
            // The rank-1 bar is drawn wider, with a larger value font, a stronger shadow and a
            // bold green rank.
            const bool top = b.rank == 1;
            if (b.today) {
                p.setPen(QPen(kTodayBorder, 1.2));
                p.setBrush(kTodayTile);
                // Today's slot gets a rounded tile, inset 2 px at the sides and 4 px at top and
                // bottom, drawn before the bar so the bar stays on top.
                p.drawRoundedRect(QRectF(cell).adjusted(2, 4, -2, -4), 8, 8);
            }
            QFont valueFont = font();
            valueFont.setPointSizeF(top ? 9.4 : 8.6); // 12.5 against 11.5 logical pixels
            valueFont.setBold(true);
            p.setFont(valueFont);
            p.setPen(b.color);
            const int barWidth = top ? 18 : 14;
            const double h = b.height;
            // Centres the bar on the cell, e.g. cell 2 of 50 px has center x 124, so a 14 px bar
            // starts at 117.5. The bar's top is the baseline minus its height.
            const QRectF bar(cell.center().x() - barWidth / 2.0 + 0.5, baseline - h, barWidth, h);
            // The value sits in an 18 px box ending 4 px above the bar's top, so it rises with the
            // bar.
            p.drawText(QRectF(cell.left(), bar.top() - 22, slot, 18), Qt::AlignHCenter | Qt::AlignBottom, b.valueText);
            // A soft shadow under the bar, stronger for rank 1.
            QColor shadow = b.color;
            shadow.setAlpha(top ? 90 : 40);
            p.setPen(Qt::NoPen);
            p.setBrush(shadow);
            // The shadow is the bar shifted down and drawn first, so only its lower edge shows
            // beneath the bar.
            p.drawRoundedRect(bar.translated(0, top ? 3 : 1.5), 4, 4);
            p.setBrush(b.color);
            p.drawRoundedRect(bar, 4, 4);

            QFont dateFont = font();
            dateFont.setPointSizeF(8);
            dateFont.setWeight(b.today ? QFont::ExtraBold : QFont::Normal);
            p.setFont(dateFont);
            p.setPen(b.today ? kTodayDate : AppTheme::titleText());
            // The date goes 4 px under the baseline and the rank 22 px under it, each in a 16 px
            // high box.
            p.drawText(QRectF(cell.left(), baseline + 4, slot, 16), Qt::AlignHCenter | Qt::AlignTop, b.dateText);
            QFont rankFont = font();
            rankFont.setPointSizeF(6.5);
            rankFont.setBold(top);
            p.setFont(rankFont);
            p.setPen(top ? kRankGreen : kRankGrey);
            p.drawText(QRectF(cell.left(), baseline + 22, slot, 16), Qt::AlignHCenter | Qt::AlignTop, b.rankText);
        }
    }

private:
    // Not owned: it points at SalesRankingChart::m_bars and is null until setBars() is first
    // called.
    const QList<SalesRanking::Bar>* m_bars = nullptr;
};

SalesRankingChart::SalesRankingChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("salesRankingChart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // The busy page must be added first, because rebuild() selects it by index 0.
    auto* busyPage = new QWidget(m_stack);
    auto* busyLayout = new QVBoxLayout(busyPage);
    m_busy = new BusyIndicator(busyPage);
    m_busy->setObjectName(QStringLiteral("chartBusy"));
    busyLayout->addWidget(m_busy, 0, Qt::AlignCenter);
    m_stack->addWidget(busyPage);

    m_empty = new QLabel(QStringLiteral("No sales record found"), m_stack);
    m_empty->setObjectName(QStringLiteral("chartEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(m_empty, AppTheme::Role::mutedText);
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("rankingScroll"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Fixed to the canvas height plus the horizontal scrollbar and 4 px, so the canvas never needs
    // a vertical scroll.
    m_scroll->setFixedHeight(kChartHeight + m_scroll->horizontalScrollBar()->sizeHint().height() + 4);
    m_canvas = new RankingCanvas(m_scroll);
    m_scroll->setWidget(m_canvas);
    // The filter on the viewport catches wheel events before the scroll area handles them.
    m_scroll->viewport()->installEventFilter(this);
    m_stack->addWidget(m_scroll);
    // The stack takes the scroll area's height, so switching between pages does not change the
    // chart's height.
    m_stack->setFixedHeight(m_scroll->height());

    m_wheelAnimation = new QVariantAnimation(this);
    m_wheelAnimation->setDuration(kWheelMs);
    m_wheelAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_wheelAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_scroll->horizontalScrollBar()->setValue(v.toInt()); });
    rebuild();
}

void SalesRankingChart::setLoading(bool loading)
{
    m_loading = loading;
    rebuild();
}

void SalesRankingChart::setRows(const QJsonArray& rows, const QDate& today)
{
    m_rows = rows;
    m_today = today;
    rebuild();
}

void SalesRankingChart::setArrangement(SalesRanking::Arrangement arrangement, bool ascending)
{
    m_arrangement = arrangement;
    m_ascending = ascending;
    rebuild();
}

void SalesRankingChart::rebuild()
{
    m_bars = SalesRanking::bars(m_rows, m_arrangement, m_ascending, m_today);
    m_canvas->setBars(&m_bars);
    // Loading takes precedence: the busy page shows even when bars are already present.
    if (m_loading)
        m_stack->setCurrentIndex(0);
    else if (m_bars.isEmpty())
        m_stack->setCurrentWidget(m_empty);
    else
        m_stack->setCurrentWidget(m_scroll);
}

bool SalesRankingChart::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        // The wheel's vertical turn scrolls the row of bars sideways.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        // A vertical turn is used when there is one, otherwise the horizontal delta, e.g. from a
        // tilt wheel or touchpad.
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        // While an animation is running, the new step starts from its target. Two quick notches of
        // -120 from 0 therefore end at 240 instead of 120, while the motion itself starts from
        // where the bar is now.
        const int from = m_wheelAnimation->state() == QAbstractAnimation::Running ? m_wheelAnimation->endValue().toInt()
                                                                                  : bar->value();
        const int to = std::clamp(from - delta, bar->minimum(), bar->maximum());
        m_wheelAnimation->stop();
        m_wheelAnimation->setStartValue(bar->value());
        m_wheelAnimation->setEndValue(to);
        m_wheelAnimation->start();
        // Consuming the event stops the scroll area from applying its own default wheel scroll as
        // well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
