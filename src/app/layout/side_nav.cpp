/*
 * Builds the side navigation column: a header with logo, name and collapse button, then a
 * scrollable list of NavTiles built once from NavMenu::items(). Clicks go to m_menu, which tracks
 * open groups and entry taps, and out through pageSelected or collapseRequested. refresh then
 * re-derives each tile's highlight, each group's open state and each child's visibility from
 * m_menu and m_current. Two fade strips overlay the list's top and bottom edges, each holding an
 * arrow that animates the list to its start or end. The strips are shown from flags that
 * onScrolled updates.
 */
#include "layout/side_nav.h"

#include "core/shell_layout.h"
#include "layout/nav_tile.h"
#include "ui/app_theme.h"
#include "ui/nav_icons.h"
#include "ui/product_logo.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kArrowStripHeight = 28;
// Pixels of scroll from either end within which that end's arrow is hidden.
constexpr int kArrowThreshold = 5;
constexpr int kScrollAnimationMs = 350;

/// A strip over one edge of the list, fading from the panel's colour at the edge to transparent
/// towards the list, with an arrow button in its middle.
class FadeStrip : public QWidget
{
public:
    FadeStrip(bool top, QWidget* parent)
        : QWidget(parent)
        , m_top(top)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        QColor solid = AppTheme::navBackground();
        QColor clear = solid;
        clear.setAlpha(0);
        // The top strip is solid at its top edge and fades downward; the bottom strip is the
        // mirror image.
        g.setColorAt(m_top ? 0.0 : 1.0, solid);
        g.setColorAt(m_top ? 1.0 : 0.0, clear);
        p.fillRect(rect(), g);
    }

private:
    bool m_top;
};

QIcon entryIcon(const QString& name)
{
    return NavIcons::icon(name, AppTheme::navText(), AppTheme::accentText());
}

} // namespace

SideNav::SideNav(AppPage current, QWidget* parent)
    : QWidget(parent)
    , m_current(current)
{
    setObjectName(QStringLiteral("sideNav"));
    setFixedWidth(ShellLayout::kNavigationWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppTheme::navBackground());
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("navList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // The list content is resized to the viewport's width, so tiles fill the column.
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fading arrows tell the user there is more; a scroll bar would only crowd the column.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppTheme::setRole(m_list, AppTheme::Role::nav);
    layout->addWidget(m_list, 1);
    buildList();

    m_upStrip = new FadeStrip(true, this);
    m_downStrip = new FadeStrip(false, this);
    // Both strips get the same kind of button, differing only in name, icon and scroll target: 0
    // for up, the scroll bar's maximum for down.
    for (auto [strip, up] : { std::pair { m_upStrip, true }, std::pair { m_downStrip, false } }) {
        auto* button = new QToolButton(strip);
        button->setObjectName(up ? QStringLiteral("navScrollUp") : QStringLiteral("navScrollDown"));
        button->setToolTip(up ? QStringLiteral("Scroll up") : QStringLiteral("Scroll down"));
        button->setIcon(
            NavIcons::icon(up ? QStringLiteral("chevronUp") : QStringLiteral("chevronDown"), AppTheme::navText()));
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        auto* stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(0, 0, 0, 0);
        stripLayout->addWidget(button, 0, Qt::AlignCenter);
        connect(button, &QToolButton::clicked, this,
                [this, up] { scrollTo(up ? 0 : m_list->verticalScrollBar()->maximum()); });
    }

    // Animates the scroll bar's value property, so every animated step passes through valueChanged
    // and keeps the arrows current.
    m_scrollAnimation = new QPropertyAnimation(m_list->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kScrollAnimationMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // These control points give an ease-out: a fast start that settles slowly.
    easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    m_scrollAnimation->setEasingCurve(easeOut);

    // Only a scroll changes the arrows: until then they keep their first state.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &SideNav::onScrolled);
    refresh();
}

QString SideNav::entryObjectName(AppPage page)
{
    return QStringLiteral("navItem_") + appPageName(page);
}

// Keeps only letters and digits, so a title such as "Stock & Items" gives "navGroup_StockItems".
QString SideNav::groupObjectName(const QString& title)
{
    QString slug;
    for (QChar c : title) {
        if (c.isLetterOrNumber())
            slug.append(c);
    }
    return QStringLiteral("navGroup_") + slug;
}

QWidget* SideNav::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("navHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 8, 14);
    row->setSpacing(10);

    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("navLogo"));
    logo->setFixedSize(28, 28);
    logo->setPixmap(ProductLogo::pixmap(28, devicePixelRatioF()));
    row->addWidget(logo, 0, Qt::AlignVCenter);

    auto* name = new QLabel(QStringLiteral("Corvanta\nTavo"), header);
    name->setObjectName(QStringLiteral("navTitle"));
    QFont f = name->font();
    f.setPointSizeF(f.pointSizeF() + 1);
    f.setWeight(QFont::Bold);
    name->setFont(f);
    QPalette pal = name->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    name->setPalette(pal);
    row->addWidget(name, 1, Qt::AlignVCenter);

    auto* collapse = new QToolButton(header);
    collapse->setObjectName(QStringLiteral("navCollapseButton"));
    collapse->setToolTip(QStringLiteral("Hide menu"));
    collapse->setIcon(NavIcons::icon(QStringLiteral("menu"), AppTheme::navText()));
    collapse->setIconSize(QSize(20, 20));
    collapse->setAutoRaise(true);
    collapse->setCursor(Qt::PointingHandCursor);
    connect(collapse, &QToolButton::clicked, this, &SideNav::collapseRequested);
    row->addWidget(collapse, 0, Qt::AlignVCenter);
    return header;
}

void SideNav::buildList()
{
    auto* content = new QWidget(m_list);
    content->setObjectName(QStringLiteral("navListContent"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(1);

    // Items without children become top-level entries and must carry a page. Items with children
    // become a group tile followed by one child tile per child, all in the same column.
    for (const NavMenu::Item& item : NavMenu::items()) {
        if (!item.hasChildren()) {
            auto* tile = new NavTile(NavTile::Kind::Main, item.title, entryIcon(item.icon), content);
            tile->setObjectName(entryObjectName(*item.page));
            const AppPage page = *item.page;
            connect(tile, &NavTile::clicked, this, [this, page] {
                m_menu.tapEntry();
                emit pageSelected(page);
                refresh();
            });
            column->addWidget(tile);
            m_mainTiles.append({ item, tile });
            continue;
        }
        GroupTiles group { item, new NavTile(NavTile::Kind::Group, item.title, entryIcon(item.icon), content), {} };
        group.tile->setObjectName(groupObjectName(item.title));
        const QString title = item.title;
        // A group click only changes which group is open; it selects no page.
        connect(group.tile, &NavTile::clicked, this, [this, title] {
            m_menu.tapGroup(title);
            refresh();
        });
        column->addWidget(group.tile);
        for (const NavMenu::Item& child : item.children) {
            auto* tile = new NavTile(NavTile::Kind::Child, child.title, QIcon(), content);
            tile->setObjectName(entryObjectName(*child.page));
            const AppPage page = *child.page;
            connect(tile, &NavTile::clicked, this, [this, page] {
                emit pageSelected(page);
                m_menu.tapEntry();
                refresh();
            });
            column->addWidget(tile);
            group.children.append({ child, tile });
        }
        m_groups.append(group);
    }
    // The trailing stretch keeps the tiles packed at the top when the list is shorter than the
    // column.
    column->addStretch(1);
    m_list->setWidget(content);
}

void SideNav::setCurrentPage(AppPage page)
{
    m_current = page;
    refresh();
}

void SideNav::refresh()
{
    for (const auto& [item, tile] : m_mainTiles)
        tile->setHighlighted(item.page == m_current);
    for (const GroupTiles& group : m_groups) {
        group.tile->setOpen(m_menu.isGroupOpen(group.item, m_current));
        // Children are shown according to the menu's visible list, matched by page; a child not in
        // it stays in the column but hidden.
        const QList<NavMenu::Item> visible = m_menu.visibleChildren(group.item, m_current);
        for (const auto& [child, tile] : group.children) {
            const bool shown = std::any_of(visible.begin(), visible.end(),
                                           [&](const NavMenu::Item& v) { return v.page == child.page; });
            tile->setVisible(shown);
            tile->setHighlighted(child.page == m_current);
        }
    }
    // Uses the flags last set by onScrolled; placeArrowStrips raises the strips again above the
    // tiles.
    m_upStrip->setVisible(m_showUpArrow);
    m_downStrip->setVisible(m_showDownArrow);
    placeArrowStrips();
}

void SideNav::onScrolled(int offset)
{
    const int max = m_list->verticalScrollBar()->maximum();
    // Example: with a maximum of 400, offset 3 shows only the down arrow (3 is not above 5, but is
    // below 395), while offset 397 shows only the up arrow. With no scroll range (maximum 0) both
    // arrows are hidden.
    m_showUpArrow = offset > kArrowThreshold;
    m_showDownArrow = offset < max - kArrowThreshold;
    m_upStrip->setVisible(m_showUpArrow);
    m_downStrip->setVisible(m_showDownArrow);
}

void SideNav::scrollTo(int offset)
{
    // Stopping first lets a second click restart from wherever the list is now rather than from
    // the old start value.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(m_list->verticalScrollBar()->value());
    m_scrollAnimation->setEndValue(offset);
    m_scrollAnimation->start();
}

void SideNav::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The list's geometry changes with the column's size, so the strips are placed again.
    placeArrowStrips();
}

void SideNav::placeArrowStrips()
{
    // The strips are children of the SideNav, not of the list, so they are placed over the list's
    // geometry by hand. bottom() is the last pixel row, inclusive, hence the + 1.
    const QRect list = m_list->geometry();
    m_upStrip->setGeometry(list.left(), list.top(), list.width(), kArrowStripHeight);
    m_downStrip->setGeometry(list.left(), list.bottom() - kArrowStripHeight + 1, list.width(), kArrowStripHeight);
    m_upStrip->raise();
    m_downStrip->raise();
}
