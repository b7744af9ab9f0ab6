/*
 * Implements WindowManager over one top-level QWidget held by a QPointer, so each call does
 * nothing once the widget is deleted. A MainWindow's closing signal is forwarded as
 * closeRequested. ensureInitialized turns off quit-on-last-window and creates the native window
 * before anything is shown, and destroy hides the window and ends the application.
 */
#include "ui/qt_window_manager.h"

#include "ui/main_window.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QWidget>

QtWindowManager::QtWindowManager(QWidget* window, QObject* parent)
    : WindowManager(parent)
    , m_window(window)
{
    if (auto* main = qobject_cast<MainWindow*>(window))
        connect(main, &MainWindow::closing, this, &WindowManager::closeRequested);
}

QCoro::Task<> QtWindowManager::ensureInitialized()
{
    if (!m_window)
        throw std::runtime_error("The program's window could not be created");
    // The window is closed by the close handler once the scanner bridge has stopped, not by Qt
    // quitting when the last window goes.
    qApp->setQuitOnLastWindowClosed(false);
    // Forces the native window to be created now, before the first show.
    m_window->winId();
    co_return;
}

void QtWindowManager::waitUntilReadyToShow(std::function<void()> onReady)
{
    // A zero-delay timer runs onReady on a later event-loop pass, after events already queued; it
    // is dropped if this manager is deleted first.
    QTimer::singleShot(0, this, std::move(onReady));
}

bool QtWindowManager::isFullScreen() const
{
    return m_window && m_window->isFullScreen();
}

bool QtWindowManager::isMaximized() const
{
    return m_window && m_window->isMaximized();
}

bool QtWindowManager::isMinimized() const
{
    return m_window && m_window->isMinimized();
}

void QtWindowManager::setFullScreen(bool on)
{
    if (!m_window)
        return;
    // Only the full-screen bit changes, so a maximized flag kept alongside survives leaving full
    // screen.
    m_window->setWindowState(on ? (m_window->windowState() | Qt::WindowFullScreen)
                                : (m_window->windowState() & ~Qt::WindowFullScreen));
}

void QtWindowManager::restore()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

void QtWindowManager::setSize(const QSize& size)
{
    if (m_window)
        m_window->resize(size);
}

void QtWindowManager::center()
{
    if (!m_window)
        return;
    // Prefers the screen under the mouse, then the primary screen; with neither, the window stays
    // where it is.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Frame geometry includes the title bar, so the whole decorated window is centred in the
    // screen's available area.
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(area.center());
    m_window->move(frame.topLeft());
}

void QtWindowManager::setMinimumSize(const QSize& size)
{
    if (m_window)
        m_window->setMinimumSize(size);
}

void QtWindowManager::show()
{
    if (m_window)
        m_window->show();
}

void QtWindowManager::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

void QtWindowManager::destroy()
{
    if (m_window) {
        m_window->hide();
        // deleteLater defers the deletion to the event loop; quit is asked for even when the
        // window is already gone.
        m_window->deleteLater();
    }
    QCoreApplication::quit();
}
