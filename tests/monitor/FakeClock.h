#pragma once

#include "WorkerPool.h"

#include <atomic>
#include <chrono>

// A clock that stands still until the test moves it; the pool is told after every move.
class FakeClock {
public:
    WorkerPool::Now now() const {
        return
            [this] { return WorkerPool::Clock::time_point(std::chrono::milliseconds(FMs.load())); };
    }
    void advance(WorkerPool& pool, long long ms) {
        FMs.fetch_add(ms);
        pool.timeChanged();
    }

private:
    std::atomic<long long> FMs{1000000};
};
