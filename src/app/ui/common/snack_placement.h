#pragma once

#include <QRect>

class QWidget;

/// Where a passing message goes on the widget that holds it: as low as it can be without covering anything the
/// user may press or type into, so the next step is never hidden while the message shows. Along the bottom edge
/// when the bottom is free, else in the lowest free room above the controls there; only when no room is free
/// anywhere does it go along the bottom edge (it lets clicks through, so nothing under it is blocked).
class SnackPlacement
{
public:
    /// The bar's rectangle on its parent for a bar of `size`, `margin` from the edges.
    static QRect place(const QWidget* bar, const QSize& size, int margin);
};
