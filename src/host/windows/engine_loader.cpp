// The engine as the shipped program sees it: the Qt adapter's library "corvanta_engine.dll" beside
// the executable. It is loaded by full path at the first call, so a library of that name in the
// working directory or on PATH is never picked up; when it or any entry is missing, no engine can be
// created and the program ends with its failure code instead of a loader error box.
#include "engine_api.h"

#include "host_utils.h"

#include <windows.h>

#include <string>

namespace {

struct EngineLibrary
{
#define CORVANTA_ENGINE_ENTRY(name) decltype(&::name) name = nullptr;
#include "engine_entries.inc"
#undef CORVANTA_ENGINE_ENTRY
    bool complete = false;
};

const EngineLibrary& engineLibrary()
{
    static const EngineLibrary library = [] {
        EngineLibrary loaded;
        const std::wstring path = executablePath();
        const auto separator = path.find_last_of(L"\\/");
        if (separator == std::wstring::npos)
            return loaded;
        HMODULE module = LoadLibraryExW((path.substr(0, separator) + L"\\corvanta_engine.dll").c_str(), nullptr,
                                        LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module)
            return loaded;
        bool complete = true;
#define CORVANTA_ENGINE_ENTRY(name)                                                                                    \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(reinterpret_cast<void*>(GetProcAddress(module, #name)));     \
    complete = complete && loaded.name != nullptr;
#include "engine_entries.inc"
#undef CORVANTA_ENGINE_ENTRY
        loaded.complete = complete;
        return loaded;
    }();
    return library;
}

} // namespace

extern "C" {

CorvantaEngineRef corvanta_engine_create(const CorvantaEngineProperties* properties)
{
    const auto& library = engineLibrary();
    return library.complete ? library.corvanta_engine_create(properties) : nullptr;
}

// Every other entry is reached only with a handle from a created engine, so the library is complete.
void corvanta_engine_destroy(CorvantaEngineRef engine)
{
    engineLibrary().corvanta_engine_destroy(engine);
}

CorvantaMessengerRef corvanta_engine_messenger(CorvantaEngineRef engine)
{
    return engineLibrary().corvanta_engine_messenger(engine);
}

CorvantaPluginRegistrarRef corvanta_engine_registrar(CorvantaEngineRef engine, const char* plugin_name)
{
    return engineLibrary().corvanta_engine_registrar(engine, plugin_name);
}

void corvanta_engine_set_next_frame_callback(CorvantaEngineRef engine, CorvantaNextFrameCallback callback,
                                             void* user_data)
{
    engineLibrary().corvanta_engine_set_next_frame_callback(engine, callback, user_data);
}

void corvanta_engine_reload_system_fonts(CorvantaEngineRef engine)
{
    engineLibrary().corvanta_engine_reload_system_fonts(engine);
}

CorvantaViewControllerRef corvanta_view_controller_create(int width, int height, CorvantaEngineRef engine)
{
    return engineLibrary().corvanta_view_controller_create(width, height, engine);
}

void corvanta_view_controller_destroy(CorvantaViewControllerRef controller)
{
    engineLibrary().corvanta_view_controller_destroy(controller);
}

CorvantaEngineRef corvanta_view_controller_engine(CorvantaViewControllerRef controller)
{
    return engineLibrary().corvanta_view_controller_engine(controller);
}

CorvantaViewRef corvanta_view_controller_view(CorvantaViewControllerRef controller)
{
    return engineLibrary().corvanta_view_controller_view(controller);
}

void corvanta_view_controller_force_redraw(CorvantaViewControllerRef controller)
{
    engineLibrary().corvanta_view_controller_force_redraw(controller);
}

int corvanta_view_controller_handle_top_level_message(CorvantaViewControllerRef controller, CorvantaNativeWindow window,
                                                      unsigned int message, uintptr_t wparam, intptr_t lparam,
                                                      intptr_t* result)
{
    return engineLibrary().corvanta_view_controller_handle_top_level_message(controller, window, message, wparam,
                                                                             lparam, result);
}

CorvantaNativeWindow corvanta_view_native_window(CorvantaViewRef view)
{
    return engineLibrary().corvanta_view_native_window(view);
}

// Asked before any engine exists (window placement, console set-up): answer without the library.
unsigned int corvanta_monitor_dpi(CorvantaMonitor monitor)
{
    const auto& library = engineLibrary();
    if (library.complete)
        return library.corvanta_monitor_dpi(monitor);
    return 96;
}

void corvanta_resync_output_streams(void)
{
    const auto& library = engineLibrary();
    if (library.complete)
        library.corvanta_resync_output_streams();
}

#define CORVANTA_PLUGIN_ENTRY(name)                                                                                    \
    void name(CorvantaPluginRegistrarRef registrar)                                                                    \
    {                                                                                                                  \
        engineLibrary().name(registrar);                                                                               \
    }
CORVANTA_PLUGIN_ENTRY(corvanta_app_links_plugin_register)
CORVANTA_PLUGIN_ENTRY(corvanta_file_selector_plugin_register)
CORVANTA_PLUGIN_ENTRY(corvanta_bluetooth_thermal_printer_plugin_register)
CORVANTA_PLUGIN_ENTRY(corvanta_screen_info_plugin_register)
CORVANTA_PLUGIN_ENTRY(corvanta_url_launcher_plugin_register)
CORVANTA_PLUGIN_ENTRY(corvanta_window_manager_plugin_register)
#undef CORVANTA_PLUGIN_ENTRY
}
