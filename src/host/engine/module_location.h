#pragma once

#include "engine_api.h"

#include <QString>

/// Where the engine loads the application module and its data from, taken from the host's properties.
/// Only absolute paths are accepted: a relative one would be resolved against the working directory,
/// and starting the program from another folder must never load a module found there.
class ModuleLocation
{
public:
    /// Invalid (see error()) when a path is missing or not absolute.
    static ModuleLocation fromProperties(const CorvantaEngineProperties& properties);

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString modulePath() const { return m_modulePath; }
    QString assetsPath() const { return m_assetsPath; }
    QString icuDataPath() const { return m_icuDataPath; }
    /// The folder holding the module, handed to the module as its data folder.
    QString dataFolder() const;

    static QString fromWide(const wchar_t* text);

private:
    QString m_modulePath;
    QString m_assetsPath;
    QString m_icuDataPath;
    QString m_error;
};
