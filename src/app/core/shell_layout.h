#pragma once

#include "core_export.h"

/// The main frame's width rules. Below 720 logical pixels the navigation hides itself once, and it comes back by
/// itself once the window is wide again; in between it stays as the user set it. A page is never laid out narrower
/// than the smallest window (420): with the navigation hidden it always gets the window's whole width, so no
/// window the user can make scrolls the page sideways; only the navigation shown in a very narrow window does.
class CORVANTA_CORE_EXPORT ShellLayout
{
public:
    static constexpr int kWideWidth = 720;
    static constexpr int kMinimumPageWidth = 420;
    static constexpr int kNavigationWidth = 200;
    static constexpr int kNavigationGap = 6;
    static constexpr int kNavigationColumn = kNavigationWidth + kNavigationGap;

    /// Applies one layout at the available width: hides or shows the navigation when the width
    /// crossed 720 since the previous layout.
    void layout(int availableWidth);

    static bool isNarrow(int availableWidth) { return availableWidth < kWideWidth; }

    bool navigationShown() const { return m_navigationShown; }
    void setNavigationShown(bool shown) { m_navigationShown = shown; }
    bool lastLayoutWide() const { return m_lastWide; }

    /// 626 with the navigation shown, 420 without.
    int minimumRowWidth() const;
    /// The width of the frame's row at this available width: never below the minimum.
    int rowWidth(int availableWidth) const;
    /// The width of the content area at this available width.
    int contentWidth(int availableWidth) const;

private:
    bool m_navigationShown = true;
    bool m_lastWide = true;
};
