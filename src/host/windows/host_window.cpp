/*
 * Hosts the engine's view inside a Win32Window. onCreated builds the engine properties from the
 * project and creates the engine, then a view controller sized to the client area. It then
 * registers the platform plug-ins and adopts the view's native window as the content. Every
 * top-level message goes to the controller first, and unhandled ones fall through to the base
 * window. The controller is owned here and released through replaceViewController, both on destroy
 * and in the destructor; the field is null after the first release, so the second call destroys
 * nothing.
 */
#include "host_window.h"

#include "engine_properties.h"
#include "platform_plugins.h"

HostWindow::HostWindow(const EngineProject& project)
    : m_project(project)
{
}

HostWindow::~HostWindow()
{
    replaceViewController(nullptr);
}

bool HostWindow::onCreated()
{
    if (!Win32Window::onCreated())
        return false;

    // The client area's width and height become the controller's initial size.
    const RECT frame = clientArea();
    CorvantaViewControllerRef controller = nullptr;
    {
        // This block is scoped so that the properties are released once the engine and controller
        // have been made.
        const EngineProperties properties(m_project);
        if (CorvantaEngineRef engine = corvanta_engine_create(properties.get()))
            controller = corvanta_view_controller_create(frame.right - frame.left, frame.bottom - frame.top, engine);
    }
    replaceViewController(controller);

    CorvantaEngineRef engine = m_viewController ? corvanta_view_controller_engine(m_viewController) : nullptr;
    CorvantaViewRef view = m_viewController ? corvanta_view_controller_view(m_viewController) : nullptr;
    // A missing engine or view makes onCreated fail, and openWindow then returns false.
    if (!engine || !view)
        return false;

    registerPlatformPlugins(engine);
    setContent(static_cast<HWND>(corvanta_view_native_window(view)));

    // The window stays hidden until the engine's next frame, when this callback shows it; this
    // object is passed as the callback's user data.
    corvanta_engine_set_next_frame_callback(
        engine, [](void* self) { static_cast<HostWindow*>(self)->showWindow(); }, this);
    // Without a frame after the callback is set, the window would stay hidden until something redraws.
    corvanta_view_controller_force_redraw(m_viewController);
    return true;
}

void HostWindow::onDestroying()
{
    replaceViewController(nullptr);
    Win32Window::onDestroying();
}

LRESULT HostWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (m_viewController) {
        intptr_t result = 0;
        if (corvanta_view_controller_handle_top_level_message(m_viewController, window, message, wparam, lparam,
                                                              &result))
            return static_cast<LRESULT>(result);
    }

    // Font changes reach the engine only when the controller has not already consumed the message.
    if (message == WM_FONTCHANGE && m_viewController)
        corvanta_engine_reload_system_fonts(corvanta_view_controller_engine(m_viewController));

    return Win32Window::handleMessage(window, message, wparam, lparam);
}

void HostWindow::replaceViewController(CorvantaViewControllerRef controller)
{
    // The field is cleared before the controller goes, so that messages sent while the engine shuts
    // down are not offered to it.
    CorvantaViewControllerRef previous = m_viewController;
    m_viewController = controller;
    if (previous)
        corvanta_view_controller_destroy(previous);
}
