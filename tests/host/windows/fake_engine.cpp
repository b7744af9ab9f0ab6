/*
 * Implements the engine's C API with in-process fakes that log each call into the single
 * FakeEngine from state() and answer from the fields a test sets. An engine handle points to a
 * heap Engine, and the messenger handle is that same pointer. A view controller handle is a
 * Controller that owns its engine and two real windows. A registrar is a heap string holding the
 * plug-in name, which recordRegistration frees. A forced redraw only posts kPresentFrame to the
 * view, so a frame arrives when the test's thread dispatches messages; viewProcedure then counts
 * it, fires and clears the stored next-frame callback, and runs afterFrame. State lasts for the
 * whole process, so each case calls reset() first.
 */
#include "fake_engine.h"

#include <algorithm>
#include <utility>

namespace {

// An offset from WM_APP keeps this message in the application-private range, clear of system
// messages the view also receives.
constexpr UINT kPresentFrame = WM_APP + 17;
constexpr wchar_t kViewClass[] = L"FAKE_ENGINE_VIEW";

// Gives each successful engine_create a distinct heap object to hand out as the engine handle;
// engine_destroy deletes it.
struct Engine
{
    int id;
};
// The controller owns engine and destroys it with itself; parking and view both stay null when
// failView is set.
struct Controller
{
    Engine* engine;
    HWND parking;
    HWND view;
};

std::string utf8(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == kPresentFrame) {
        auto& fake = FakeEngine::state();
        ++fake.framesPresented;
        fake.calls.push_back("frame");
        // std::exchange clears the stored callback before calling it, so each registration fires
        // at most once, and a callback that registers a new one keeps it.
        if (auto callback = std::exchange(fake.nextFrameCallback, nullptr))
            callback(fake.nextFrameData);
        if (fake.afterFrame)
            fake.afterFrame();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

const wchar_t* viewClass()
{
    // The static flag makes registration happen once per process; the parking and view windows
    // share this class and its procedure.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = viewProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kViewClass;
        RegisterClassW(&windowClass);
        registered = true;
    }
    return kViewClass;
}

} // namespace

FakeEngine& FakeEngine::state()
{
    // A function-local static, built on first use, so every call and every test in the program
    // shares one record.
    static FakeEngine fake;
    return fake;
}

void FakeEngine::reset()
{
    FakeEngine& fake = state();
    // Assigning a default-constructed FakeEngine restores every field initializer: a working
    // engine at 96 DPI, no handlers, empty logs and zero counters. It acts on state() whatever
    // object it is called on.
    fake = FakeEngine();
}

int FakeEngine::count(const std::string& call) const
{
    // Counts exact matches in the call log, e.g. 1 for "engine_create" after a single create.
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

extern "C" {

CorvantaEngineRef corvanta_engine_create(const CorvantaEngineProperties* properties)
{
    auto& fake = FakeEngine::state();
    fake.calls.push_back("engine_create");
    fake.assetsPath = properties->assets_path;
    fake.icuDataPath = properties->icu_data_path;
    fake.modulePath = properties->module_path;
    // A null or empty entry point both count as the default one.
    fake.entrypointIsDefault = properties->entrypoint == nullptr || properties->entrypoint[0] == '\0';
    fake.arguments.assign(properties->entrypoint_argv, properties->entrypoint_argv + properties->entrypoint_argc);
    // Paths and arguments are recorded before the failure check, so a test can read what the host
    // passed even when creation fails.
    if (fake.failEngine)
        return nullptr;
    ++fake.enginesAlive;
    // enginesAlive counts only engines that were handed out, so it returns to 0 when each is
    // destroyed once.
    return reinterpret_cast<CorvantaEngineRef>(new Engine { 1 });
}

void corvanta_engine_destroy(CorvantaEngineRef engine)
{
    FakeEngine::state().calls.push_back("engine_destroy");
    --FakeEngine::state().enginesAlive;
    delete reinterpret_cast<Engine*>(engine);
}

CorvantaMessengerRef corvanta_engine_messenger(CorvantaEngineRef engine)
{
    return reinterpret_cast<CorvantaMessengerRef>(engine);
}

CorvantaPluginRegistrarRef corvanta_engine_registrar(CorvantaEngineRef, const char* plugin_name)
{
    auto& fake = FakeEngine::state();
    fake.registrarNames.push_back(plugin_name);
    // The registrar carries its name, so that a registration can be checked against the entry it went to.
    return reinterpret_cast<CorvantaPluginRegistrarRef>(new std::string(plugin_name));
}

void corvanta_engine_set_next_frame_callback(CorvantaEngineRef, CorvantaNextFrameCallback callback, void* user_data)
{
    auto& fake = FakeEngine::state();
    fake.calls.push_back("set_next_frame_callback");
    fake.nextFrameCallback = callback;
    fake.nextFrameData = user_data;
}

void corvanta_engine_reload_system_fonts(CorvantaEngineRef)
{
    auto& fake = FakeEngine::state();
    fake.calls.push_back("reload_fonts");
    ++fake.fontReloads;
}

CorvantaViewControllerRef corvanta_view_controller_create(int width, int height, CorvantaEngineRef engine)
{
    auto& fake = FakeEngine::state();
    fake.calls.push_back("controller_create");
    fake.controllerWidth = width;
    fake.controllerHeight = height;
    // On failure the fake destroys the engine it was given. A host that destroyed it again would
    // take enginesAlive below zero.
    if (fake.failController) {
        corvanta_engine_destroy(engine);
        return nullptr;
    }
    ++fake.controllersAlive;
    auto* controller = new Controller { reinterpret_cast<Engine*>(engine), nullptr, nullptr };
    // With failView the controller still exists but has no view, so corvanta_view_controller_view
    // returns null for it.
    if (!fake.failView) {
        // Like a real engine, the view starts as the child of a hidden window of its own until the host
        // adopts it.
        controller->parking = CreateWindowExW(0, viewClass(), L"parking", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                              GetModuleHandleW(nullptr), nullptr);
        controller->view = CreateWindowExW(0, viewClass(), L"view", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                           controller->parking, nullptr, GetModuleHandleW(nullptr), nullptr);
        // fake.view holds the view of the most recently created controller.
        fake.view = controller->view;
    }
    return reinterpret_cast<CorvantaViewControllerRef>(controller);
}

void corvanta_view_controller_destroy(CorvantaViewControllerRef ref)
{
    auto& fake = FakeEngine::state();
    fake.calls.push_back("controller_destroy");
    auto* controller = reinterpret_cast<Controller*>(ref);
    // The view is destroyed before its parking window, then the owned engine, so
    // controller_destroy also logs "engine_destroy".
    if (controller->view)
        DestroyWindow(controller->view);
    if (controller->parking)
        DestroyWindow(controller->parking);
    // fake.view is cleared even when another controller is still alive.
    fake.view = nullptr;
    --fake.controllersAlive;
    corvanta_engine_destroy(reinterpret_cast<CorvantaEngineRef>(controller->engine));
    delete controller;
}

CorvantaEngineRef corvanta_view_controller_engine(CorvantaViewControllerRef ref)
{
    return reinterpret_cast<CorvantaEngineRef>(reinterpret_cast<Controller*>(ref)->engine);
}

CorvantaViewRef corvanta_view_controller_view(CorvantaViewControllerRef ref)
{
    auto* controller = reinterpret_cast<Controller*>(ref);
    // The view handle is the controller pointer itself, which lets corvanta_view_native_window
    // reach the view window.
    return controller->view ? reinterpret_cast<CorvantaViewRef>(controller) : nullptr;
}

void corvanta_view_controller_force_redraw(CorvantaViewControllerRef ref)
{
    FakeEngine::state().calls.push_back("force_redraw");
    // Posted rather than sent, so the frame only arrives once the view's thread pumps messages
    // after this call returns.
    PostMessageW(reinterpret_cast<Controller*>(ref)->view, kPresentFrame, 0, 0);
}

int corvanta_view_controller_handle_top_level_message(CorvantaViewControllerRef, CorvantaNativeWindow window,
                                                      unsigned int message, uintptr_t wparam, intptr_t lparam,
                                                      intptr_t* result)
{
    auto& fake = FakeEngine::state();
    fake.offeredMessages.push_back(message);
    if (message == WM_FONTCHANGE)
        fake.calls.push_back("offer_fontchange");
    // consumedMessages wins over topLevelHandler; a listed message always answers 1 with
    // consumedResult.
    if (fake.consumedMessages.count(message)) {
        *result = fake.consumedResult;
        return 1;
    }
    // The handler answers only when it returns true; otherwise the fake returns 0 and the message
    // is left to the host.
    if (fake.topLevelHandler) {
        LRESULT answer = 0;
        if (fake.topLevelHandler(static_cast<HWND>(window), message, wparam, lparam, &answer)) {
            *result = answer;
            return 1;
        }
    }
    return 0;
}

CorvantaNativeWindow corvanta_view_native_window(CorvantaViewRef ref)
{
    return reinterpret_cast<Controller*>(ref)->view;
}

unsigned int corvanta_monitor_dpi(CorvantaMonitor)
{
    // Every monitor reports the same test-set DPI.
    return FakeEngine::state().dpi;
}

void corvanta_resync_output_streams(void)
{
    FakeEngine::state().calls.push_back("resync_output");
}

static void recordRegistration(const char* entry, CorvantaPluginRegistrarRef registrar)
{
    // The registrar is freed here, so each registrar can reach only one register function.
    auto* name = reinterpret_cast<std::string*>(registrar);
    // Records entry and registrar name, e.g. "app_links<-AppLinksPlugin", so a test sees both the
    // order and which registrar each entry got.
    FakeEngine::state().registeredPlugins.push_back(std::string(entry) + "<-" + *name);
    delete name;
}

void corvanta_app_links_plugin_register(CorvantaPluginRegistrarRef r)
{
    recordRegistration("app_links", r);
}
void corvanta_file_selector_plugin_register(CorvantaPluginRegistrarRef r)
{
    recordRegistration("file_selector", r);
}
void corvanta_bluetooth_thermal_printer_plugin_register(CorvantaPluginRegistrarRef r)
{
    recordRegistration("bluetooth_thermal_printer", r);
}
void corvanta_screen_info_plugin_register(CorvantaPluginRegistrarRef r)
{
    recordRegistration("screen_info", r);
}
void corvanta_url_launcher_plugin_register(CorvantaPluginRegistrarRef r)
{
    recordRegistration("url_launcher", r);
}
void corvanta_window_manager_plugin_register(CorvantaPluginRegistrarRef r)
{
    recordRegistration("window_manager", r);
}
}
