#pragma once

#include <string>
#include <vector>

/// What the host starts the engine from: the engine's assets, its ICU data and the application module,
/// all inside one data folder, plus the module's entry and its arguments.
class EngineProject
{
public:
    /// The folder should be absolute: the paths are only joined to it, never resolved against the
    /// working directory, so a relative folder would let a module there be loaded.
    explicit EngineProject(const std::wstring& dataFolder);

    const std::wstring& assetsPath() const { return m_assetsPath; }
    const std::wstring& icuDataPath() const { return m_icuDataPath; }
    const std::wstring& modulePath() const { return m_modulePath; }
    /// Empty: the module's default entry.
    const std::string& entrypoint() const { return m_entrypoint; }
    const std::vector<std::string>& entrypointArguments() const { return m_entrypointArguments; }
    void setEntrypointArguments(std::vector<std::string> arguments);
    int gpuPreference() const { return m_gpuPreference; }
    int uiThreadPolicy() const { return m_uiThreadPolicy; }

    /// The data folder beside an executable, from the executable's full path; empty when the path has
    /// no folder part (then there is no folder that is safe to load from).
    static std::wstring dataFolderBeside(const std::wstring& executablePath);

private:
    std::wstring m_assetsPath;
    std::wstring m_icuDataPath;
    std::wstring m_modulePath;
    std::string m_entrypoint;
    std::vector<std::string> m_entrypointArguments;
    int m_gpuPreference = 0;
    int m_uiThreadPolicy = 0;
};
