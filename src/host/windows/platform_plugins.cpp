/*
 * Pairs each registration function with the name at the same index in kPlatformPluginNames. Each
 * one is then called with a registrar that the engine makes for that name.
 */
#include "platform_plugins.h"

#include "platform_plugin_names.h"

#include <string>

void registerPlatformPlugins(CorvantaEngineRef engine)
{
    using RegisterEntry = void (*)(CorvantaPluginRegistrarRef);
    static constexpr RegisterEntry entries[kPlatformPluginNames.size()] = {
        corvanta_app_links_plugin_register,
        corvanta_file_selector_plugin_register,
        corvanta_bluetooth_thermal_printer_plugin_register,
        corvanta_screen_info_plugin_register,
        corvanta_url_launcher_plugin_register,
        corvanta_window_manager_plugin_register,
    };
    for (size_t i = 0; i < kPlatformPluginNames.size(); ++i) {
        // The name is copied into a std::string to get a zero-terminated text for the C call.
        const std::string name(kPlatformPluginNames[i]);
        entries[i](corvanta_engine_registrar(engine, name.c_str()));
    }
}
