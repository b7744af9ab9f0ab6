#pragma once

#include "local_backend/http_response.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace localbackend {

class LocalStore;

/// Reads served beside the writer: a few threads, each read on a connection of its own to the store's file, so a
/// request that only reads never waits behind a write or a procedure. SQLite's WAL lets such a reader see the last
/// committed state while the writer goes on; what a read answers was committed before it began.
class ReadPool
{
public:
    ReadPool();
    ~ReadPool();
    ReadPool(const ReadPool&) = delete;
    ReadPool& operator=(const ReadPool&) = delete;

    /// Opens `threads` read connections to the file (0: none, every read stays on the caller's thread); throws
    /// SqliteError.
    void open(const QString& path, int threads);
    /// Waits for the reads under way and closes the connections.
    void close();
    bool isOpen() const { return !m_readers.isEmpty(); }

    using Work = std::function<HttpResponse(LocalStore& reader)>;
    using Done = std::function<void(const HttpResponse& response)>;
    /// Runs `work` on a reader thread; `done` gets its answer on the thread of `context`, unless `context` is gone by
    /// then. A Fault or any other exception thrown by `work` becomes the error answer.
    void run(QObject* context, Work work, Done done);

private:
    LocalStore* take();
    void giveBack(LocalStore* reader);

    QThreadPool m_threads;
    QMutex m_mutex;
    QList<LocalStore*> m_free;
    QList<std::shared_ptr<LocalStore>> m_readers;
};

} // namespace localbackend
