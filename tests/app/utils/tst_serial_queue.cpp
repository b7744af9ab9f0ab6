// The serial queue of a screen's jobs: a job that awaits keeps later jobs waiting, jobs run in the order queued, a
// failure reaches its own caller only, and a queue destroyed with jobs waiting runs none of them.
#include "utils/serial_queue.h"

#include <QtTest>

#include <qcorotimer.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

class TstSerialQueue : public QObject
{
    Q_OBJECT

private slots:
    void jobsRunOneAtATimeInOrder()
    {
        SerialQueue queue;
        QStringList log;
        // The first job awaits; the others are queued while it waits.
        SerialQueue::Job slow = [&log]() -> QCoro::Task<> {
            log << "slow start";
            co_await QCoro::sleepFor(50ms);
            log << "slow end";
        };
        queue.post(slow);
        for (const QString name : { "a", "b", "c" }) {
            SerialQueue::Job quick = [&log, name]() -> QCoro::Task<> {
                log << name;
                co_return;
            };
            queue.post(quick);
        }
        QVERIFY(!queue.isIdle());
        QCOMPARE(log, QStringList { "slow start" });
        QTRY_VERIFY(queue.isIdle());
        QCOMPARE(log, (QStringList { "slow start", "slow end", "a", "b", "c" }));
    }

    void aFailureReachesItsCallerAndTheQueueGoesOn()
    {
        SerialQueue queue;
        bool ran = false;
        SerialQueue::Job failing = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(10ms);
            throw std::runtime_error("disk full");
        };
        SerialQueue::Job next = [&ran]() -> QCoro::Task<> {
            ran = true;
            co_return;
        };
        QString caught;
        auto caller = [&]() -> QCoro::Task<> {
            try {
                co_await queue.run(failing);
            } catch (const std::exception& e) {
                caught = QString::fromUtf8(e.what());
            }
        };
        caller();
        queue.post(next);
        QTRY_VERIFY(queue.isIdle());
        QCOMPARE(caught, QString("disk full"));
        QVERIFY(ran);
    }

    void aDestroyedQueueRunsNothingMore()
    {
        auto queue = std::make_unique<SerialQueue>();
        bool ran = false;
        SerialQueue::Job slow = []() -> QCoro::Task<> { co_await QCoro::sleepFor(30ms); };
        SerialQueue::Job later = [&ran]() -> QCoro::Task<> {
            ran = true;
            co_return;
        };
        queue->post(slow);
        queue->post(later);
        queue.reset();
        QTest::qWait(100);
        QVERIFY(!ran);
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSerialQueue)
#include "tst_serial_queue.moc"
