/*
 * Wraps POSIX calls for reading, writing and checking the program's files. Writers go through
 * WriteAll, which loops over partial writes, and succeed only when the data, fsync and close all
 * succeed. WriteFileAtomically writes a temporary sibling and renames it over the target, so
 * readers see either the old file or the new one whole. Failures come back as false, an empty
 * string, -1 or an errno value.
 */
#include "platform/files.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quarrow {

std::string TempDir() { return QDir::cleanPath(QDir::tempPath()).toStdString(); }

std::string MakeTempFile(const std::string& prefix, const std::string& extension) {
    std::string pattern = TempDir() + "/" + prefix + "XXXXXX" + extension;
    // The suffix length tells mkstemps to keep the extension after the six X's; the empty file is
    // left in place and its name returned.
    int fd = mkstemps(pattern.data(), static_cast<int>(extension.size()));
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

int64_t FreeDiskSpaceBytes(const std::string& path) {
    struct statvfs st {};
    const auto freeBytes = [&st] { return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize); };
    // Asked before every transfer, mostly for a file not made yet in a folder
    // that exists: the path itself or its folder answers without the walk.
    if (path.starts_with('/')) {
        if (::statvfs(path.c_str(), &st) == 0) return freeBytes();
        const size_t slash = path.find_last_of('/');
        // Only on ENOENT is the folder asked; slash > 0 keeps a file directly under the root from
        // asking an empty path.
        if (errno == ENOENT && slash > 0 && ::statvfs(path.substr(0, slash).c_str(), &st) == 0) return freeBytes();
    }
    QString probe = QString::fromStdString(path);
    // Otherwise walk up to the nearest existing ancestor; parent == probe stops the walk at the
    // root.
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe) break;
        probe = parent;
    }
    if (probe.isEmpty() || statvfs(probe.toLocal8Bit().constData(), &st) != 0) return -1;
    return freeBytes();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin.
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& data, unsigned mode) {
    // The temporary sits beside the target, so rename stays within one file system and replaces it
    // in one step.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    // fchmod sets the wanted mode, since mkstemp creates the file with mode 0600.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, data) &&
              ::fsync(fd) == 0;
    // close is checked even after a failed write, and its error also counts as failure.
    ok = (::close(fd) == 0) && ok;
    // On any failure the temporary is removed and the target is left as it was.
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

namespace {
unsigned ReadNewFileMode() {
    // The umask is read where the kernel shows it: setting it to learn it
    // and putting it back would change the mode of files that other threads
    // create meanwhile.
    std::string status;
    if (ReadWholeFile("/proc/self/status", status) == 0) {
        const std::size_t line = status.find("\nUmask:");
        if (line != std::string::npos) {
            char* end = nullptr;
            // Parses the octal number after the seven-character label. Example: Umask 0022 gives
            // mode 0644.
            const unsigned long mask = std::strtoul(status.c_str() + line + 7, &end, 8);
            if (end != status.c_str() + line + 7) return 0666U & ~static_cast<unsigned>(mask);
        }
    }
    // Fallback when /proc gives no Umask line: the umask is set briefly to learn it, then put
    // back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666U & ~static_cast<unsigned>(mask);
}
}  // namespace

unsigned NewFileMode() {
    // Read once: the program never changes its umask, and every stored file
    // asks for it.
    static const unsigned mode = ReadNewFileMode();
    return mode;
}

bool GiveNewFileMode(const std::string& path) { return ::chmod(path.c_str(), static_cast<mode_t>(NewFileMode())) == 0; }

bool SyncFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string ParentDir(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int ReadWholeFile(const std::string& path, std::string& data) {
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(fd);
        return err;
    }
    // Reserves the stated size once; the loop still reads to the end of the file, so a file that
    // grows or shrinks meanwhile is read as it is.
    if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return err;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
}

std::string ErrorText(int err) { return std::strerror(err); }

std::string KeepNumberedCopy(const std::string& base, const std::string& data) {
    for (int i = 0; i < 1000; ++i) {
        const std::string name = i == 0 ? base : base + "." + std::to_string(i);
        // O_EXCL makes each name a new file: an existing one moves on to the next number, any
        // other error ends the search. Example: base, then base.1, base.2, up to base.999.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (ok) return name;
        ::unlink(name.c_str());
        return {};
    }
    return {};
}

std::string KeepDamagedCopy(const std::string& file) {
    std::string data;
    if (ReadWholeFile(file, data) != 0) return {};
    // A damaged file stays until the user acts, and every start meets it
    // again: a copy of the same bytes that exists already is that copy.
    const std::string base = file + ".damaged";
    for (int i = 0; i < 1000; ++i) {
        const std::string name = i == 0 ? base : base + "." + std::to_string(i);
        std::string existing;
        // Stops at the first name that cannot be read; KeepNumberedCopy then searches again from
        // base for a free one.
        if (ReadWholeFile(name, existing) != 0) break;
        if (existing == data) return name;
    }
    return KeepNumberedCopy(base, data);
}

bool WriteWholeFile(const std::string& path, const std::string& data, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return false;
    struct stat st {};
    // fchmod gives an existing file the mode too, which open leaves alone; a target that is not a
    // regular file is written without it.
    bool ok = ::fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || ::fchmod(fd, static_cast<mode_t>(mode)) == 0);
    ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace quarrow
