/*
 * Takes one screenshot of the window and ends the process, when armed through environment
 * variables. A single 20 ms timer walks through stages by reconnecting its timeout: waitForRoute,
 * then, if a page was named, waitForFrame and waitForPage (with up to two search steps), then
 * waitForNextPaint. An event filter catches the next update request and queues grab, which saves a
 * PNG. The process exits with 0 when the file is saved and 1 on any failure.
 */
#include "screenshot_hook.h"

#include "core/log_categories.h"
#include "core/route_navigator.h"
#include "layout/app_shell.h"
#include "ui/common/busy_indicator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QSize>
#include <QWidget>

namespace {

constexpr int kPollMs = 20;
// The stage limit: with 20 ms polls, waitForRoute gives up after 1500 polls.
constexpr int kGiveUpMs = 30000;
// A page that shows nothing busy for this long has finished its first loads.
constexpr int kQuietMs = 800;
// A page still busy after this long is shot as it is: the picture shows what a user would wait on.
constexpr int kPageGiveUpMs = 15000;

bool showsBusy(QWidget* window)
{
    // Any visible BusyIndicator or QProgressBar anywhere below the window counts as busy.
    for (QWidget* w : window->findChildren<BusyIndicator*>()) {
        if (w->isVisible())
            return true;
    }
    for (QWidget* w : window->findChildren<QProgressBar*>()) {
        if (w->isVisible())
            return true;
    }
    return false;
}

} // namespace

void ScreenshotHook::armFromEnvironment(QWidget* window)
{
    const QString path = qEnvironmentVariable("CORVANTA_SCREENSHOT");
    // Without a path nothing is armed and the program runs normally.
    if (path.isEmpty() || !window)
        return;
    // "1280x800" gives QSize(1280, 800); any other form, or a non-positive part, leaves the size
    // invalid and the window is not resized.
    const QStringList size = qEnvironmentVariable("CORVANTA_SCREENSHOT_SIZE").split(QLatin1Char('x'));
    QSize wanted;
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        wanted = QSize(size[0].toInt(), size[1].toInt());
    const QString pageName = qEnvironmentVariable("CORVANTA_SCREENSHOT_PAGE");
    std::optional<AppPage> page;
    if (!pageName.isEmpty()) {
        page = appPageFromName(pageName);
        if (!page) {
            qCDebug(lcShell).noquote() << "Screenshot failed: no page is named" << pageName;
            // Queued, so the exit takes effect once the event loop runs, because a direct exit
            // before the loop starts would do nothing.
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
            return;
        }
    }
    QString route = qEnvironmentVariable("CORVANTA_SCREENSHOT_ROUTE");
    // A page lives inside the main frame, so naming one without a route navigates to "/home"
    // first.
    if (page && route.isEmpty())
        route = QStringLiteral("/home");
    // The hook is parented to the window, which owns it and deletes it with itself.
    new ScreenshotHook(window, path, route, page, wanted, qEnvironmentVariable("CORVANTA_SCREENSHOT_SEARCH"));
}

ScreenshotHook::ScreenshotHook(QWidget* window, const QString& path, const QString& route, std::optional<AppPage> page,
                               const QSize& size, const QString& search)
    : QObject(window)
    , m_window(window)
    , m_path(path)
    , m_route(route)
    , m_page(page)
    , m_size(size)
    , m_search(search)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &ScreenshotHook::waitForRoute);
    m_poll.start();
}

void ScreenshotHook::fail(const QString& why)
{
    m_poll.stop();
    qCDebug(lcShell).noquote() << "Screenshot failed:" << why << m_path;
    // exit only asks the event loop to stop, so callers still return on their own after calling
    // this.
    QCoreApplication::exit(1);
}

void ScreenshotHook::waitForRoute()
{
    RouteNavigator* navigator = RouteNavigator::instance();
    // The root page is on screen once the navigator is registered and the window is shown.
    if (!navigator || !m_window || !m_window->isVisible()) {
        // m_polls counts only the polls that were still waiting.
        if (++m_polls * kPollMs >= kGiveUpMs)
            fail(QStringLiteral("the window never showed:"));
        return;
    }
    m_poll.stop();
    // The gate left behind no longer navigates once its route is gone.
    if (!m_route.isEmpty())
        navigator->removeAllAndPush(m_route);
    if (m_size.isValid())
        m_window->resize(m_size);
    if (!m_page) {
        waitForNextPaint();
        return;
    }
    // Removes this stage's handler so the next stage's handler is the only one on the timer.
    m_poll.disconnect(this);
    connect(&m_poll, &QTimer::timeout, this, &ScreenshotHook::waitForFrame);
    m_clock.start();
    m_poll.start();
}

void ScreenshotHook::waitForFrame()
{
    AppShell* shell = AppShell::current();
    if (!shell || !shell->isVisible()) {
        // Without a session the frame is replaced by the sign-in pages at once, or never shown.
        if (m_clock.elapsed() >= kGiveUpMs)
            fail(QStringLiteral("the main frame was not shown (is a session stored?):"));
        return;
    }
    shell->selectPage(*m_page);
    m_poll.disconnect(this);
    connect(&m_poll, &QTimer::timeout, this, &ScreenshotHook::waitForPage);
    m_clock.restart();
    // The quiet clock starts unset, so the page must show 800 ms of continuous quiet measured
    // after it was selected.
    m_quiet.invalidate();
    m_poll.start();
}

void ScreenshotHook::waitForPage()
{
    AppShell* shell = AppShell::current();
    if (!shell || shell->currentPage() != *m_page) {
        fail(QStringLiteral("the page was closed before it could be shot (by the session guard?):"));
        return;
    }
    // Any busy poll resets the quiet clock; the first quiet poll after that starts it again.
    if (showsBusy(m_window))
        m_quiet.invalidate();
    else if (!m_quiet.isValid())
        m_quiet.start();
    const bool settled = m_quiet.isValid() && m_quiet.elapsed() >= kQuietMs;
    // Keeps polling until the page has settled or 15000 ms have passed since the page, or the last
    // search step, began.
    if (!settled && m_clock.elapsed() < kPageGiveUpMs)
        return;
    if (!settled)
        qCDebug(lcShell).noquote() << "Screenshot: the page is still busy; shot as it is";
    // A search step is taken only once the page has settled; resetting the quiet clock makes the
    // page settle again before the next step or the shot. For example, with a search set: settle,
    // type, settle, click the first memo row, settle, then shoot.
    if (settled && searchStep()) {
        m_quiet.invalidate();
        return;
    }
    m_poll.stop();
    waitForNextPaint();
}

bool ScreenshotHook::searchStep()
{
    // false means "take the shot now": no search was asked for, or both steps are done.
    if (m_search.isEmpty() || m_searchSteps >= 2)
        return false;
    const auto visible = [this](const QString& suffix) -> QWidget* {
        // Returns the first visible descendant, in findChildren order, whose object name ends with
        // the suffix.
        for (QWidget* w : m_window->findChildren<QWidget*>()) {
            if (w->objectName().endsWith(suffix) && w->isVisible())
                return w;
        }
        return nullptr;
    };
    if (m_searchSteps == 0) {
        auto* input = qobject_cast<QLineEdit*>(visible(QStringLiteral("SearchInput")));
        if (!input) {
            fail(QStringLiteral("the page has no search field:"));
            // true after a failure stops waitForPage from going on to the shot.
            return true;
        }
        input->setText(m_search);
    } else {
        QWidget* row = visible(QStringLiteral("memoRow"));
        // The server's memos join the list as they are downloaded.
        if (!row && m_clock.elapsed() < kPageGiveUpMs)
            return true;
        if (!row) {
            fail(QStringLiteral("the search listed no memo:"));
            return true;
        }
        // A tap opens the memo.
        const QPointF at(10, 10);
        // Press and release at (10, 10) inside the row, sent directly to it, act as a click.
        QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(row, &press);
        QCoreApplication::sendEvent(row, &release);
    }
    ++m_searchSteps;
    // The next step, or the shot, gets a fresh 15000 ms allowance.
    m_clock.restart();
    return true;
}

void ScreenshotHook::waitForNextPaint()
{
    // The next paint of the window is the first frame of what it now shows; ask for one in case nothing else does.
    m_waitingForFrame = true;
    // The filter sees the UpdateRequest before the window paints in response to it.
    m_window->installEventFilter(this);
    m_window->update();
}

bool ScreenshotHook::eventFilter(QObject* watched, QEvent* event)
{
    // Only the first update request is taken; the filter is removed at once so later paints are
    // ignored.
    if (m_waitingForFrame && watched == m_window && event->type() == QEvent::UpdateRequest) {
        m_waitingForFrame = false;
        m_window->removeEventFilter(this);
        // Grab once this frame has been painted.
        QMetaObject::invokeMethod(this, &ScreenshotHook::grab, Qt::QueuedConnection);
    }
    // The event is not consumed, so the window still paints this frame.
    return QObject::eventFilter(watched, event);
}

void ScreenshotHook::grab()
{
    if (!m_window)
        return;
    // A window already destroyed gives no grab; otherwise the exit code follows whether the PNG
    // was written.
    const bool saved = m_window->grab().save(m_path, "PNG");
    qCDebug(lcShell).noquote() << (saved ? "Screenshot saved:" : "Screenshot failed:") << m_path;
    QCoreApplication::exit(saved ? 0 : 1);
}
