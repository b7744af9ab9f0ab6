// Start-up of the application module.
#include "app_context.h"
#include "app_export.h"
#include "app_services.h"
#include "app_startup.h"
#include "core/app_paths.h"
#include "core/log_categories.h"
#include "platform/freed_memory.h"
#include "screenshot_hook.h"
#include "startup_trace.h"
#include "ui/app_theme.h"
#include "ui/common/button_keys.h"
#include "ui/main_window.h"
#include "ui/qt_window_manager.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>

// Fixes the locale before anything is built so number and date text follows English (United
// States) rather than the machine's settings; a null dataDir becomes empty text instead of being
// converted from a null pointer.
int corvanta_app_main(int argc, char** argv, const char* dataDir)
{
    FreedMemory::keepFootprintSmall();
    installPlainLogPattern();
    QApplication::setApplicationName(QStringLiteral("Corvanta Tavo"));
    QApplication::setOrganizationName(QStringLiteral("Corvanta"));
    QApplication app(argc, argv);
    StartupTrace::armFromEnvironment();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    AppPaths::setDataDir(QString::fromUtf8(dataDir ? dataDir : ""));
    AppTheme::apply(app);
    ButtonKeys::install(app);
    installAppServices();
    AppContext context;

    // A QPointer turns null if the window is deleted during the event loop, so the delete after
    // exec then does nothing; exec's code is kept and returned only after that delete.
    QPointer<MainWindow> window = new MainWindow;
    QtWindowManager windowManager(window);
    AppStartup startup(&windowManager, window, context);
    startup.run();
    ScreenshotHook::armFromEnvironment(window);
    const int code = app.exec();
    delete window.data(); // null once destroy() has released it
    return code;
}
