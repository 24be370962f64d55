#pragma once

#include "ReconnectPolicy.h"

#include <chrono>
#include <functional>

// The attempts of one reconnection, paced as a policy says: each waits for its start (a wait
// that a stop cuts short ends them all), is announced, and tries. They end at the first one
// that makes the connection again, after the last, once the deadline has passed, or when an
// attempt says that trying again would not help (the user rejected the server's certificate).
class ReconnectLoop {
public:
    using Clock = std::chrono::steady_clock;
    enum class Attempt { Made, Failed, GiveUp };

    struct Steps {
        std::function<Clock::time_point()> now;
        // Returns at time, or false as soon as a stop comes first.
        std::function<bool(Clock::time_point)> waitUntil;
        std::function<void(int attempt, int attempts)> announce;
        std::function<Attempt()> attempt;
    };

    // True once the connection is made again; dropped: when it dropped.
    static bool run(const ReconnectPolicy& policy, Clock::time_point dropped, const Steps& steps);
};
