#pragma once
// The only door between a host program and the UI engine. Plain C so that the host needs nothing
// of Qt: the engine library behind it (the Qt adapter, or a fake one in the host's tests) is free
// to work as it likes. Handles are opaque; window and monitor handles are HWND and HMONITOR on
// Windows, passed as void* so that the header is also usable where Win32 is not.

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32) && defined(CORVANTA_ENGINE_LIBRARY)
#define CORVANTA_ENGINE_API __declspec(dllexport)
#elif defined(CORVANTA_ENGINE_LIBRARY)
#define CORVANTA_ENGINE_API __attribute__((visibility("default")))
#else
#define CORVANTA_ENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvantaEngine_* CorvantaEngineRef;
typedef struct CorvantaViewController_* CorvantaViewControllerRef;
typedef struct CorvantaView_* CorvantaViewRef;
typedef struct CorvantaMessenger_* CorvantaMessengerRef;
typedef struct CorvantaPluginRegistrar_* CorvantaPluginRegistrarRef;
typedef void* CorvantaNativeWindow;
typedef void* CorvantaMonitor;

/// What an engine is started from. Paths may be relative; the engine does not resolve them against
/// the working directory, so a host passes paths it has already anchored.
typedef struct
{
    const wchar_t* assets_path;
    const wchar_t* icu_data_path;
    const wchar_t* module_path;
    /// Null or empty: the module's default entry.
    const char* entrypoint;
    int entrypoint_argc;
    const char** entrypoint_argv;
    int gpu_preference;
    int ui_thread_policy;
} CorvantaEngineProperties;

typedef void (*CorvantaNextFrameCallback)(void* user_data);

/// Null when the engine cannot be started (module missing, no entry, ...).
CORVANTA_ENGINE_API CorvantaEngineRef corvanta_engine_create(const CorvantaEngineProperties* properties);
/// Destroys an engine that no view controller has taken over.
CORVANTA_ENGINE_API void corvanta_engine_destroy(CorvantaEngineRef engine);
CORVANTA_ENGINE_API CorvantaMessengerRef corvanta_engine_messenger(CorvantaEngineRef engine);
CORVANTA_ENGINE_API CorvantaPluginRegistrarRef corvanta_engine_registrar(CorvantaEngineRef engine,
                                                                         const char* plugin_name);
/// The engine calls the callback once, after it has presented its next frame.
CORVANTA_ENGINE_API void corvanta_engine_set_next_frame_callback(CorvantaEngineRef engine,
                                                                 CorvantaNextFrameCallback callback, void* user_data);
CORVANTA_ENGINE_API void corvanta_engine_reload_system_fonts(CorvantaEngineRef engine);

/// Takes the engine over and runs it; null on failure (the engine is then destroyed).
CORVANTA_ENGINE_API CorvantaViewControllerRef corvanta_view_controller_create(int width, int height,
                                                                              CorvantaEngineRef engine);
/// Ends the controller and the engine it took over.
CORVANTA_ENGINE_API void corvanta_view_controller_destroy(CorvantaViewControllerRef controller);
CORVANTA_ENGINE_API CorvantaEngineRef corvanta_view_controller_engine(CorvantaViewControllerRef controller);
CORVANTA_ENGINE_API CorvantaViewRef corvanta_view_controller_view(CorvantaViewControllerRef controller);
CORVANTA_ENGINE_API void corvanta_view_controller_force_redraw(CorvantaViewControllerRef controller);
/// Offers a message of the host's top-level window. Returns non-zero when the engine (or one of its
/// plug-ins) handled it; *result then holds the answer for the window procedure.
CORVANTA_ENGINE_API int corvanta_view_controller_handle_top_level_message(CorvantaViewControllerRef controller,
                                                                          CorvantaNativeWindow window,
                                                                          unsigned int message, uintptr_t wparam,
                                                                          intptr_t lparam, intptr_t* result);
CORVANTA_ENGINE_API CorvantaNativeWindow corvanta_view_native_window(CorvantaViewRef view);

CORVANTA_ENGINE_API unsigned int corvanta_monitor_dpi(CorvantaMonitor monitor);
/// Rebinds the engine's own output streams after the process got a console.
CORVANTA_ENGINE_API void corvanta_resync_output_streams(void);

/// Registration entries of the platform plug-ins, each taking the registrar got under its own name.
CORVANTA_ENGINE_API void corvanta_app_links_plugin_register(CorvantaPluginRegistrarRef registrar);
CORVANTA_ENGINE_API void corvanta_file_selector_plugin_register(CorvantaPluginRegistrarRef registrar);
CORVANTA_ENGINE_API void corvanta_bluetooth_thermal_printer_plugin_register(CorvantaPluginRegistrarRef registrar);
CORVANTA_ENGINE_API void corvanta_screen_info_plugin_register(CorvantaPluginRegistrarRef registrar);
CORVANTA_ENGINE_API void corvanta_url_launcher_plugin_register(CorvantaPluginRegistrarRef registrar);
CORVANTA_ENGINE_API void corvanta_window_manager_plugin_register(CorvantaPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
