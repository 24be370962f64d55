/*
 * Tests WorkerPool, which runs a repeating job on its own threads at fixed-rate due times and can
 * hand a job to the GUI thread and wait for it there. A FakeClock passed at construction drives
 * the due times, so tests advance time exactly and wait on atomics or on a Latch that holds runs
 * open. The checks cover the first delay and period, and catching up on every missed due time.
 * They also cover overlapping runs up to the thread count, exceptions inside a run and the minimum
 * of two threads. Finally they check what Clear does with running, queued and GUI-bound work.
 */
#include "FakeClock.h"
#include "Latch.h"
#include "WorkerPool.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Counts runs and the most that were busy at once.
struct RunCounter {
    std::atomic<int> runs{0};
    std::atomic<int> busy{0};
    std::atomic<int> mostBusy{0};

    // Raises mostBusy to the new busy count unless another thread already stored a value at least
    // as high. compare_exchange_weak reloads seen on failure, so the loop retries only while now
    // is still larger. Example: busy rises to 2 while mostBusy is 1, and the exchange stores 2.
    void enter() {
        ++runs;
        const int now = ++busy;
        int seen = mostBusy.load();
        while (now > seen && !mostBusy.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --busy; }
};

} // namespace

class TestWorkerPool : public QObject {
    Q_OBJECT

private slots:
    void firstDelayThenFixedRate();
    void dueTimesAreNotSkipped();
    void runsOverlap();
    void realClockKeepsTicking();
    void failingRunKeepsTheSchedule();
    void atLeastTwoThreads();
    void guiJobRunsOnGuiThreadBeforeCallerGoesOn();
    void clearOnGuiThreadLetsWaitingJobsFinish();
    void clearDropsQueuedRuns();
    void clearRunsNoOtherEvents();
};

void TestWorkerPool::firstDelayThenFixedRate() {
    FakeClock clock;
    WorkerPool pool(this, 2, clock.now());
    std::atomic<int> runs{0};
    // The first run is due at 5000 ms, then every 2000 ms: 5000, 7000 and so on.
    pool.scheduleRepeating([&runs] { ++runs; }, 5000ms, 2000ms);

    // One millisecond short of each due time the count must not move; the qWait gives a premature
    // run time to happen.
    clock.advance(pool, 4999);
    QTest::qWait(30);
    QCOMPARE(runs.load(), 0);
    clock.advance(pool, 1);
    QTRY_COMPARE(runs.load(), 1);
    clock.advance(pool, 1999);
    QTest::qWait(30);
    QCOMPARE(runs.load(), 1);
    clock.advance(pool, 1);
    QTRY_COMPARE(runs.load(), 2);
}

void TestWorkerPool::dueTimesAreNotSkipped() {
    FakeClock clock;
    WorkerPool pool(this, 2, clock.now());
    std::atomic<int> runs{0};
    pool.scheduleRepeating([&runs] { ++runs; }, 100ms, 100ms);
    // One jump over five due times (100, 200, ..., 500) gives five runs.
    clock.advance(pool, 550);
    QTRY_COMPARE(runs.load(), 5);
    QTest::qWait(30);
    QCOMPARE(runs.load(), 5);
}

void TestWorkerPool::runsOverlap() {
    FakeClock clock;
    WorkerPool pool(this, 2, clock.now());
    Latch latch;
    RunCounter counter;
    pool.scheduleRepeating(
        [&] {
            counter.enter();
            latch.wait();
            counter.leave();
        },
        10ms, 10ms);

    clock.advance(pool, 10);
    QTRY_COMPARE(latch.waiting(), 1);
    // The next due time starts a second run although the first one is still busy.
    clock.advance(pool, 10);
    QTRY_COMPARE(latch.waiting(), 2);
    // Both threads busy: three more due times wait for a thread instead of being skipped.
    clock.advance(pool, 30);
    QTest::qWait(30);
    QCOMPARE(counter.runs.load(), 2);
    latch.open();
    QTRY_COMPARE(counter.runs.load(), 5);
    // Never more than two runs at once, matching the pool's two threads.
    QCOMPARE(counter.mostBusy.load(), 2);
    // Stops the schedule while latch and counter, which the job refers to, still exist.
    pool.Clear();
}

void TestWorkerPool::realClockKeepsTicking() {
    WorkerPool pool(this, 2);
    std::atomic<int> runs{0};
    // Without a clock argument the pool follows real time: first run after 1 ms, then every 5 ms.
    pool.scheduleRepeating([&runs] { ++runs; }, 1ms, 5ms);
    QTRY_VERIFY(runs.load() >= 5);
    pool.Clear();
    // Any run after Clear would raise the count during the 30 ms wait.
    const int afterClear = runs.load();
    QTest::qWait(30);
    QCOMPARE(runs.load(), afterClear);
}

void TestWorkerPool::failingRunKeepsTheSchedule() {
    FakeClock clock;
    WorkerPool pool(this, 2, clock.now());
    std::atomic<int> runs{0};
    pool.scheduleRepeating(
        [&runs] {
            ++runs;
            throw std::runtime_error("probe failed");
        },
        10ms, 10ms);
    // Due times 10, 20 and 30 each run and throw; reaching three runs shows the earlier throws did
    // not stop the schedule.
    clock.advance(pool, 30);
    QTRY_COMPARE(runs.load(), 3);
}

void TestWorkerPool::atLeastTwoThreads() {
    WorkerPool pool(this, 1);
    // Asking for one thread still gives two.
    QCOMPARE(pool.threadCount(), 2);
}

void TestWorkerPool::guiJobRunsOnGuiThreadBeforeCallerGoesOn() {
    FakeClock clock;
    WorkerPool pool(this, 2, clock.now());
    std::atomic<QThread*> guiJobThread{nullptr};
    std::atomic<QThread*> poolJobThread{nullptr};
    // A plain int: the pool thread's read relies on runOnGuiThread returning only after the GUI
    // job has run.
    int written = 0; // written on the GUI thread, read by the pool thread after the wait
    std::atomic<int> seenByPoolThread{-1};
    pool.scheduleRepeating(
        [&] {
            poolJobThread = QThread::currentThread();
            pool.runOnGuiThread([&] {
                guiJobThread = QThread::currentThread();
                written = 42;
            });
            seenByPoolThread = written;
        },
        10ms, 1000000ms);
    clock.advance(pool, 10);
    QTRY_COMPARE(seenByPoolThread.load(), 42);
    QCOMPARE(guiJobThread.load(), QThread::currentThread());
    QVERIFY(poolJobThread.load() != QThread::currentThread());
}

void TestWorkerPool::clearOnGuiThreadLetsWaitingJobsFinish() {
    FakeClock clock;
    WorkerPool pool(this, 2, clock.now());
    std::atomic<bool> posting{false};
    std::atomic<int> guiRuns{0};
    std::atomic<int> runs{0};
    pool.scheduleRepeating(
        [&] {
            ++runs;
            posting = true;
            pool.runOnGuiThread([&guiRuns] { ++guiRuns; });
        },
        10ms, 10ms);
    clock.advance(pool, 10);
    // Wait without dispatching events, so the handed-over job is still pending.
    while (!posting.load())
        QThread::msleep(1);
    // The extra 20 ms shows that the pending job does not run by itself while events are not
    // processed.
    QThread::msleep(20);
    QCOMPARE(guiRuns.load(), 0);

    // Clear runs the pending GUI job so the blocked pool thread can finish. It then returns with
    // no run in progress and the schedule cancelled, so a later 100 ms advance adds no run.
    pool.Clear();
    QCOMPARE(guiRuns.load(), 1);
    QCOMPARE(pool.runningCount(), 0);
    clock.advance(pool, 100);
    QTest::qWait(30);
    QCOMPARE(runs.load(), 1);
}

void TestWorkerPool::clearDropsQueuedRuns() {
    FakeClock clock;
    WorkerPool pool(this, 2, clock.now());
    Latch latch;
    std::atomic<int> runs{0};
    pool.scheduleRepeating(
        [&] {
            ++runs;
            latch.wait();
        },
        10ms, 10ms);
    clock.advance(pool, 50); // two runs busy, three waiting for a thread
    QTRY_COMPARE(latch.waiting(), 2);
    // Clear waits for the busy runs; another thread lets them go while it waits.
    std::thread opener([&latch] {
        std::this_thread::sleep_for(20ms);
        latch.open();
    });
    pool.Clear();
    opener.join();
    QCOMPARE(latch.waiting(), 0);
    QCOMPARE(pool.runningCount(), 0);
    QTest::qWait(30);
    // Only the two busy runs finished; the three due times that waited for a thread were
    // discarded, so runs stays at 2.
    QCOMPARE(runs.load(), 2);
}

void TestWorkerPool::clearRunsNoOtherEvents() {
    // The manager clears the pool from its close handler and destructor: a queued call that
    // ran there would meet a window half-way through going.
    FakeClock clock;
    WorkerPool pool(this, 2, clock.now());
    Latch latch;
    std::atomic<int> guiRuns{0};
    pool.scheduleRepeating(
        [&] {
            latch.wait();
            pool.runOnGuiThread([&guiRuns] { ++guiRuns; });
        },
        10ms, 1000000ms);
    clock.advance(pool, 10);
    while (latch.waiting() == 0)
        QThread::msleep(1);
    bool otherEventRan = false;
    // A queued call posted to this thread before Clear, which Clear must leave for the normal
    // event loop.
    QMetaObject::invokeMethod(
        this, [&otherEventRan] { otherEventRan = true; }, Qt::QueuedConnection);
    std::thread opener([&latch] {
        std::this_thread::sleep_for(30ms);
        latch.open();
    });
    pool.Clear();
    opener.join();
    // Clear ran the GUI job handed over once the latch opened, but not the other queued call,
    // which runs only at processEvents.
    QCOMPARE(guiRuns.load(), 1);
    QCOMPARE(pool.runningCount(), 0);
    QVERIFY(!otherEventRan);
    QCoreApplication::processEvents();
    QVERIFY(otherEventRan);
}

QTEST_GUILESS_MAIN(TestWorkerPool)
#include "tst_monitor_workerpool.moc"
