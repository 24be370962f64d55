/*
 * A small state machine under one mutex. ask() moves from Idle to Asking, answer() moves from
 * Asking to Answered and wakes the asker, which takes the answer and returns to Idle. close() sets
 * Closed from any state and wakes the asker, which then rejects. The question is stored before
 * asked() runs, so pending() already returns it.
 */
#include "CertificateHandOff.h"

CertificateAnswer CertificateHandOff::ask(const CertificateInfo& info,
                                          const std::function<void()>& asked) {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Closed)
            return CertificateAnswer::Reject;
        question_ = info;
        state_ = State::Asking;
    }
    // Runs without the lock, so that the GUI thread can call pending() and answer() meanwhile.
    asked();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::Asking; });
    if (state_ == State::Closed)
        return CertificateAnswer::Reject;
    state_ = State::Idle;
    return answer_;
}

bool CertificateHandOff::asking() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Asking;
}

CertificateInfo CertificateHandOff::pending() const {
    std::lock_guard lock(mutex_);
    return question_;
}

void CertificateHandOff::answer(CertificateAnswer answer) {
    std::lock_guard lock(mutex_);
    if (state_ != State::Asking)
        return;
    answer_ = answer;
    state_ = State::Answered;
    changed_.notify_all();
}

void CertificateHandOff::close() {
    std::lock_guard lock(mutex_);
    state_ = State::Closed;
    changed_.notify_all();
}
