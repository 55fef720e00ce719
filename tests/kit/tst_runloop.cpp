/*
 * Tests the Dispatch queues, Semaphore and Timer against the main thread's event loop. The QTRY
 * macros spin that loop, so queued blocks and timer steps run while a test waits. Each test checks
 * a promise about where and when work runs: no inline runs, main-queue order, bounded waits, and
 * timer repeat, stop and ownership.
 */
#include "kit/core/Dispatch.h"
#include "kit/core/Semaphore.h"
#include "kit/core/Timer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <atomic>

using kit::Timer;

class RunLoopTest final : public QObject {
    Q_OBJECT
private slots:
    void queuesRunWhereTheyShould()
    {
        QThread* const main = QThread::currentThread();
        // Atomic because it is written on the global queue's thread and read on the main thread.
        std::atomic<QThread*> globalThread{nullptr};
        QThread* mainThread = nullptr;
        QStringList order;
        kit::Dispatch::globalAsync([&] {
            globalThread = QThread::currentThread();
            kit::Dispatch::mainAsync([&] {
                mainThread = QThread::currentThread();
                order << "from global";
            });
        });
        // A 0.05-second delay, queued before the plain async block.
        kit::Dispatch::mainAfter(0.05, [&] { order << "after"; });
        kit::Dispatch::mainAsync([&] { order << "async"; });
        QVERIFY(order.isEmpty()); // nothing ran inline
        QTRY_COMPARE(order.size(), 3);
        QVERIFY(globalThread.load() && globalThread.load() != main);
        QCOMPARE(mainThread, main);
        // The global thread's hand-back may come before or after either: only the main queue's own
        // order is promised.
        QVERIFY2(order.indexOf(QStringLiteral("async")) < order.indexOf(QStringLiteral("after")), qPrintable(order.join(u',')));
    }

    void semaphoreWaitsAtMostItsTime()
    {
        kit::Semaphore semaphore;
        // Nothing has signalled yet, so a 0.01-second wait must time out with false.
        QVERIFY(!semaphore.wait(0.01));
        kit::Dispatch::globalAsync([&] { semaphore.signal(); });
        // The signal comes from another thread; 5 seconds is only an upper bound.
        QVERIFY(semaphore.wait(5.0));
    }

    void fireRunsTheFirstStepAtOnceAndTheScheduleGoesOn()
    {
        int steps = 0;
        QElapsedTimer clock;
        qint64 tenthAt = 0;
        // A repeating 0.05-second timer whose user info is "info"; the tenth step invalidates it.
        auto timer = Timer::scheduledTimer(
            0.05,
            [&](Timer& t) {
                if (++steps == 10) {
                    tenthAt = clock.elapsed();
                    t.invalidate();
                }
            },
            QStringLiteral("info"), true);
        QCOMPARE(timer->userInfo().toString(), QStringLiteral("info"));
        clock.start();
        // fire runs the first step right away on this thread, so steps is 1 with no waiting.
        timer->fire();
        QCOMPARE(steps, 1);
        QTRY_VERIFY(!timer->isValid());
        QCOMPARE(steps, 10);
        // Nine intervals of 50 ms make 450 ms; checking only for 400 leaves room for timer slack.
        QVERIFY2(tenthAt >= 400, qPrintable(QString::number(tenthAt))); // nine intervals after the first
        // After invalidation, fire runs nothing.
        timer->fire();
        QCOMPARE(steps, 10);
    }

    void invalidateStopsAtOnce()
    {
        int stopped = 0;
        int witness = 0;
        auto timer = Timer::scheduledTimer(0.01, [&](Timer&) { ++stopped; }, {}, true);
        QTRY_VERIFY(stopped >= 2);
        timer->invalidate();
        const int atStop = stopped;
        // A second timer of the same interval ticking on shows the loop ran past several ticks.
        auto other = Timer::scheduledTimer(0.01, [&](Timer&) { ++witness; }, {}, true);
        QTRY_VERIFY(witness >= 5);
        other->invalidate();
        QCOMPARE(stopped, atStop);
    }

    void withoutRepeatItEndsAfterOneStep()
    {
        int steps = 0;
        // Without the repeat flag the timer runs once and then becomes invalid by itself.
        auto timer = Timer::scheduledTimer(0.01, [&](Timer&) { ++steps; });
        QTRY_VERIFY(!timer->isValid());
        QCOMPARE(steps, 1);
    }

    void scheduledTimerKeepsItsStepAliveUntilInvalidated()
    {
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watch = held;
        std::weak_ptr<Timer> timerWatch;
        {
            // The local handle is dropped at the end of this block, yet timerWatch can still lock
            // the timer later, so the scheduled timer stays alive elsewhere.
            auto timer = Timer::scheduledTimer(0.01, [held](Timer&) { ++*held; }, {}, true);
            timerWatch = timer;
        }
        // After this reset, the step's captured copy is the only owner of the int.
        held.reset();
        QTRY_VERIFY(!watch.expired() && *watch.lock() >= 2);
        timerWatch.lock()->invalidate();
        // Both expire straight after invalidate with no wait, so invalidation releases the step
        // and the timer at once.
        QVERIFY(watch.expired());
        QVERIFY(timerWatch.expired());
    }
};

QTEST_GUILESS_MAIN(RunLoopTest)
#include "tst_runloop.moc"
