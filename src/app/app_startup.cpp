/*
 * Runs start-up as one coroutine and puts either the root or an error page into the main window.
 * The first three steps share one try block; the step text set before each step names the failure
 * that the error page shows. Interrupted sales, saves and memo lines are then finished, and their
 * failure is only logged. After that, downloaded updates are cleared and the scanner bridge is
 * started. A QPointer to this object is checked after each await, because the object can be
 * deleted while the coroutine is suspended.
 */
#include "app_startup.h"

#include "app_context.h"
#include "app_update/app_update_service.h"
#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "common/sqlite_db.h"
#include "core/log_categories.h"
#include "counter/checkout_pipeline.h"
#include "counter/counter_sale.h"
#include "counter/memo_lines.h"
#include "my_app.h"
#include "platform/window_manager.h"
#include "platform/window_setup.h"
#include "screens/startup_error_screen.h"
#include "services/scanner_bridge.h"
#include "ui/main_window.h"

#include <QDebug>

#include <exception>

// The default steps are the static functions bound to the context; setSteps may replace them
// before run.
AppStartup::AppStartup(WindowManager* windowManager, MainWindow* window, AppContext& context, QObject* parent)
    : QObject(parent)
    , m_windowManager(windowManager)
    , m_window(window)
    , m_context(context)
    , m_steps { &AppStartup::prepareSqlite, [&context] { return initializeBackend(context); },
                [&context] { return clearDownloadedUpdates(context); } }
{
}

// Any throw here is reported by run under the local storage text.
void AppStartup::prepareSqlite()
{
    // Opening an in-memory database proves the library is there before any store needs it.
    SqliteDb probe(QStringLiteral(":memory:"));
    probe.close();
}

QCoro::Task<> AppStartup::initializeBackend(AppContext& context)
{
    // Without a client there is no session to restore, and the step succeeds at once.
    if (auto* client = context.client())
        co_await client->auth().restoreSession();
}

QCoro::Task<> AppStartup::clearDownloadedUpdates(AppContext& context)
{
    // A short-lived service over the context's client and store; it only deletes files and the
    // download record.
    AppUpdateService service(context.client(), context.preferences());
    service.clearAllInAppDownloadedUpdatesOnStart();
    co_return;
}

QCoro::Task<> AppStartup::run()
{
    QPointer<AppStartup> self(this);
    // The failure is kept and handled after the try block, because co_await is not allowed inside
    // a catch handler.
    std::exception_ptr failure;
    QString step;
    try {
        step = QStringLiteral("Local storage could not be prepared");
        m_steps.prepareSqlite();

        step = QStringLiteral("The window could not be prepared");
        co_await m_windowManager->ensureInitialized();
        WindowSetup::prepare(*m_windowManager);

        step = QStringLiteral("The connection to the server could not be set up");
        co_await m_steps.initializeBackend();
    } catch (...) {
        failure = std::current_exception();
    }
    // The start-up object may have been destroyed during an await, and then none of its members
    // may be touched.
    if (!self)
        co_return;
    if (failure) {
        // For example, a backend failure reads as "The connection to the server could not be set
        // up: " followed by the failure's own text.
        const QString text = step + QStringLiteral(": ") + FailureText::of(failure);
        qCDebug(lcBackend).noquote() << "======================";
        qCDebug(lcBackend).noquote() << text;
        qCDebug(lcBackend).noquote() << "======================";
        self->showError(text);
        co_return;
    }

    // A sale or a save cut off by the end of the program is finished before the counter reads the open memo.
    try {
        const AppContext& context = self->m_context;
        const CounterServices services { context.client(), context.preferences(), context.clock(),
                                         context.memoNotifier() };
        CheckoutPipeline::finishInterrupted(services);
        CounterSale::finishInterrupted(services);
        MemoLines::finishInterrupted(services.client, services.preferences->stringOr(QStringLiteral("uid")));
    } catch (const std::exception& e) {
        qCDebug(lcCheckout).noquote() << QStringLiteral("Interrupted save check failed: ")
                + QString::fromUtf8(e.what());
    }
    // A step that setSteps left empty is skipped.
    if (self->m_steps.clearDownloadedUpdates)
        co_await self->m_steps.clearDownloadedUpdates();
    if (!self)
        co_return;
    auto* bridge = self->m_context.scannerBridge(); // not inside the co_await (a g++ 12 fault)
    co_await ScannerBridge::startLogged(bridge);
    // The window may have gone while the bridge started; then no root is built.
    if (!self || !self->m_window)
        co_return;

    // The root is created only after every step, so its screens start over a restored session and
    // a started bridge.
    self->m_root = new MyApp(self->m_windowManager, self->m_context);
    self->m_window->setContent(self->m_root);
}

void AppStartup::showError(const QString& text)
{
    if (!m_window)
        return;
    m_window->setContent(new StartupErrorScreen(text));
    // Without a working window manager the window was never shown: show it here so the error
    // does not go unseen.
    if (!m_window->isVisible()) {
        // A window that was never shown gets a size before being shown, so the error page is
        // readable.
        m_window->resize(1000, 800);
        m_window->show();
    }
}
