// engine_api.h over the Qt adapter. Handles are the adapter's own objects.
#include "engine_api.h"
#include "qt_engine.h"
#include "qt_view_controller.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Handles are the adapter's own objects cast back without any check, so passing a handle of the
// wrong kind or a destroyed one is undefined.
QtEngine* engineOf(CorvantaEngineRef engine)
{
    return reinterpret_cast<QtEngine*>(engine);
}

QtViewController* controllerOf(CorvantaViewControllerRef controller)
{
    return reinterpret_cast<QtViewController*>(controller);
}

} // namespace

extern "C" {

CorvantaEngineRef corvanta_engine_create(const CorvantaEngineProperties* properties)
{
    if (!properties)
        return nullptr;
    auto engine = std::make_unique<QtEngine>(*properties);
    // When the start fails, the message goes to stderr and the unique_ptr deletes the engine. Only
    // a started engine leaves through release(), and the caller then owns it.
    if (!engine->start()) {
        std::fprintf(stderr, "Cannot start the engine: %s\n", qPrintable(engine->error()));
        return nullptr;
    }
    return reinterpret_cast<CorvantaEngineRef>(engine.release());
}

void corvanta_engine_destroy(CorvantaEngineRef engine)
{
    // Deleting null does nothing. An engine already handed to corvanta_view_controller_create must
    // not come here, because the controller owns it.
    delete engineOf(engine);
}

CorvantaMessengerRef corvanta_engine_messenger(CorvantaEngineRef engine)
{
    // Plug-in channels are signals and slots of the engine object itself.
    return reinterpret_cast<CorvantaMessengerRef>(engine);
}

CorvantaPluginRegistrarRef corvanta_engine_registrar(CorvantaEngineRef engine, const char* plugin_name)
{
    return engine ? engineOf(engine)->registrar(plugin_name) : nullptr;
}

void corvanta_engine_set_next_frame_callback(CorvantaEngineRef engine, CorvantaNextFrameCallback callback,
                                             void* user_data)
{
    if (engine)
        engineOf(engine)->setNextFrameCallback(callback, user_data);
}

void corvanta_engine_reload_system_fonts(CorvantaEngineRef engine)
{
    if (engine)
        engineOf(engine)->reloadSystemFonts();
}

CorvantaViewControllerRef corvanta_view_controller_create(int width, int height, CorvantaEngineRef engine)
{
    if (!engine)
        return nullptr;
    // Ownership moves into the controller before validity is known. From here on, the caller's
    // engine handle belongs to the controller whether creation succeeds or not.
    auto controller = std::make_unique<QtViewController>(std::unique_ptr<QtEngine>(engineOf(engine)), width, height);
    if (!controller->isValid())
        return nullptr; // the engine goes with it
    return reinterpret_cast<CorvantaViewControllerRef>(controller.release());
}

void corvanta_view_controller_destroy(CorvantaViewControllerRef controller)
{
    delete controllerOf(controller);
}

CorvantaEngineRef corvanta_view_controller_engine(CorvantaViewControllerRef controller)
{
    // The engine stays owned by the controller, so this handle is usable only while the controller
    // lives.
    return controller ? reinterpret_cast<CorvantaEngineRef>(controllerOf(controller)->engine()) : nullptr;
}

CorvantaViewRef corvanta_view_controller_view(CorvantaViewControllerRef controller)
{
    // The view handle is the controller pointer itself, and it is given only when the controller
    // holds a view. corvanta_view_native_window casts it back the same way.
    return controller && controllerOf(controller)->view() ? reinterpret_cast<CorvantaViewRef>(controller) : nullptr;
}

void corvanta_view_controller_force_redraw(CorvantaViewControllerRef controller)
{
    if (controller)
        controllerOf(controller)->engine()->forceRedraw();
}

int corvanta_view_controller_handle_top_level_message(CorvantaViewControllerRef controller, CorvantaNativeWindow window,
                                                      unsigned int message, uintptr_t wparam, intptr_t lparam,
                                                      intptr_t* result)
{
    // A null controller or result reports the message as unhandled without asking the engine, and
    // *result is then left untouched.
    if (!controller || !result)
        return 0;
    return controllerOf(controller)->engine()->handleTopLevelMessage(window, message, wparam, lparam, result) ? 1 : 0;
}

CorvantaNativeWindow corvanta_view_native_window(CorvantaViewRef view)
{
    QWidget* widget = view ? controllerOf(reinterpret_cast<CorvantaViewControllerRef>(view))->view() : nullptr;
    // winId() gives the widget's native window and creates one if it has none, so the answer is a
    // platform window handle, an HWND on Windows.
    return widget ? reinterpret_cast<CorvantaNativeWindow>(widget->winId()) : nullptr;
}

unsigned int corvanta_monitor_dpi(CorvantaMonitor monitor)
{
#ifdef _WIN32
    // GetDpiForMonitor lives in shcore.dll from Windows 8.1 on.
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // shcore.dll is looked up at each call and released afterwards; if the library, the function
    // or the call fails, the answer is 96. Only the horizontal DPI is returned, and zero counts as
    // a failure.
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        auto getDpi = reinterpret_cast<GetDpiForMonitorFunction>(
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        const bool ok = getDpi && SUCCEEDED(getDpi(static_cast<HMONITOR>(monitor), 0, &x, &y)) && x > 0;
        FreeLibrary(shcore);
        if (ok)
            return x;
    }
    return 96;
#else
    Q_UNUSED(monitor);
    // Off Windows the monitor is ignored and the primary screen's logical DPI is rounded, for
    // example 95.9 to 96; with no screen the answer is 96.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<unsigned int>(qRound(screen->logicalDotsPerInch())) : 96u;
#endif
}

void corvanta_resync_output_streams(void)
{
    std::ios::sync_with_stdio();
    // clear() resets the error flags a stream keeps after writes made with no console; without it,
    // the stream would go on dropping output once a console exists.
    std::cout.clear();
    std::cerr.clear();
}

// The plug-ins' native sides live in the engine: registering one makes its channel answer. The
// registrar handed over was got under the plug-in's own name; nothing more is needed here yet.
void corvanta_app_links_plugin_register(CorvantaPluginRegistrarRef) { }
void corvanta_file_selector_plugin_register(CorvantaPluginRegistrarRef) { }
void corvanta_bluetooth_thermal_printer_plugin_register(CorvantaPluginRegistrarRef) { }
void corvanta_screen_info_plugin_register(CorvantaPluginRegistrarRef) { }
void corvanta_url_launcher_plugin_register(CorvantaPluginRegistrarRef) { }
// The window-manager handling does not depend on this call: handleTopLevelMessage starts it once a
// registrar named "WindowManagerPlugin" has been asked for.
void corvanta_window_manager_plugin_register(CorvantaPluginRegistrarRef) { }
}
