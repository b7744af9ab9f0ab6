#include "screenshot_hook.h"

#include "core/log_categories.h"
#include "core/route_navigator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

void ScreenshotHook::armFromEnvironment(QWidget* window)
{
    const QString path = qEnvironmentVariable("CORVANTA_SCREENSHOT");
    if (path.isEmpty())
        return;
    const QString route = qEnvironmentVariable("CORVANTA_SCREENSHOT_ROUTE");
    const QStringList size = qEnvironmentVariable("CORVANTA_SCREENSHOT_SIZE").split(QLatin1Char('x'));
    QPointer<QWidget> target(window);

    // Let start-up and the gates finish (the sign-in gate waits 600 ms), then arrange and grab.
    QTimer::singleShot(1500, [=] {
        if (!target)
            return;
        if (!route.isEmpty() && RouteNavigator::instance())
            RouteNavigator::instance()->removeAllAndPush(route);
        if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
            target->resize(size[0].toInt(), size[1].toInt());
        QTimer::singleShot(800, [=] {
            if (!target)
                return;
            const bool saved = target->grab().save(path, "PNG");
            qCDebug(lcShell).noquote() << (saved ? "Screenshot saved:" : "Screenshot failed:") << path;
            QCoreApplication::exit(saved ? 0 : 1);
        });
    });
}
