#pragma once

#include <mutex>

// The socket a connection attempt runs on, as seen from outside the thread that makes the
// attempt. The session thread records it; any thread may cut it, which makes every read and
// write on it fail at once and so ends the attempt, even one waiting on a server that never
// answers. What is kept is a duplicate descriptor of our own: FreeRDP closing its descriptor,
// and the number going to another socket, can never point a cut at someone else's connection.
class AttemptSocket {
public:
    AttemptSocket() = default;
    ~AttemptSocket();
    AttemptSocket(const AttemptSocket&) = delete;
    AttemptSocket& operator=(const AttemptSocket&) = delete;

    // Session thread: the attempt now runs on descriptor fd, in place of any earlier one. Cut at
    // once when the attempt has been cut before. False when fd is not a socket.
    bool record(int fd);
    // Session thread: the attempt is over; the duplicate goes.
    void release();
    // Any thread: shuts down the recorded socket, and every one recorded after this.
    void cut();

private:
    void closeDuplicate(); // under mutex_

    std::mutex mutex_;
    int duplicate_ = -1;
    bool cut_ = false;
};
