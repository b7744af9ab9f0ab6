/*
 * Owns read-only store connections and a thread pool of the same size. For each task, run takes a
 * free connection, turns thrown faults into error responses, hands the connection back and posts
 * the response to the caller's thread. Until open has made connections, every task answers 503.
 * close waits for running tasks before closing the connections, and the destructor calls it.
 */
#include "local_backend/read_pool.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/rest_handler.h"
#include "local_backend/storage_fault.h"

#include <QMutexLocker>
#include <QPointer>

#include <sqlite3.h>

namespace localbackend {

ReadPool::ReadPool() = default;

ReadPool::~ReadPool()
{
    close();
}

void ReadPool::open(const QString& path, int threads)
{
    // Reopening closes the previous connections first, so open may be called again with another
    // path or count.
    close();
    // A library built without thread support may not be used from a second thread at all.
    if (threads <= 0 || sqlite3_threadsafe() == 0)
        return;
    for (int i = 0; i < threads; ++i) {
        // m_readers owns each connection through a shared pointer. m_free holds raw pointers to
        // the same objects, handed out by take and returned by giveBack.
        auto reader = std::make_shared<LocalStore>();
        reader->openReader(path);
        m_readers.append(reader);
        m_free.append(reader.get());
    }
    m_threads.setMaxThreadCount(threads);
    // Idle threads end after a while; the connections stay.
    m_threads.setExpiryTimeout(30000);
}

void ReadPool::close()
{
    // Waiting before the lock and the closing ensures no task still holds a connection that is
    // about to be closed.
    m_threads.waitForDone();
    QMutexLocker lock(&m_mutex);
    m_free.clear();
    for (const auto& reader : std::as_const(m_readers))
        reader->close();
    m_readers.clear();
}

LocalStore* ReadPool::take()
{
    // There are as many connections as threads, so a running task always finds one free.
    QMutexLocker lock(&m_mutex);
    return m_free.isEmpty() ? nullptr : m_free.takeLast();
}

void ReadPool::giveBack(LocalStore* reader)
{
    QMutexLocker lock(&m_mutex);
    m_free.append(reader);
}

void ReadPool::run(QObject* context, Work work, Done done)
{
    QPointer<QObject> target(context);
    m_threads.start([this, target, work = std::move(work), done = std::move(done)] {
        HttpResponse response;
        // The connection is taken outside the try so it can be handed back after any caught fault.
        // A null reader becomes the 503 answer below.
        LocalStore* reader = take();
        try {
            if (!reader)
                throw Fault(503, QStringLiteral("no reader is free"), QStringLiteral("XX000"));
            response = work(*reader);
        } catch (const Fault& f) {
            response = RestHandler::faultResponse(f);
        } catch (const std::exception& e) {
            response = RestHandler::faultResponse(StorageFault::unexpected(e));
        }
        if (reader)
            giveBack(reader);
        // The context is checked here and again inside the queued call, because it may be
        // destroyed between the post and its delivery. Once it is gone, the response is dropped.
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target.data(),
            [target, done, response] {
                if (target)
                    done(response);
            },
            Qt::QueuedConnection);
    });
}

} // namespace localbackend
