/*
 * Holds one process-wide data folder in a function-local static; asset joins a relative path onto
 * it, or returns empty while no folder is set.
 */
#include "core/app_paths.h"

#include <QDir>

namespace {

QString& storedDataDir()
{
    static QString dir;
    return dir;
}

} // namespace

void AppPaths::setDataDir(const QString& dir)
{
    storedDataDir() = dir;
}

QString AppPaths::dataDir()
{
    return storedDataDir();
}

QString AppPaths::asset(const QString& relativePath)
{
    if (storedDataDir().isEmpty())
        return {};
    return QDir(storedDataDir()).filePath(relativePath);
}
