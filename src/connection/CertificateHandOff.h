#pragma once

#include "CertificatePrompt.h"

#include <condition_variable>
#include <functional>
#include <mutex>

// The certificate question between the session thread, which must block inside FreeRDP's
// callback until the user has answered, and the GUI thread, which asks the user. Once closed
// (the session stopping), a waiting question ends rejected and every later one is rejected at
// once.
class CertificateHandOff {
public:
    // Session thread: publishes the question, calls asked() (which must not wait for the GUI
    // thread: that thread may be waiting for this one to end), and blocks for the answer.
    CertificateAnswer ask(const CertificateInfo& info, const std::function<void()>& asked);

    // Any thread.
    bool asking() const;
    CertificateInfo pending() const;
    // Ignored when no question waits.
    void answer(CertificateAnswer answer);
    void close();

private:
    enum class State { Idle, Asking, Answered, Closed };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Idle;
    CertificateInfo question_;
    CertificateAnswer answer_ = CertificateAnswer::Reject;
};
