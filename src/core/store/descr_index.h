#pragma once
// Index of the description files, so that a lookup or an update in a folder
// of N stored files does not read the whole file every time.
//
// Each index remembers the file it was built from (device and inode), the
// offset where its scan stopped and the offset of every name found so far
// (the first record of a name wins, as for a reader scanning from the start).
// Another writer (a second copy of the program) may have appended records or
// replaced the file since: on every use the open file is checked again. Same
// inode, a size no smaller than the scanned part and the last indexed record
// still in place: only the new tail is scanned (the old end marker may have
// been overwritten by a record). Anything else: the index is rebuilt.
// In-place updates never move records, but callers still check the name
// stored at an offset before trusting it (ReadDescrRecordAt).
#include "store/descr_record.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <utility>

namespace quarrow {

// Reads exactly size bytes at offset; false on error or end of file.
bool PreadAll(int fd, char* data, std::size_t size, uint64_t offset);
// Writes all of data at offset; false on error.
bool PwriteAll(int fd, const std::string& data, uint64_t offset);

// Reads the record at offset of a file of fileSize bytes. False when no
// complete, usable record starts there. The header is returned as well.
bool ReadDescrRecordAt(int fd, uint64_t offset, uint64_t fileSize, TDescr3Rec& entry, DescrHeader* header = nullptr);

// Index of one "Descr.DV3" file.
class DescrIndex {
public:
    enum class EndKind {
        FileEnd,    // the scan reached the end of the file at a record boundary
        EndMarker,  // an end marker (or a zero-filled cut header) at EndOffset()
        Damaged,    // an unreadable record at EndOffset(): nothing after it can be read
    };

    // Brings the index up to date with the open file fd (device, inode and
    // size as fstat gives them). Returns false when the file could not be read.
    bool Refresh(int fd, dev_t dev, ino_t ino, uint64_t size);

    // Offset of the first record named name, if indexed.
    std::optional<uint64_t> Find(const std::string& name) const;

    // Where the readable list ends, and how.
    uint64_t EndOffset() const { return m_scanPos; }
    EndKind End() const { return m_end; }

    // Records a record this process just appended at offset; markerAfter
    // tells whether an end marker was written right behind it.
    void NoteAppended(const std::string& name, uint64_t offset, uint64_t recordSize, bool markerAfter);

    // Forgets everything; the next Refresh rebuilds from the start.
    void Reset();

    std::size_t Count() const { return m_names.size(); }
    // How many times the index was built from the start (for tests and benchmarks).
    uint64_t Rebuilds() const { return m_rebuilds; }

private:
    bool lastRecordStillThere(int fd, uint64_t size) const;
    bool scanFrom(int fd, uint64_t size);

    bool m_valid = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    uint64_t m_scanPos = 0;
    EndKind m_end = EndKind::FileEnd;
    bool m_hasLast = false;
    uint64_t m_lastOffset = 0;
    std::string m_lastName;
    std::unordered_map<std::string, uint64_t> m_names;
    uint64_t m_rebuilds = 0;
};

// Index of one "Descr.Dat" file. That file is never written, so the index is
// simply rebuilt whenever the file's identity, size or modification time changed.
class OldDescrIndex {
public:
    bool Refresh(int fd, dev_t dev, ino_t ino, uint64_t size, int64_t mtimeNs);
    std::optional<uint64_t> Find(const std::string& name) const;

private:
    bool m_valid = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    uint64_t m_size = 0;
    int64_t m_mtimeNs = 0;
    std::unordered_map<std::string, uint64_t> m_names;
};

// The indexes of one folder.
struct FolderDescrIndex {
    DescrIndex Current;
    OldDescrIndex Old;
};

// Least-recently-used cache of folder indexes, keyed by folder path.
class DescrIndexCache {
public:
    explicit DescrIndexCache(std::size_t capacity = 64) : m_capacity(capacity == 0 ? 1 : capacity) {}

    // The index of folder, created empty when not cached; marks it most
    // recently used and evicts the least recently used beyond capacity.
    FolderDescrIndex& For(const std::string& folder);

    // The cached index of folder without touching the order, or nullptr.
    const FolderDescrIndex* Peek(const std::string& folder) const {
        const auto it = m_map.find(folder);
        return it == m_map.end() ? nullptr : &it->second->second;
    }
    std::size_t Size() const { return m_map.size(); }
    void Clear();

private:
    using Entry = std::pair<std::string, FolderDescrIndex>;
    std::size_t m_capacity;
    std::list<Entry> m_lru;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_map;
};

}  // namespace quarrow
