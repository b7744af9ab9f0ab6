// The entry point with a fake engine: the whole run from start to exit code, the data folder's
// anchoring, and the message loop's ends.
#include "fake_engine.h"
#include "host_test.h"
#include "host_utils.h"
#include "message_loop.h"

#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int);

namespace {

constexpr UINT kMarker = WM_APP + 99;

int runProgram()
{
    return wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT);
}

std::wstring folderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L"\\/"));
}

} // namespace

HOST_TEST(runShowsOnFirstFrameAndEndsWithZeroWhenTheWindowIsDestroyed)
{
    auto& fake = FakeEngine::state();
    fake.reset();
    bool visibleAfterFrame = false;
    fake.afterFrame = [&] {
        HWND top = GetAncestor(FakeEngine::state().view, GA_ROOT);
        visibleAfterFrame = IsWindowVisible(top);
        // The user closes the window: default handling destroys it.
        PostMessageW(top, WM_CLOSE, 0, 0);
    };
    CHECK_EQ(runProgram(), 0);
    CHECK(visibleAfterFrame);
    CHECK_EQ(fake.framesPresented, 1);
    CHECK_EQ(fake.controllersAlive, 0);
    CHECK_EQ(fake.enginesAlive, 0);
    CHECK(fake.entrypointIsDefault);
    // This test program is started without arguments.
    CHECK(fake.arguments.empty());
}

HOST_TEST(failingEngineEndsWithOneWithoutALoop)
{
    auto& fake = FakeEngine::state();
    fake.reset();
    fake.failEngine = true;
    // A loop would take this message off the queue.
    PostThreadMessageW(GetCurrentThreadId(), kMarker, 0, 0);
    CHECK_EQ(runProgram(), 1);
    MSG message;
    CHECK(PeekMessageW(&message, nullptr, kMarker, kMarker, PM_REMOVE));
    CHECK_EQ(fake.count("engine_create"), 1);
    CHECK_EQ(fake.framesPresented, 0);
}

HOST_TEST(dataFolderIsBesideTheExecutableWhateverTheWorkingDirectory)
{
    auto& fake = FakeEngine::state();
    fake.reset();
    fake.failEngine = true; // only the project matters here
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    CHECK(SetCurrentDirectoryW(temp));
    runProgram();
    SetCurrentDirectoryW(previous);

    const std::wstring data = folderOf(executablePath()) + L"\\data";
    CHECK_EQ(fake.modulePath, data + L"\\app.so");
    CHECK_EQ(fake.icuDataPath, data + L"\\icudtl.dat");
    CHECK_EQ(fake.assetsPath, data + L"\\assets");
}

namespace {

int g_scriptStep = 0;
BOOL WINAPI getMessageThenError(LPMSG message, HWND, UINT, UINT)
{
    if (g_scriptStep++ == 0) {
        *message = MSG {};
        message->message = WM_NULL;
        return TRUE;
    }
    return -1;
}

} // namespace

HOST_TEST(messageLoopErrorEndsWithOneInsteadOfDispatching)
{
    g_scriptStep = 0;
    CHECK_EQ(runMessageLoop(getMessageThenError), 1);
    CHECK_EQ(g_scriptStep, 2);
}

HOST_TEST(messageLoopEndsWithZeroOnQuit)
{
    PostQuitMessage(3);
    CHECK_EQ(runMessageLoop(), 0);
}

HOST_TEST_MAIN()
