#pragma once

#include "engine_api.h"
#include "engine_project.h"
#include "win32_window.h"

/// The program's window: hosts the engine's view as its content and offers every message to the
/// engine before handling it itself.
class HostWindow : public Win32Window
{
public:
    explicit HostWindow(const EngineProject& project);
    ~HostWindow() override;

    CorvantaViewControllerRef viewController() const { return m_viewController; }

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool onCreated() override;
    void onDestroying() override;

private:
    void replaceViewController(CorvantaViewControllerRef controller);

    EngineProject m_project;
    CorvantaViewControllerRef m_viewController = nullptr;
};
