#pragma once

#include "engine_api.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <vector>

/// The module's entry arguments as an argc/argv pair that stays valid for the engine's life (Qt keeps
/// the pointers it is given). The first element is the program's name, as C entries expect; the
/// host's own arguments follow unchanged and in order.
class ModuleArguments
{
public:
    ModuleArguments(const QByteArray& programName, const CorvantaEngineProperties& properties);
    ModuleArguments(const ModuleArguments&) = delete;
    ModuleArguments& operator=(const ModuleArguments&) = delete;

    int& argc() { return m_argc; }
    char** argv() { return m_argv.data(); }
    /// The host's arguments, without the program's name.
    QStringList entryArguments() const;

private:
    QList<QByteArray> m_storage;
    std::vector<char*> m_argv;
    int m_argc = 0;
};
