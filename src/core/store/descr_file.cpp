#include "store/descr_file.h"

#include "store/descr_index.h"
#include "store/local_store.h"
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarrow {

namespace {

std::mutex g_mutex;          // guards g_cache and every description-file access of this process
DescrIndexCache g_cache(64);

// An open description file, locked for the life of the object.
class LockedFile {
public:
    // Opens path as a regular file (O_NONBLOCK keeps a FIFO of that name from
    // blocking), takes the flock and reads its status afterwards.
    LockedFile(const std::string& path, int flags, int lockOp) {
        m_fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
        if (m_fd < 0) return;
        // A file system without flock support still gets the in-process mutex.
        while (::flock(m_fd, lockOp) != 0 && errno == EINTR) {}
        if (::fstat(m_fd, &m_stat) != 0 || !S_ISREG(m_stat.st_mode)) close();
    }
    ~LockedFile() { close(); }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    uint64_t size() const { return static_cast<uint64_t>(m_stat.st_size); }
    const struct stat& status() const { return m_stat; }

private:
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    struct stat m_stat {};
};

// The folder without trailing "/" (the root stays "/"): the cache key and
// the base of the file paths.
std::string folderKey(const std::string& folder) {
    std::string key = folder;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

std::string inFolder(const std::string& key, const std::string& name) {
    return key == "/" ? key + name : key + "/" + name;
}

// True for names that can be a file directly inside a folder.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool readCurrent(const std::string& key, const std::string& fileName, DescrIndex& index, TDescr3Rec& entry) {
    LockedFile file(inFolder(key, kDescrFileName), O_RDONLY, LOCK_SH);
    if (!file.ok()) return false;
    const struct stat& st = file.status();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A read error leaves the index valid up to where it got; look there.
        index.Refresh(file.fd(), st.st_dev, st.st_ino, file.size());
        const auto offset = index.Find(fileName);
        if (!offset) return false;
        TDescr3Rec found;
        if (ReadDescrRecordAt(file.fd(), *offset, file.size(), found) && found.Name == fileName) {
            entry = std::move(found);
            return true;
        }
        index.Reset();  // the file changed under the index: build it again once
    }
    return false;
}

bool readOld(const std::string& key, const std::string& fileName, OldDescrIndex& index, TDescr3Rec& entry) {
    if (fileName.size() > kOldDescrMaxName) return false;
    LockedFile file(inFolder(key, kOldDescrFileName), O_RDONLY, LOCK_SH);
    if (!file.ok()) return false;
    const struct stat& st = file.status();
    const int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (!index.Refresh(file.fd(), st.st_dev, st.st_ino, file.size(), mtimeNs)) return false;
    const auto offset = index.Find(fileName);
    if (!offset) return false;
    char bytes[kOldDescrRecordSize];
    if (!PreadAll(file.fd(), bytes, sizeof bytes, *offset)) return false;
    const OldDescrRecord old = DecodeOldDescrRecord(bytes);
    if (old.Name != fileName) return false;
    entry.Name = old.Name;
    entry.Extra.clear();
    entry.RunDay = 1;
    entry.LastModified = CutDescrText(old.Date, kMaxLastModified);
    const bool primary = isPlainFileName(fileName) && FileExists(inFolder(key, fileName + ".primary"));
    entry.ContentType = old.Page || primary ? "text/html" : "";
    entry.Unchanged = 0;
    return true;
}

}  // namespace

bool ReadDescr(const std::string& folder, const std::string& fileName, TDescr3Rec& entry) {
    if (folder.empty() || fileName.size() > kMaxDescrText) return false;
    const std::lock_guard<std::mutex> lock(g_mutex);
    const std::string key = folderKey(folder);
    FolderDescrIndex& index = g_cache.For(key);
    if (readCurrent(key, fileName, index.Current, entry)) return true;
    return readOld(key, fileName, index.Old, entry);
}

void WriteDescr(const std::string& folder, TDescr3Rec& entry) {
    entry.RunDay = RunStamp();
    if (folder.empty() || entry.Name.size() > kMaxDescrText || entry.Extra.size() > kMaxDescrText) return;
    const std::lock_guard<std::mutex> lock(g_mutex);
    const std::string key = folderKey(folder);
    DescrIndex& index = g_cache.For(key).Current;
    LockedFile file(inFolder(key, kDescrFileName), O_RDWR | O_CREAT, LOCK_EX);
    if (!file.ok()) return;
    const struct stat& st = file.status();

    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!index.Refresh(file.fd(), st.st_dev, st.st_ino, file.size())) return;
        const auto offset = index.Find(entry.Name);
        if (!offset) break;
        TDescr3Rec found;
        DescrHeader header;
        if (ReadDescrRecordAt(file.fd(), *offset, file.size(), found, &header) && found.Name == entry.Name) {
            const uint64_t fixedAt = *offset + kDescrHeaderSize + static_cast<uint64_t>(header.NameLen) +
                                     static_cast<uint64_t>(header.ExtraLen);
            PwriteAll(file.fd(), EncodeDescrFixed(entry), fixedAt);
            return;
        }
        index.Reset();
        if (attempt == 1) return;
    }

    if (index.End() == DescrIndex::EndKind::Damaged) return;
    const uint64_t at = index.EndOffset();
    std::string bytes = EncodeDescrRecord(entry);
    const uint64_t recordSize = bytes.size();
    // Bytes behind an end marker are not part of the list; a new end marker
    // keeps them out of it when the record does not cover them all.
    const bool markerAfter = at + recordSize < file.size();
    if (markerAfter) bytes.append(kDescrHeaderSize, '\0');
    if (!PwriteAll(file.fd(), bytes, at)) {
        // Leave no half record behind: the list ended at `at`, so cut it there.
        if (::ftruncate(file.fd(), static_cast<off_t>(at)) != 0) {}
        index.Reset();
        return;
    }
    index.NoteAppended(entry.Name, at, recordSize, markerAfter);
}

void ClearDescrIndexCache() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_cache.Clear();
}

uint64_t DescrIndexRebuilds(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    const FolderDescrIndex* index = g_cache.Peek(folderKey(folder));
    return index ? index->Current.Rebuilds() : 0;
}

}  // namespace quarrow
