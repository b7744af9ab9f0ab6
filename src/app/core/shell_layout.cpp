/*
 * layout changes the navigation only when the width crosses the wide threshold; every width is
 * clamped to the minimum row.
 */
#include "core/shell_layout.h"

#include <algorithm>

void ShellLayout::layout(int availableWidth)
{
    const bool narrow = isNarrow(availableWidth);
    // Acting only on a crossing keeps a user's toggle: 800 then 700 hides it once; 650 next keeps
    // the user's choice.
    if (narrow && m_lastWide)
        m_navigationShown = false;
    else if (!narrow && !m_lastWide)
        m_navigationShown = true;
    m_lastWide = !narrow;
}

int ShellLayout::minimumRowWidth() const
{
    return m_navigationShown ? kMinimumPageWidth + kNavigationColumn : kMinimumPageWidth;
}

int ShellLayout::rowWidth(int availableWidth) const
{
    return std::max(availableWidth, minimumRowWidth());
}

int ShellLayout::contentWidth(int availableWidth) const
{
    const int row = rowWidth(availableWidth);
    return m_navigationShown ? row - kNavigationColumn : row;
}
