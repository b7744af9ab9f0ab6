#pragma once

#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <functional>

class AppContext;
class MainWindow;
#include "my_app.h"
class WindowManager;

/// The module's start-up sequence, in its fixed order: local storage, the window, the backend
/// client, the update clean-up, the phone scanner bridge, and then the root.
class AppStartup : public QObject
{
    Q_OBJECT
public:
    /// Steps that tests replace; each throws on failure.
    struct Steps
    {
        std::function<void()> prepareSqlite;
        std::function<QCoro::Task<>()> initializeBackend;
        /// Deletes installers left by earlier update downloads; never fails. None: nothing to clear.
        std::function<QCoro::Task<>()> clearDownloadedUpdates;
    };

    /// context: the services the root's screens are given, and the scanner bridge start-up starts; it must
    /// outlive the start-up.
    AppStartup(WindowManager* windowManager, MainWindow* window, AppContext& context, QObject* parent = nullptr);

    void setSteps(Steps steps) { m_steps = std::move(steps); }

    /// Runs the sequence. A failure of local storage, the window manager or the backend client
    /// shows the start-up error page with its text instead of the root; the bridge's failure is
    /// written to the debug console and start-up goes on.
    QCoro::Task<> run();

    /// The root, once shown.
    MyApp* root() const { return m_root; }

    static void prepareSqlite();
    /// Restores the signed-in session of the context's client (no client: nothing to restore).
    static QCoro::Task<> initializeBackend(AppContext& context);
    /// Clears the update downloads and their record in the context's store.
    static QCoro::Task<> clearDownloadedUpdates(AppContext& context);

private:
    void showError(const QString& text);

    WindowManager* m_windowManager;
    QPointer<MainWindow> m_window;
    QPointer<MyApp> m_root;
    AppContext& m_context;
    Steps m_steps;
};
