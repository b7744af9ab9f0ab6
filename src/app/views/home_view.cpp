/*
 * Sales counter page, built through PagePlaceholder::build, which returns the page's box layout.
 * When the frame shows or hides the side navigation, only that layout's margins change, so the
 * page and what was typed stay.
 */
#include "views/home_view.h"

#include "views/widgets/page_placeholder.h"

#include <QBoxLayout>

HomeView::HomeView(bool sideNavVisible, QWidget* parent)
    : QWidget(parent)
    , m_sideNavVisible(sideNavVisible)
{
    setObjectName(QStringLiteral("homeView"));
    m_layout = PagePlaceholder::build(this, QStringLiteral("Sales"),
                                      QStringLiteral("Find items by typing or scanning, build the memo and take payment."));
    applyMargins();
}

void HomeView::setSideNavVisible(bool visible)
{
    // Same state, nothing to redo.
    if (m_sideNavVisible == visible)
        return;
    m_sideNavVisible = visible;
    applyMargins();
}

void HomeView::applyMargins()
{
    // With the navigation hidden the frame's "Show menu" button floats over the top-left corner.
    const int side = PagePlaceholder::kSideMargin;
    // 48 px on the left keeps content clear of the button; the top margin takes PagePlaceholder's
    // own top value.
    const int left = m_sideNavVisible ? side : 48;
    const int top = m_sideNavVisible ? side : PagePlaceholder::kTopMargin;
    m_layout->setContentsMargins(left, top, side, side);
}
