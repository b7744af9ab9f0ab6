/*
 * Orders jobs with two counters used like numbered tickets. run takes the next issued number and
 * waits on advanced until the serving number reaches it. A finished job moves serving on one step
 * from the event loop.
 */
#include "utils/serial_queue.h"

#include <QPointer>
#include <QTimer>

#include <qcorosignal.h>

#include <exception>

SerialQueue::SerialQueue(QObject* parent)
    : QObject(parent)
{
}

QCoro::Task<> SerialQueue::run(Job job)
{
    QPointer<SerialQueue> self(this);
    const quint64 ticket = m_issued++;
    // Every advance wakes all waiters; each one checks again, and only the one whose ticket is now
    // served goes on.
    while (m_serving != ticket) {
        co_await qCoro(this, &SerialQueue::advanced);
        if (!self)
            co_return;
    }
    // The failure is held until the queue has moved on, so a throwing job still lets the next one
    // start.
    std::exception_ptr failure;
    try {
        co_await job();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        ++m_serving;
        // The next job starts from the event loop, not inside this one's ending.
        QTimer::singleShot(0, this, [this] {
            emit advanced();
            if (isIdle())
                emit idle();
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SerialQueue::post(Job job)
{
    // The queue and the job are coroutine parameters rather than captures, so they are copied into
    // the frame and outlive this temporary lambda.
    [](SerialQueue* queue, Job job) -> QCoro::Task<> {
        try {
            co_await queue->run(std::move(job));
        } catch (...) {
        }
    }(this, std::move(job));
}
