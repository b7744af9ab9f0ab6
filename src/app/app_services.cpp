/*
 * Installs printing over the real clock and, where needed, the focus key injector.
 */
#include "app_services.h"

#include "platform/clock.h"
#include "ui/focus_widget_key_injector.h"
#include "views/widgets/printing/widget_print_ui.h"

void installAppServices()
{
    WidgetPrintUi::install(Clock::real());
    FocusWidgetKeyInjector::installIfNeeded();
}
