// Entry of the Windows program: opens the one window, starts the engine with the application module
// and runs the message loop until the window is gone.
#include "engine_project.h"
#include "host_utils.h"
#include "host_window.h"
#include "message_loop.h"

#include <objbase.h>
#include <windows.h>

#include <memory>

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previousInstance, wchar_t* commandLine, int showCommand)
{
    (void)instance;
    (void)previousInstance;
    (void)commandLine; // entryPointArguments reads GetCommandLineW, which keeps the program's name
    (void)showCommand; // the window shows itself on the engine's first frame

    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        attachDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Anchored at the executable, never the working directory: a module lying in the folder the
    // program was started from must not be loaded.
    const std::wstring dataFolder = EngineProject::dataFolderBeside(executablePath());
    if (dataFolder.empty())
        return 1;
    EngineProject project(dataFolder);
    project.setEntrypointArguments(entryPointArguments());

    auto window = std::make_unique<HostWindow>(project);
    if (!window->openWindow(L"Corvanta Tavo", { 10, 10 }, { 1280, 720 }))
        return 1;
    window->setQuitWhenClosed(true);

    const int exitCode = runMessageLoop();

    CoUninitialize();
    window.reset();
    return exitCode;
}
