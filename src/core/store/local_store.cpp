/*
 * Implements the store helpers: a process-wide run stamp, folder creation, the disk reserve check,
 * removal of the engine's temporary files from TempDir(), and the text and link of a redirect stub
 * page. SetRunStamp and RunStamp share the atomic g_runStamp, where -1 means not set yet, so
 * either an explicit set at start or the first read fixes the value. ClearTempFiles lists the
 * folder through a duplicated descriptor and deletes entries relative to the original one.
 */
#include "store/local_store.h"

#include "platform/files.h"
#include "config/settings.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarrow {

namespace {

// stampOf returns only 0 .. 4294967295, so -1 can never be a real stamp and safely marks the unset
// state.
constexpr int64_t kNoRunStamp = -1;
std::atomic<int64_t> g_runStamp{kNoRunStamp};

int64_t stampOf(TDateTime now) {
    // NaN, infinity and times at or before the epoch give 0; for example 45000.6 rounds to 45001.
    if (!std::isfinite(now) || now <= 0) return 0;
    const double rounded = std::round(now);
    // Clamped to the largest uint32_t so the cast in RunStamp keeps the value.
    if (rounded >= 4294967295.0) return 4294967295LL;
    return static_cast<int64_t>(rounded);
}

// Deletes the entry name of the open folder dirFd when it is a regular file
// that no other process holds a lock on.
void deleteTempFile(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    // O_NOFOLLOW makes the open fail if the name has become a symbolic link since the fstatat
    // above.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        // Only a lock refused because someone else holds it (EWOULDBLOCK) counts as in use; any
        // other flock failure still lets the delete go ahead.
        const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!inUse) ::unlinkat(dirFd, name, 0);
        ::close(fd);  // also drops the lock taken above
        return;
    }
    ::unlinkat(dirFd, name, 0);  // not readable for us: try anyway, as the shell would
}

}  // namespace

// ---- Run stamp ---------------------------------------------------------------

void SetRunStamp(TDateTime now) { g_runStamp.store(stampOf(now)); }

uint32_t RunStamp() {
    int64_t stamp = g_runStamp.load();
    if (stamp == kNoRunStamp) {
        // When another thread stores first, compare_exchange_strong fails and leaves that thread's
        // value in expected, so every caller returns the same stamp.
        int64_t expected = kNoRunStamp;
        const int64_t fresh = stampOf(NowDateTime());
        stamp = g_runStamp.compare_exchange_strong(expected, fresh) ? fresh : expected;
    }
    return static_cast<uint32_t>(stamp);
}

// ---- Folders and disk space --------------------------------------------------

void EnsureFolders(const std::string& path) {
    if (path.empty()) return;
    // The error_code overload swallows failures instead of throwing.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path), ec);
}

int64_t FreeDiskSpace(const std::string& path) {
    if (path.empty()) return -1;
    return FreeDiskSpaceBytes(path);
}

bool HasEnoughDiskSpace(const std::string& path, int64_t extraBytes) {
    const int64_t free = FreeDiskSpace(path);
    // When the free space is unknown the operation is allowed to go on.
    if (free < 0) return true;
    // Example: DiskSpace 50 and extraBytes 0 need 52428800 bytes free.
    return free >= extraBytes + static_cast<int64_t>(Params.DiskSpace) * kMegabyte;
}

// ---- Temporary files ---------------------------------------------------------

bool IsEngineTempFileName(const std::string& name) {
    // The length check lets prefix and extension meet but not overlap: "htt.tmp" matches, "ht.tmp"
    // is too short.
    const std::string prefix = kTempFilePrefix;
    const std::string extension = kTempFileExtension;
    return name.size() >= prefix.size() + extension.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

void ClearTempFiles() {
    const std::string dir = TempDir();
    // dirFd stays open for the fstatat, openat and unlinkat calls made relative to it.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    // The empty file makes sure the pattern always matches once.
    const int marker = ::openat(dirFd, kTempMarkerFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (marker >= 0) ::close(marker);

    // fdopendir takes over the descriptor it is given, so it gets a duplicate and dirFd stays
    // usable; closedir closes the duplicate.
    const int listFd = ::dup(dirFd);
    DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!list) {
        // If fdopendir failed, the duplicate is still ours to close.
        if (listFd >= 0) ::close(listFd);
        ::close(dirFd);
        return;
    }
    while (const dirent* e = ::readdir(list)) {
        if (IsEngineTempFileName(e->d_name)) deleteTempFile(dirFd, e->d_name);
    }
    ::closedir(list);
    ::close(dirFd);
}

// ---- Redirect stubs ----------------------------------------------------------

std::string RedirectStubText(const std::string& relativeLink) {
    std::string link;
    link.reserve(relativeLink.size());
    for (const char c : relativeLink) {
        // Example: a"b becomes a%22b.
        if (c == '"') link += "%22";
        else link += c;
    }
    return "<HTML><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=" + link +
           "\"><TITLE>302 File moved</TITLE></HEAD></HTML>";
}

std::string RedirectStubLink(const std::string& newFName, const std::string& projectRoot, int redirectDepth) {
    // The root is cut by its length alone, without comparing the text; a name not longer than the
    // root gives an empty link.
    std::string link = newFName.size() > projectRoot.size() ? newFName.substr(projectRoot.size()) : std::string();
    for (char& c : link) {
        // Backslashes after the first "#" or "?" are left as they are.
        if (c == '#' || c == '?') break;
        if (c == '\\') c = '/';
    }
    std::string prefix;
    // Example: depth 2 and a name of root plus "site\a\b.html" give "../../site/a/b.html".
    for (int i = 0; i < redirectDepth; ++i) prefix += "../";
    return prefix + link;
}

}  // namespace quarrow
