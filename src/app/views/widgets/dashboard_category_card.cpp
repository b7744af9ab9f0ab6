/*
 * Draws one dashboard category as a framed card: a header button with a tinted icon, the title and
 * an arrow, above a body with one label and value row per metric. setCategory() fills it and, when
 * the title and metric count are unchanged, only rewrites the value texts, which it finds by
 * object names built with slug(). In collapsible style the header emits toggleRequested and the
 * page answers with setExpanded(), which fades the body in; a left click outside the header emits
 * bodyClicked.
 */
#include "views/widgets/dashboard_category_card.h"

#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/nav_icons.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Length of the fade-in of a newly expanded body, in milliseconds.
constexpr int kFadeMs = 180;

} // namespace

DashboardCategoryCard::DashboardCategoryCard(QWidget* parent)
    : DashboardCategoryCard(Style(), parent)
{
}

DashboardCategoryCard::DashboardCategoryCard(const Style& style, QWidget* parent)
    : QFrame(parent)
    , m_style(style)
{
    setObjectName(QStringLiteral("categoryCard"));
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(
        QStringLiteral("DashboardCategoryCard { background: white; border: 1px solid %1; border-radius: 10px; }")
            .arg(AppTheme::cardBorder().name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);

    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("categoryHeader"));
    m_header->setAutoRaise(true);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setMinimumHeight(36);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(2, 2, 2, 2);
    m_icon = new QLabel(m_header);
    m_icon->setFixedSize(30, 30);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("categoryTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 600; background: transparent;"));
    // An ignored size hint lets a long title be cut to the width it is given instead of widening
    // the card.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_arrow = new QLabel(m_header);
    m_arrow->setObjectName(QStringLiteral("categoryArrow"));
    m_arrow->setFixedSize(18, 18);
    headerRow->addWidget(m_icon);
    headerRow->addWidget(m_title, 1);
    headerRow->addWidget(m_arrow);
    // The labels inside the header let clicks pass through, so a press anywhere on the header
    // reaches the button.
    for (QLabel* l : { m_icon, m_title, m_arrow })
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_header);
    if (style.collapsible) {
        // The card sends only the title it shows; it does not change its own expanded state.
        connect(m_header, &QToolButton::clicked, this, [this] { emit toggleRequested(m_category.title); });
    } else {
        // A plain title: no hover frame, nothing to press.
        m_header->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_header->setFocusPolicy(Qt::NoFocus);
        m_arrow->hide();
    }

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("categoryBody"));
    m_rows = new QVBoxLayout(m_body);
    m_rows->setContentsMargins(4, 0, 4, 2);
    m_rows->setSpacing(3);
    layout->addWidget(m_body);
    // A collapsible card starts collapsed; a plain card shows its rows from the start and stays
    // expanded, since setExpanded() then returns at once.
    m_body->setVisible(!style.collapsible);
    m_expanded = !style.collapsible;
}

// Any character other than a letter or a digit is dropped, so "Net Sales 2" becomes "netsales2",
// and an empty or all-symbol text gives an empty slug.
QString DashboardCategoryCard::slug(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            out.append(c.toLower());
    }
    return out;
}

QString DashboardCategoryCard::metricText(const DashboardMetric& metric,
                                          const std::function<QString(double)>& valueText)
{
    // With prefix "$", value 1234.5, no valueText, no suffix and countText "3", this is "$", the
    // groupedTotal text of 1234.5, then " (3)"; a missing count adds nothing.
    QString text
        = metric.prefix + (valueText ? valueText(metric.value) : Amounts::groupedTotal(metric.value)) + metric.suffix;
    if (metric.countText)
        text += QStringLiteral(" (") + *metric.countText + QLatin1Char(')');
    return text;
}

void DashboardCategoryCard::setCategory(const DashboardCategory& category)
{
    // Checked before m_category is overwritten, because it compares the new category with the one
    // shown now.
    const bool sameShape = category.title == m_category.title && category.metrics.size() == m_category.metrics.size();
    m_category = category;
    setObjectName(QStringLiteral("categoryCard_") + slug(category.title));
    m_title->setText(category.title);
    m_title->setToolTip(category.title);
    QColor tint = category.color;
    // An alpha of 36 out of 255 gives the icon a faint background in the category's own colour.
    tint.setAlpha(36);
    m_icon->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 8px;")
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue())
                              .arg(tint.alpha()));
    m_icon->setPixmap(NavIcons::icon(category.icon, category.color).pixmap(20, 20));
    // A different title or metric count rebuilds every row; otherwise the existing rows keep their
    // widgets and only their texts change.
    if (!sameShape) {
        rebuildRows();
        return;
    }
    for (int i = 0; i < m_category.metrics.size(); ++i) {
        const DashboardMetric& m = m_category.metrics.at(i);
        if (auto* value = m_body->findChild<QLabel*>(QStringLiteral("metricValue_") + slug(m.label)))
            value->setText(metricText(m, m_style.valueText));
    }
}

void DashboardCategoryCard::rebuildRows()
{
    // takeAt(0) returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        delete item;
    }
    for (const DashboardMetric& m : m_category.metrics) {
        auto* row = new QWidget(m_body);
        row->setObjectName(QStringLiteral("metricRow_") + slug(m.label));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(m.label, row);
        label->setObjectName(QStringLiteral("metricLabel_") + slug(m.label));
        label->setStyleSheet(m.boldLabel ? QStringLiteral("font-weight: 700;")
                                         : QStringLiteral("color: %1;").arg(AppTheme::mutedText().name()));
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* value = new QLabel(metricText(m, m_style.valueText), row);
        value->setObjectName(QStringLiteral("metricValue_") + slug(m.label));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(m.color.name()));
        h->addWidget(label, 1);
        h->addWidget(value, 0);
        m_rows->addWidget(row);
    }
}

void DashboardCategoryCard::setExpanded(bool expanded)
{
    if (!m_style.collapsible)
        return;
    // Recorded before m_expanded is overwritten, so the fade runs only on a real change from
    // collapsed to expanded.
    const bool changed = expanded != m_expanded;
    m_expanded = expanded;
    m_arrow->setPixmap(
        NavIcons::icon(expanded ? QStringLiteral("chevronDown") : QStringLiteral("chevronUp"), AppTheme::mutedText())
            .pixmap(18, 18));
    m_body->setVisible(expanded);
    // A hidden card skips the fade and simply shows its body.
    if (expanded && changed && isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(m_body);
        m_body->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", m_body);
        fade->setDuration(kFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // Once the fade ends the effect is taken off the body, so later painting no longer goes
        // through it.
        connect(fade, &QPropertyAnimation::finished, m_body, [body = m_body] { body->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void DashboardCategoryCard::mousePressEvent(QMouseEvent* event)
{
    // Taken here so that the release comes back to the card.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QFrame::mousePressEvent(event);
}

void DashboardCategoryCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The header is a direct child of the card, so its geometry and the event position share the
    // card's coordinates; a release on the header is left to its button.
    if (event->button() == Qt::LeftButton && !m_header->geometry().contains(event->position().toPoint()))
        emit bodyClicked();
    QFrame::mouseReleaseEvent(event);
}
