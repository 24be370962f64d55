#pragma once

#include <condition_variable>
#include <mutex>

// Holds pool threads inside a job until the test lets them go, and counts who is waiting.
class Latch {
public:
    void wait() {
        std::unique_lock lock(FMutex);
        ++FWaiting;
        FChanged.wait(lock, [this] { return FOpen; });
        --FWaiting;
    }
    void open() {
        {
            std::lock_guard lock(FMutex);
            FOpen = true;
        }
        FChanged.notify_all();
    }
    int waiting() const {
        std::lock_guard lock(FMutex);
        return FWaiting;
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    bool FOpen = false;
    int FWaiting = 0;
};
