#include "app_services.h"

#include "app_update/app_update_service.h"
#include "core/app_hooks.h"
#include "layout/app_shell.h"
#include "services/mobile_scanner_service.h"
#include "ui/focus_widget_key_injector.h"
#include "utils/access_guard.h"
#include "utils/session_guard.h"
#include "views/widgets/widget_print_ui.h"

#include <stdexcept>

void installAppServices()
{
    WidgetPrintUi::install();
    FocusWidgetKeyInjector::installIfNeeded();
    SessionGuard::installFrameHook();

    AppHooks::scannerStart() = []() -> QCoro::Task<> {
        const QString error = co_await MobileScannerService::instance().start();
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    };
    AppHooks::scannerStop() = []() -> QCoro::Task<> {
        MobileScannerService::instance().stop();
        co_return;
    };
    AppHooks::updateCleanup() = []() -> QCoro::Task<> {
        AppUpdateService service;
        service.clearAllInAppDownloadedUpdatesOnStart();
        co_return;
    };

    // Access supervision runs under session supervision: every start of the session guard restarts it
    // (bound to that screen), and changes of the staff users ask it again.
    AccessGuard::instance().setActions({&AppShell::gotoHome, &AppShell::gotoAccountStatus,
                                        [](QObject* screen) { return SessionGuard::forceLogout(screen); }});
    AppHooks::accessCheckRestart() = [](QObject* screen, bool fresh) -> QCoro::Task<> {
        if (fresh)
            co_await AccessGuard::instance().start(screen);
        else
            co_await AccessGuard::instance().check(screen);
    };
}
