#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A small pool of worker threads with the three things the status monitor needs: a job
// repeated at a fixed rate, a job handed to the GUI thread with the caller waiting until it
// ran, and Clear. The pool object lives on the GUI thread: the thread of the context given
// at construction.
class WorkerPool : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    using Job = std::function<void()>;
    // Tests put a clock of their own here and call timeChanged() after moving it.
    using Now = std::function<Clock::time_point()>;

    static constexpr int DefaultThreadCount = 4;

    explicit WorkerPool(QObject* guiContext, int threadCount = DefaultThreadCount, Now now = {});
    ~WorkerPool() override; // clears the pool and ends its threads

    // Runs job on a pool thread at first + k * period for k = 0, 1, 2...: each due time is
    // the previous one plus the period, whatever the runs take. A run starts at its due
    // time even while an earlier run is still busy; a due time that passes while every
    // thread is busy is run as soon as a thread is free.
    void scheduleRepeating(Job job, std::chrono::milliseconds firstDelay,
                           std::chrono::milliseconds period);

    // From a pool thread: runs job on the GUI thread and returns once it ran (at once, when
    // called on the GUI thread). Exceptions of the job are dropped.
    void runOnGuiThread(Job job);

    // Removes every queued and repeating job, then waits until no job runs any more. On
    // the GUI thread it runs the jobs handed over by runOnGuiThread meanwhile, so that their
    // callers can finish, and no other event.
    void Clear();

    void timeChanged();

    int threadCount() const { return static_cast<int>(FThreads.size()); }
    int runningCount() const;
    std::uint64_t finishedRuns() const; // runs of repeating jobs that have ended

private:
    struct Repeating {
        Job job;
        Clock::time_point due;
        std::chrono::milliseconds period;
    };
    struct GuiHandoff;

    void workerLoop();
    void queueDueRuns(Clock::time_point now);
    void runGuiJobs();
    bool onGuiThread() const;

    Now FNow;
    bool FInjectedClock = false;

    mutable std::mutex FMutex;
    std::condition_variable FWake;     // workers: a run is queued, a due time moved, or stop
    std::condition_variable FIdle;     // Clear: the number of running jobs dropped
    std::condition_variable FGuiDone;  // runOnGuiThread: a handed-over job ran
    std::vector<Repeating> FRepeating; // guarded by FMutex
    std::deque<Job> FQueue;            // due runs waiting for a thread
    std::deque<GuiHandoff*> FGuiJobs;  // jobs waiting for the GUI thread
    int FRunning = 0;
    std::uint64_t FFinished = 0;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};
