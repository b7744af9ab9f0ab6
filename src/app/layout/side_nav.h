#pragma once

#include "core/app_page.h"
#include "core/nav_menu.h"

#include <QHash>
#include <QList>
#include <QWidget>

class NavTile;
class QScrollArea;
class QToolButton;
class QPropertyAnimation;

/// The main frame's navigation column: the product header and the menu. It only reports the
/// user's choice; the frame decides the current page and passes it back in.
class SideNav : public QWidget
{
    Q_OBJECT
public:
    explicit SideNav(AppPage current, QWidget* parent = nullptr);

    AppPage currentPage() const { return m_current; }
    void setCurrentPage(AppPage page);

    const NavMenu& menuState() const { return m_menu; }
    bool upArrowShown() const { return m_showUpArrow; }
    bool downArrowShown() const { return m_showDownArrow; }

    /// objectName of a page entry's tile, e.g. "navItem_home".
    static QString entryObjectName(AppPage page);
    /// objectName of a group's tile, e.g. "navGroup_Products" (spaces and punctuation dropped).
    static QString groupObjectName(const QString& title);

signals:
    void pageSelected(AppPage page);
    /// The header's menu button: the frame hides the navigation.
    void collapseRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct GroupTiles
    {
        NavMenu::Item item;
        NavTile* tile;
        QList<QPair<NavMenu::Item, NavTile*>> children;
    };

    QWidget* buildHeader();
    void buildList();
    void refresh();
    void onScrolled(int offset);
    void scrollTo(int offset);
    void placeArrowStrips();

    AppPage m_current;
    NavMenu m_menu;
    QList<QPair<NavMenu::Item, NavTile*>> m_mainTiles;
    QList<GroupTiles> m_groups;

    QScrollArea* m_list = nullptr;
    QWidget* m_upStrip = nullptr;
    QWidget* m_downStrip = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    bool m_showUpArrow = false;
    bool m_showDownArrow = true;
};
