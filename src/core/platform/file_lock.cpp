/*
 * Takes an exclusive flock on a file opened for the purpose, either blocking until it is granted
 * or polling without blocking until a process-wide time limit passes. FileLock owns the
 * descriptor, so moving it moves the lock, and destroying or releasing it unlocks. The open-file
 * limit is raised once per process.
 */
#include "platform/file_lock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <mutex>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quarrow {

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The descriptor held before is closed first, which drops its lock.
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

namespace {

// Negative means wait without limit; atomic so any thread may set or read it.
std::atomic<long long> g_waitLimitMs{-1};

// Takes the lock without waiting, again and again until the deadline.
int lockWithin(int fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Example: the pauses grow 5, 10, 20, 40, 80, then stay at 100 ms, each cut short by the
    // deadline.
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return EWOULDBLOCK;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

}  // namespace

void SetFileLockWaitLimit(std::chrono::milliseconds limit) { g_waitLimitMs = limit.count(); }

std::chrono::milliseconds FileLockWaitLimit() { return std::chrono::milliseconds(g_waitLimitMs.load()); }

FileLock FileLock::Exclusive(const std::string& path, std::string* error, bool* busy) {
    if (busy) *busy = false;
    // O_NOFOLLOW makes the open fail when the lock path is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return FileLock();
    }
    const std::chrono::milliseconds limit = FileLockWaitLimit();
    int err = 0;
    // A limit of zero tries once: the deadline is already reached after the first busy answer.
    if (limit.count() >= 0) {
        err = lockWithin(fd, limit);
    } else {
        while (::flock(fd, LOCK_EX) != 0 && (err = errno) == EINTR) err = 0;
    }
    if (err != 0) {
        if (err == EWOULDBLOCK) {
            if (busy) *busy = true;
            if (error) *error = "another process holds it";
        } else if (error) {
            *error = std::strerror(err);
        }
        ::close(fd);
        return FileLock();
    }
    return FileLock(fd);
}

void FileLock::Release() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

void RaiseOpenFileLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
}

}  // namespace quarrow
