#include "WorkerPool.h"

#include <QThread>

#include <algorithm>

struct WorkerPool::GuiHandoff {
    Job job;
    bool done = false;
};

WorkerPool::WorkerPool(QObject* guiContext, int threadCount, Now now)
    : FNow(std::move(now)), FInjectedClock(static_cast<bool>(FNow)) {
    if (!FNow)
        FNow = [] { return Clock::now(); };
    if (guiContext && guiContext->thread() != thread())
        moveToThread(guiContext->thread());
    const int count = std::max(2, threadCount);
    FThreads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        FThreads.emplace_back([this] { workerLoop(); });
}

WorkerPool::~WorkerPool() {
    Clear();
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    for (auto& thread : FThreads)
        thread.join();
}

void WorkerPool::scheduleRepeating(Job job, std::chrono::milliseconds firstDelay,
                                   std::chrono::milliseconds period) {
    {
        std::lock_guard lock(FMutex);
        FRepeating.push_back(
            {std::move(job), FNow() + firstDelay, std::max(period, std::chrono::milliseconds(1))});
    }
    FWake.notify_all();
}

void WorkerPool::timeChanged() {
    // Taking the lock orders the clock's move before the workers' next look at it.
    { std::lock_guard lock(FMutex); }
    FWake.notify_all();
}

int WorkerPool::runningCount() const {
    std::lock_guard lock(FMutex);
    return FRunning;
}

std::uint64_t WorkerPool::finishedRuns() const {
    std::lock_guard lock(FMutex);
    return FFinished;
}

bool WorkerPool::onGuiThread() const {
    return QThread::currentThread() == thread();
}

void WorkerPool::queueDueRuns(Clock::time_point now) {
    for (auto& repeating : FRepeating) {
        while (repeating.due <= now) {
            FQueue.push_back(repeating.job);
            repeating.due += repeating.period;
        }
    }
}

void WorkerPool::workerLoop() {
    std::unique_lock lock(FMutex);
    for (;;) {
        if (FStopping)
            return;
        queueDueRuns(FNow());
        if (!FQueue.empty()) {
            Job job = std::move(FQueue.front());
            FQueue.pop_front();
            ++FRunning;
            // Another worker may take the next due run while this one is busy.
            if (!FQueue.empty())
                FWake.notify_one();
            lock.unlock();
            try {
                job();
            } catch (...) {
                // A failing run must not end the schedule; the job reports its own errors.
            }
            job = nullptr;
            lock.lock();
            --FRunning;
            ++FFinished;
            FIdle.notify_all();
            continue;
        }
        if (FRepeating.empty() || FInjectedClock) {
            FWake.wait(lock);
        } else {
            const auto next = std::min_element(
                FRepeating.begin(), FRepeating.end(),
                [](const Repeating& a, const Repeating& b) { return a.due < b.due; });
            FWake.wait_until(lock, next->due);
        }
    }
}

void WorkerPool::runOnGuiThread(Job job) {
    if (onGuiThread()) {
        try {
            job();
        } catch (...) {
        }
        return;
    }
    GuiHandoff handoff{std::move(job)};
    std::unique_lock lock(FMutex);
    FGuiJobs.push_back(&handoff);
    lock.unlock();
    FIdle.notify_all(); // a Clear waiting on the GUI thread runs it at once
    // The handoff itself travels under our own lock; the queued call only wakes the GUI
    // thread, and one call drains every waiting job.
    QMetaObject::invokeMethod(this, &WorkerPool::runGuiJobs, Qt::QueuedConnection);
    lock.lock();
    FGuiDone.wait(lock, [&handoff] { return handoff.done; });
}

void WorkerPool::runGuiJobs() {
    std::unique_lock lock(FMutex);
    while (!FGuiJobs.empty()) {
        GuiHandoff* handoff = FGuiJobs.front();
        FGuiJobs.pop_front();
        lock.unlock();
        try {
            handoff->job();
        } catch (...) {
        }
        lock.lock();
        handoff->done = true;
        FGuiDone.notify_all();
    }
}

void WorkerPool::Clear() {
    const bool gui = onGuiThread();
    std::unique_lock lock(FMutex);
    FRepeating.clear();
    FQueue.clear();
    while (FRunning > 0) {
        if (gui) {
            // Only the jobs handed to this thread run here: any other pending event could
            // reach a window that is half-way through closing or destruction.
            lock.unlock();
            runGuiJobs();
            lock.lock();
        }
        FIdle.wait_for(lock, std::chrono::milliseconds(10),
                       [this, gui] { return FRunning == 0 || (gui && !FGuiJobs.empty()); });
    }
}
