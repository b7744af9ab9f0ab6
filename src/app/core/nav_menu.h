#pragma once

#include "core/app_page.h"
#include "core_export.h"

#include <QList>
#include <QString>

#include <optional>

/// The side navigation's menu and which of its groups is open. The menu is a fixed list; the open
/// group follows the user's taps and, when the user has not chosen, the group of the current page.
class CORVANTA_CORE_EXPORT NavMenu
{
public:
    struct Item
    {
        QString title;
        std::optional<AppPage> page; // none for a group
        QString icon; // icon name known to the navigation's icon set
        QList<Item> children;

        bool hasChildren() const { return !children.isEmpty(); }
    };

    /// The menu in display order: 15 top entries, 30 page entries.
    static QList<Item> items();
    /// Title of the first group, in menu order, holding an entry for the page; none when none does.
    static std::optional<QString> parentOfCurrentPage(const QList<Item>& items, AppPage current);

    /// Whether the group is shown open while the current page is as given.
    bool isGroupOpen(const Item& group, AppPage current) const;
    /// The children shown under a group: all of them when open, else only the current page's entry.
    QList<Item> visibleChildren(const Item& group, AppPage current) const;

    /// A tap on a group tile: closes it when it is the one the user opened, else opens it alone.
    void tapGroup(const QString& title);
    /// A tap on a page entry: the current page's group decides again.
    void tapEntry();

    std::optional<QString> expandedGroup() const { return m_expandedGroup; }
    bool collapsedByUser() const { return m_collapsedByUser; }

private:
    std::optional<QString> m_expandedGroup;
    bool m_collapsedByUser = false;
};
