#pragma once

#include "core_export.h"

#include <QObject>

#include <functional>

#include <qcorotask.h>

/// Runs a screen's jobs one at a time, in the order they were queued: a job that awaits (a backend call, a timer)
/// keeps every later job waiting until it has ended. A failing job does not stop the queue; its caller gets the
/// failure.
class CORVANTA_CORE_EXPORT SerialQueue : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<QCoro::Task<>()>;

    explicit SerialQueue(QObject* parent = nullptr);

    /// Waits for the jobs queued before, runs `job` and ends when it has ended, raising what it raised. A queue
    /// destroyed meanwhile runs nothing more.
    QCoro::Task<> run(Job job);
    /// Queues `job` without waiting for it; a failure is dropped (the job reports its own).
    void post(Job job);
    /// No job is running or waiting.
    bool isIdle() const { return m_serving == m_issued; }

signals:
    /// A job ended; the next one in line may start.
    void advanced();
    /// The last queued job ended.
    void idle();

private:
    quint64 m_issued = 0;
    quint64 m_serving = 0;
};
