#pragma once
// The lock that processes sharing a data directory take while they read
// and write its stored files ("Kelvane.lock" beside the database), and the
// Project identifiers given out under it.
//
// The lock file also holds the highest Project identifier any process has
// given out ("LastIID=0000000042"). Taking the lock raises this process's
// NextIID above that mark; releasing it raises the mark to NextIID - 1. So
// an identifier taken with AllocateIID() while the lock is held is never
// given out by another process, even before the Project reaches the file.
#include <memory>
#include <string>

namespace quarrow {

inline constexpr const char* kDataLockFile = "Kelvane.lock";

class DataDirLock {
public:
    // Waits until this process holds the lock of dir (creating dir and the
    // lock file when missing), for at most FileLockWaitLimit() (file_lock.h).
    // Inside one process the lock may be taken again while held (by the same
    // thread); the outermost holder releases it.
    explicit DataDirLock(const std::string& dir);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    // False when the lock file could not be opened or locked; Error() says why.
    bool Held() const { return m_entry != nullptr; }
    const std::string& Error() const { return m_error; }
    // Not held because another holder kept it past the wait limit: worth
    // trying again later.
    bool Busy() const { return m_busy; }
    // The lock file of dir.
    static std::string FileOf(const std::string& dir);

    struct Entry;

private:
    Entry* m_entry = nullptr;
    std::string m_error;
    bool m_busy = false;
};

// A new Project identifier, unique among all processes that use dir: taken
// under the lock of dir. When the lock cannot be had, the identifier is this
// process's next one.
int AllocateSharedIID(const std::string& dir);

}  // namespace quarrow
