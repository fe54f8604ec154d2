#pragma once
// Advisory locks between processes with flock(): an open file that carries
// the lock, released when the last descriptor of it closes. Two opens of one
// file conflict even inside one process, so a holder must not lock the same
// file a second time through another descriptor.
#include <chrono>
#include <string>

namespace quarrow {

class FileLock {
public:
    FileLock() = default;
    // Takes over fd (may be -1); the lock, if any, goes with it.
    explicit FileLock(int fd) : m_fd(fd) {}
    ~FileLock() { Release(); }
    FileLock(FileLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens path (created with mode 0600 when missing) and waits until this
    // process holds it exclusively, for at most FileLockWaitLimit(). On
    // failure the result holds nothing, error (optional) says why and busy
    // (optional) tells whether another holder kept it past the limit.
    static FileLock Exclusive(const std::string& path, std::string* error = nullptr, bool* busy = nullptr);

    bool Held() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // Closes the descriptor, which drops the lock.
    void Release();

private:
    int m_fd = -1;
};

// How long this process waits for a lock another process holds: a window
// must not freeze on a lock, so it gives up after a few seconds and tries
// again later; a command waits as long as it takes (negative: no limit,
// the default).
void SetFileLockWaitLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds FileLockWaitLimit();

// Raises this process's soft limit of open files to its hard limit (once;
// errors are ignored): lock holders keep a descriptor per locked file.
void RaiseOpenFileLimit();

}  // namespace quarrow
