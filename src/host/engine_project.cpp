/*
 * Derives the engine's three input paths from one data folder by plain string joining with
 * backslashes, and finds the data folder beside an executable.
 */
#include "engine_project.h"

#include <utility>

namespace {

// The engine looks for its assets under this name inside the data folder.
constexpr wchar_t kAssetsFolderName[] = L"assets";

} // namespace

EngineProject::EngineProject(const std::wstring& dataFolder)
    : m_assetsPath(dataFolder + L"\\" + kAssetsFolderName)
    , m_icuDataPath(dataFolder + L"\\icudtl.dat")
    , m_modulePath(dataFolder + L"\\app.so")
{
}

void EngineProject::setEntrypointArguments(std::vector<std::string> arguments)
{
    m_entrypointArguments = std::move(arguments);
}

std::wstring EngineProject::dataFolderBeside(const std::wstring& executablePath)
{
    const auto separator = executablePath.find_last_of(L"\\/");
    // "C:\bin\app.exe" gives "C:\bin\data"; a bare name, or a separator only at the start such as
    // "\app.exe", gives an empty folder.
    if (separator == std::wstring::npos || separator == 0)
        return {};
    return executablePath.substr(0, separator) + L"\\data";
}
