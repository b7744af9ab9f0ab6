#include "app_services.h"

#include "core/app_hooks.h"
#include "services/mobile_scanner_service.h"
#include "ui/focus_widget_key_injector.h"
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
}
