/*
 * Builds the counter's data folder path under the user's Documents location, creating it with
 * missing parents, and throws SqliteError when that fails.
 */
#include "db/counter_data_folder.h"

#include "common/sqlite_db.h"

#include <QDir>
#include <QStandardPaths>

QString CounterDataFolder::ensure()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QDir(docs).filePath(QStringLiteral("CorvantaQuendra"));
    if (!QDir().mkpath(path))
        throw SqliteError(QStringLiteral("cannot create folder %1").arg(path));
    return path;
}
