#include "screenshot_hook.h"

#include "core/log_categories.h"
#include "core/route_navigator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPixmap>
#include <QSize>
#include <QWidget>

namespace {

constexpr int kPollMs = 20;
constexpr int kGiveUpMs = 30000;

} // namespace

void ScreenshotHook::armFromEnvironment(QWidget* window)
{
    const QString path = qEnvironmentVariable("CORVANTA_SCREENSHOT");
    if (path.isEmpty() || !window)
        return;
    const QStringList size = qEnvironmentVariable("CORVANTA_SCREENSHOT_SIZE").split(QLatin1Char('x'));
    QSize wanted;
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        wanted = QSize(size[0].toInt(), size[1].toInt());
    new ScreenshotHook(window, path, qEnvironmentVariable("CORVANTA_SCREENSHOT_ROUTE"), wanted);
}

ScreenshotHook::ScreenshotHook(QWidget* window, const QString& path, const QString& route, const QSize& size)
    : QObject(window)
    , m_window(window)
    , m_path(path)
    , m_route(route)
    , m_size(size)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &ScreenshotHook::waitForRoute);
    m_poll.start();
}

void ScreenshotHook::waitForRoute()
{
    RouteNavigator* navigator = RouteNavigator::instance();
    // The root page is on screen once the navigator is registered and the window is shown.
    if (!navigator || !m_window || !m_window->isVisible()) {
        if (++m_polls * kPollMs >= kGiveUpMs) {
            m_poll.stop();
            qCDebug(lcShell).noquote() << "Screenshot failed: the window never showed:" << m_path;
            QCoreApplication::exit(1);
        }
        return;
    }
    m_poll.stop();
    // The gate left behind no longer navigates once its route is gone.
    if (!m_route.isEmpty())
        navigator->removeAllAndPush(m_route);
    if (m_size.isValid())
        m_window->resize(m_size);
    // The next paint of the window is the first frame of what it now shows; ask for one in case nothing else does.
    m_waitingForFrame = true;
    m_window->installEventFilter(this);
    m_window->update();
}

bool ScreenshotHook::eventFilter(QObject* watched, QEvent* event)
{
    if (m_waitingForFrame && watched == m_window && event->type() == QEvent::UpdateRequest) {
        m_waitingForFrame = false;
        m_window->removeEventFilter(this);
        // Grab once this frame has been painted.
        QMetaObject::invokeMethod(this, &ScreenshotHook::grab, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ScreenshotHook::grab()
{
    if (!m_window)
        return;
    const bool saved = m_window->grab().save(m_path, "PNG");
    qCDebug(lcShell).noquote() << (saved ? "Screenshot saved:" : "Screenshot failed:") << m_path;
    QCoreApplication::exit(saved ? 0 : 1);
}
