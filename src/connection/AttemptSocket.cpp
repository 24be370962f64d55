/*
 * Keeps its own duplicate of the attempt's socket descriptor under one mutex, so that cut() from
 * any thread can shut the socket down while the session thread records and releases it. cut_
 * outlives each duplicate, so a socket recorded after a cut is shut down as soon as it is
 * recorded.
 */
#include "AttemptSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

AttemptSocket::~AttemptSocket() {
    std::lock_guard lock(mutex_);
    closeDuplicate();
}

bool AttemptSocket::record(int fd) {
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    // The duplicate, marked close-on-exec, stays open after the original descriptor is closed.
    const int duplicate = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return false;
    std::lock_guard lock(mutex_);
    closeDuplicate();
    duplicate_ = duplicate;
    if (cut_)
        ::shutdown(duplicate_, SHUT_RDWR);
    return true;
}

void AttemptSocket::release() {
    std::lock_guard lock(mutex_);
    closeDuplicate();
}

void AttemptSocket::cut() {
    std::lock_guard lock(mutex_);
    cut_ = true;
    if (duplicate_ >= 0)
        ::shutdown(duplicate_, SHUT_RDWR);
}

void AttemptSocket::closeDuplicate() {
    if (duplicate_ >= 0) {
        ::close(duplicate_);
        duplicate_ = -1;
    }
}
