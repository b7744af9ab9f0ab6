/*
 * Turns SQLite storage errors into the 5xx Fault answers callers get, and keeps a process-wide set
 * of data files found damaged. `answer` logs the error and adds a damaged file to the set,
 * `refusesWrites` checks a file against it before a change, and `forget` takes a file out once it
 * passes its check. `unexpected` sends storage faults to `answer` and passes other Faults through
 * unchanged.
 */
#include "local_backend/storage_fault.h"

#include "common/log_categories.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <sqlite3.h>

#include <atomic>

namespace localbackend::StorageFault {

namespace {

// Files found damaged in this process, by their canonical path. Reader threads meet damage as well as the writer, and
// any of them must stop the writer, so this is shared by every connection to the file rather than kept by one.
QMutex g_mutex;
QSet<QString> g_damaged;
// Always equals the size of g_damaged; it changes only under g_mutex. It lets `refusesWrites` skip
// the lock while no file is damaged.
std::atomic_int g_damagedCount { 0 };

QString canonical(const QString& file)
{
    // canonicalFilePath is empty for a file that does not exist, so the given name is used
    // instead. Two spellings of one existing file map to a single entry.
    const QString path = QFileInfo(file).canonicalFilePath();
    return path.isEmpty() ? file : path;
}

const QString kDamagedMessage = QStringLiteral("the server's data file is damaged");

} // namespace

QString advice(const QString& file)
{
    return QStringLiteral("Stop every program using it, then put back a copy of the data folder made before the "
                          "damage, or move %1 with its -wal and -shm files aside to start with an empty one.")
        .arg(file);
}

Fault answer(const SqliteError& error)
{
    const QString file = error.file();
    if (error.isDamage()) {
        {
            QMutexLocker lock(&g_mutex);
            // An error with no file name is never recorded: it still answers XX001 but refuses no
            // later writes. A file is inserted only once, so the count rises once per file.
            if (!file.isEmpty() && !g_damaged.contains(canonical(file))) {
                g_damaged.insert(canonical(file));
                g_damagedCount.fetch_add(1);
            }
        }
        qCCritical(lcLocalBackend).noquote()
            << QStringLiteral("local backend: the data file %1 is damaged (%2); it takes no more changes. %3")
                   .arg(file, error.message(), advice(file));
        return Fault(500, kDamagedMessage + QStringLiteral(": ") + error.message(), QStringLiteral("XX001"), {},
                     QStringLiteral("The server's console says what to do."));
    }
    qCCritical(lcLocalBackend).noquote() << QStringLiteral(
                                                "local backend: the data file %1 could not be read or written: %2")
                                                .arg(file, error.message());
    // A full disk is told apart only when the error is not damage; damage takes the XX001 answer
    // above.
    if (error.code() == SQLITE_FULL)
        return Fault(500, QStringLiteral("the server's disk is full: ") + error.message(), QStringLiteral("53100"));
    return Fault(500, QStringLiteral("the server's data file could not be read or written: ") + error.message(),
                 QStringLiteral("58030"));
}

Fault unexpected(const std::exception& error)
{
    // Checked first so a storage SqliteError gets its storage answer. Any other SqliteError goes
    // on to the checks below.
    if (const auto* sqlite = dynamic_cast<const SqliteError*>(&error); sqlite && sqlite->isStorageFault())
        return answer(*sqlite);
    if (const auto* known = dynamic_cast<const Fault*>(&error))
        return *known;
    const QString text = QString::fromUtf8(error.what());
    qCWarning(lcLocalBackend).noquote() << "local backend: a request failed:" << text;
    return Fault(500, text, QStringLiteral("XX000"));
}

bool refusesWrites(const QString& file)
{
    if (g_damagedCount.load() == 0)
        return false;
    QMutexLocker lock(&g_mutex);
    return g_damaged.contains(canonical(file));
}

Fault writeRefusal()
{
    return Fault(500, kDamagedMessage + QStringLiteral(": it takes no more changes"), QStringLiteral("XX001"), {},
                 QStringLiteral("The server's console says what to do."));
}

void forget(const QString& file)
{
    QMutexLocker lock(&g_mutex);
    // The count drops only when the file was in the set, so a repeated `forget` leaves it
    // unchanged.
    if (g_damaged.remove(canonical(file)))
        g_damagedCount.fetch_sub(1);
}

} // namespace localbackend::StorageFault
