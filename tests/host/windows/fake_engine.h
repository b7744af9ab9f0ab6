#pragma once
// An engine behind engine_api.h that records what the host asks of it. Its view is a real child
// window; a forced redraw presents a "frame" asynchronously, through the view's message queue, as
// a real engine would.

#include "engine_api.h"

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

struct FakeEngine
{
    static FakeEngine& state();
    /// Back to a working engine at 96 DPI with an empty record.
    void reset();

    // What the test sets.
    bool failEngine = false;
    bool failController = false;
    bool failView = false;
    unsigned int dpi = 96;
    std::set<UINT> consumedMessages;
    intptr_t consumedResult = 0;
    /// Stands for the engine's plug-ins seeing top-level messages; consulted after consumedMessages.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> topLevelHandler;
    /// Runs right after the next-frame callback has been called.
    std::function<void()> afterFrame;

    // What the host did.
    std::vector<std::string> calls;
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring modulePath;
    bool entrypointIsDefault = false;
    std::vector<std::string> arguments;
    int controllerWidth = 0;
    int controllerHeight = 0;
    std::vector<std::string> registrarNames;
    std::vector<std::string> registeredPlugins;
    std::vector<UINT> offeredMessages;
    int fontReloads = 0;
    int framesPresented = 0;
    int enginesAlive = 0;
    int controllersAlive = 0;
    HWND view = nullptr;

    CorvantaNextFrameCallback nextFrameCallback = nullptr;
    void* nextFrameData = nullptr;

    int count(const std::string& call) const;
};
