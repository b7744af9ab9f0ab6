// The shipped executable read back: icon, version block and manifest, and its start without an engine.
#include "host_test.h"

#include <windows.h>

#include <string>

namespace {

// Returns empty when CORVANTA_HOST_EXE is unset, so the version and resource lookups fail their
// first check.
std::wstring hostExecutable()
{
    wchar_t value[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"CORVANTA_HOST_EXE", value, MAX_PATH))
        return {};
    std::wstring path = value;
    // E.g. "/out/host.exe" becomes "Z:\out\host.exe".
    if (!path.empty() && path[0] == L'/') {
        // A path of the build machine: wine shows the root file system as drive Z.
        for (auto& c : path)
            if (c == L'/')
                c = L'\\';
        path = L"Z:" + path;
    }
    return path;
}

std::wstring versionString(const std::vector<char>& block, const std::wstring& name)
{
    void* value = nullptr;
    UINT length = 0;
    // The language and code page in this path match the translation pair checked in
    // versionBlockHasTheProgramsValues.
    const std::wstring query = L"\\StringFileInfo\\040904e4\\" + name;
    // "<missing>" never equals an expected value, so an absent string fails with a readable
    // message.
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value)
        return L"<missing>";
    return std::wstring(static_cast<const wchar_t*>(value));
}

} // namespace

HOST_TEST(versionBlockHasTheProgramsValues)
{
    const std::wstring exe = hostExecutable();
    DWORD unused = 0;
    // A size of 0 means the file was not found or has no version block.
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &unused);
    if (!CHECK(size > 0))
        return;
    std::vector<char> block(size);
    if (!CHECK(GetFileVersionInfoW(exe.c_str(), 0, size, block.data())))
        return;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)) {
        CHECK_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(1, 1)));
        CHECK_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(20, 10)));
        CHECK_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(MAKELONG(1, 1)));
        CHECK_EQ(fixed->dwProductVersionLS, static_cast<DWORD>(MAKELONG(20, 10)));
        CHECK_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    }

    struct Translation
    {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    // The length is checked before translation is read through.
    if (CHECK(
            VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length)
            && length >= sizeof(Translation))) {
        CHECK_EQ(translation->language, 0x0409);
        CHECK_EQ(translation->codePage, 0x04E4);
    }

    const std::wstring company = versionString(block, L"CompanyName");
    // rfind at position 0 is a prefix test.
    CHECK(company.rfind(L"com.", 0) == 0);
    CHECK_EQ(versionString(block, L"FileDescription"), std::wstring(L"Corvanta Tavo"));
    CHECK_EQ(versionString(block, L"InternalName"), std::wstring(L"Corvanta Tavo"));
    CHECK_EQ(versionString(block, L"ProductName"), std::wstring(L"Corvanta Tavo"));
    CHECK_EQ(versionString(block, L"OriginalFilename"), std::wstring(L"Corvanta Tavo.exe"));
    CHECK_EQ(versionString(block, L"FileVersion"), std::wstring(L"1.1.10+20"));
    CHECK_EQ(versionString(block, L"ProductVersion"), std::wstring(L"1.1.10+20"));
}

HOST_TEST(manifestAndIconAreEmbedded)
{
    // Loading as a data file makes its resources readable without running the image or resolving
    // its imports.
    HMODULE image = LoadLibraryExW(hostExecutable().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!CHECK(image))
        return;
    HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    if (CHECK(found)) {
        // The manifest has no terminator, so its length comes from SizeofResource.
        const char* text = static_cast<const char*>(LockResource(LoadResource(image, found)));
        const std::string manifest(text, SizeofResource(image, found));
        CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
        CHECK(manifest.find("uiAccess=\"false\"") != std::string::npos);
        CHECK(manifest.find(">PerMonitorV2<") != std::string::npos);
        CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
    }
    HRSRC iconGroup = FindResourceW(image, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    if (CHECK(iconGroup)) {
        // One 32 x 32 image of 32 bits.
        const auto* group = static_cast<const unsigned char*>(LockResource(LoadResource(image, iconGroup)));
        // Two-byte fields are put together low byte first.
        CHECK_EQ(group[4] | (group[5] << 8), 1);
        CHECK_EQ(static_cast<int>(group[6]), 32);
        CHECK_EQ(static_cast<int>(group[7]), 32);
        CHECK_EQ(group[12] | (group[13] << 8), 32);
    }
    FreeLibrary(image);
}

HOST_TEST(programWithoutItsEngineEndsWithOne)
{
    // There is no corvanta_engine.dll beside the build's executable; a decoy in the working directory
    // must not be loaded in its place.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // An empty file under the temporary folder, made the child's working directory below.
    const std::wstring decoyDir = std::wstring(temp) + L"corvanta-decoy";
    CreateDirectoryW(decoyDir.c_str(), nullptr);
    const std::wstring decoy = decoyDir + L"\\corvanta_engine.dll";
    HANDLE file = CreateFileW(decoy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);

    std::wstring commandLine = L"\"" + hostExecutable() + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    // The decoy folder is the child's working directory, and the child inherits no handles.
    if (!CHECK(CreateProcessW(hostExecutable().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              decoyDir.c_str(), &startup, &process)))
        return;
    // A 60 s limit turns a hung start into a failed check instead of a stalled run.
    CHECK_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    // 1 is the code the entry point returns when no engine can be created.
    CHECK_EQ(exitCode, 1ul);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    DeleteFileW(decoy.c_str());
    RemoveDirectoryW(decoyDir.c_str());
}

HOST_TEST_MAIN()
