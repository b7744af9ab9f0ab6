#pragma once

#include <QPixmap>

/// The product logo at a size in logical pixels. A "assets/images/ktuvel.png" in the data folder beside the module
/// wins (a shop's own branding); otherwise the logo built into the module is drawn from its SVG.
class ProductLogo
{
public:
    static QPixmap pixmap(int size, qreal devicePixelRatio = 1.0);
    /// The logo built into the module, as a resource path.
    static QString builtInPath();
};
