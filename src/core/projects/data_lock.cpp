/*
 * Serialises use of a data directory. A per-directory entry pairs a recursive timed mutex, for the
 * threads of this process, with an exclusive file lock between processes. Only the outermost
 * holder opens the file lock and passes the identifier mark stored in the lock file to NoteIID. On
 * release it writes back NextIID - 1 when that is higher. Entries live in a process-wide map keyed
 * by the cleaned absolute path.
 */
#include "projects/data_lock.h"

#include "platform/file_lock.h"
#include "platform/paths.h"
#include "projects/project.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

namespace quarrow {

// One per data directory in this process: the thread lock that orders the
// holders inside the process, and the file lock between processes.
struct DataDirLock::Entry {
    std::recursive_timed_mutex Mutex;
    int Depth = 0;  // holders, nested
    FileLock File;
};

namespace {

constexpr const char* kMarkPrefix = "LastIID=";

std::mutex g_entriesLock;
std::map<std::string, std::unique_ptr<DataDirLock::Entry>>& entries() {
    static std::map<std::string, std::unique_ptr<DataDirLock::Entry>> all;
    return all;
}

DataDirLock::Entry& entryFor(const std::string& dir) {
    // The cleaned absolute path is the key, so different spellings of one directory share one
    // entry and one mutex.
    const std::string key = QDir::cleanPath(QDir(QString::fromStdString(dir)).absolutePath()).toStdString();
    std::lock_guard<std::mutex> guard(g_entriesLock);
    std::unique_ptr<DataDirLock::Entry>& entry = entries()[key];
    // Entries are never erased and the map owns them, so the returned reference stays valid after
    // g_entriesLock is released.
    if (!entry) entry = std::make_unique<DataDirLock::Entry>();
    return *entry;
}

// The mark in the lock file; 0 when it holds none (a new file).
int readMark(int fd) {
    char buf[64] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    const size_t prefix = std::strlen(kMarkPrefix);
    if (std::strncmp(buf, kMarkPrefix, prefix) != 0) return 0;
    const long value = std::strtol(buf + prefix, nullptr, 10);
    // A mark that is missing, malformed, zero, negative or above INT_MAX reads as 0;
    // "LastIID=0000000042" gives 42.
    return value > 0 && value <= INT_MAX ? static_cast<int>(value) : 0;
}

// Written at a fixed width, so it always replaces the old text completely.
void writeMark(int fd, int mark) {
    char buf[64];
    // Padding to ten digits keeps every non-negative int mark the same length, so the new text
    // covers the old one byte for byte.
    const int n = std::snprintf(buf, sizeof buf, "%s%010d\n", kMarkPrefix, mark);
    if (n <= 0) return;
    if (::pwrite(fd, buf, static_cast<size_t>(n), 0) == n) ::fdatasync(fd);
}

}  // namespace

std::string DataDirLock::FileOf(const std::string& dir) { return JoinPath(dir, kDataLockFile); }

DataDirLock::DataDirLock(const std::string& dir) {
    Entry& entry = entryFor(dir);
    const std::chrono::milliseconds limit = FileLockWaitLimit();
    // A negative limit means waiting without a limit.
    if (limit.count() < 0) {
        entry.Mutex.lock();
    } else if (!entry.Mutex.try_lock_for(limit)) {
        m_busy = true;
        m_error = "the lock file " + FileOf(dir) + " is held by another thread";
        return;
    }
    // Only the outermost holder opens the file lock and reads the mark; nested takes by the same
    // thread only raise Depth.
    if (entry.Depth == 0) {
        QDir().mkpath(QString::fromStdString(dir));
        entry.File = FileLock::Exclusive(FileOf(dir), &m_error, &m_busy);
        if (!entry.File.Held()) {
            m_error = "the lock file " + FileOf(dir) + " cannot be used: " + m_error;
            // On failure m_entry stays null, so Held() is false and the destructor releases
            // nothing.
            entry.Mutex.unlock();
            return;
        }
        NoteIID(readMark(entry.File.Fd()));
    }
    ++entry.Depth;
    m_entry = &entry;
}

DataDirLock::~DataDirLock() {
    if (!m_entry) return;
    if (--m_entry->Depth == 0) {
        const int fd = m_entry->File.Fd();
        const int given = NextIID == INT_MAX ? INT_MAX : NextIID - 1;
        // The stored mark is only ever raised, so a process that gave out fewer identifiers cannot
        // lower the mark another process left.
        if (given > readMark(fd)) writeMark(fd, given);
        m_entry->File.Release();
    }
    m_entry->Mutex.unlock();
}

int AllocateSharedIID(const std::string& dir) {
    DataDirLock lock(dir);
    return AllocateIID();
}

}  // namespace quarrow
