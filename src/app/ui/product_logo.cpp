/*
 * Produces the logo as a square pixmap of size logical pixels. A PNG found through AppPaths wins
 * when it exists and loads, scaled to fit. Otherwise the built-in SVG is rendered onto a
 * transparent square.
 */
#include "ui/product_logo.h"

#include "core/app_paths.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

QString ProductLogo::builtInPath()
{
    return QStringLiteral(":/assets/images/ktuvel.svg");
}

QPixmap ProductLogo::pixmap(int size, qreal devicePixelRatio)
{
    // Device pixels: size 64 at ratio 1.5 gives 96, and the ratio set on the result makes Qt draw
    // it at 64 logical pixels.
    const int px = qRound(size * devicePixelRatio);
    const QString asset = AppPaths::asset(QStringLiteral("assets/images/ktuvel.png"));
    if (!asset.isEmpty() && QFileInfo::exists(asset)) {
        QPixmap image(asset);
        if (!image.isNull()) {
            image = image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            image.setDevicePixelRatio(devicePixelRatio);
            return image;
        }
    }
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(builtInPath());
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
