/*
 * Keeps in-memory maps from names to record offsets for the description files, and provides exact
 * pread/pwrite helpers and a single-record reader. DescrIndex walks "Descr.DV3" record by record
 * through a ChunkReader. It remembers where the scan stopped, how the list ended and the last
 * record it indexed, so a later Refresh can check that record and scan only the new tail.
 * OldDescrIndex maps the fixed-size records of "Descr.Dat" and rebuilds on any change.
 * DescrIndexCache holds both per folder in least-recently-used order.
 */
#include "store/descr_index.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quarrow {

namespace {

// Each refill reads at least this many bytes, or fewer near the end of the file, so most headers
// and names of a scan come from one buffer.
constexpr std::size_t kChunkSize = 64 * 1024;

// Serves byte ranges of a file through one reusable read buffer, so a scan
// costs one read per chunk rather than two per record.
class ChunkReader {
public:
    ChunkReader(int fd, uint64_t size) : m_fd(fd), m_size(size) {}

    // The len bytes at offset (offset + len <= size), or nullptr on a read error.
    const char* get(uint64_t offset, std::size_t len) {
        // The buffer is used only when the whole range lies inside the last chunk; otherwise a new
        // chunk is read starting at offset.
        if (offset >= m_start && offset + len <= m_start + m_buf.size())
            return m_buf.data() + (offset - m_start);
        // Example: size 100, offset 90, len 12 gives want 10, which is below len, so the call
        // returns nullptr without reading.
        const auto want = static_cast<std::size_t>(std::min<uint64_t>(std::max(len, kChunkSize), m_size - offset));
        if (want < len) return nullptr;
        m_buf.resize(want);
        if (!PreadAll(m_fd, m_buf.data(), want, offset)) {
            // Emptying the buffer stops a later call from being served from a partly filled chunk.
            m_buf.clear();
            return nullptr;
        }
        m_start = offset;
        return m_buf.data();
    }

private:
    int m_fd;
    uint64_t m_size;
    uint64_t m_start = 0;
    std::string m_buf;
};

}  // namespace

bool PreadAll(int fd, char* data, std::size_t size, uint64_t offset) {
    while (size > 0) {
        // Loops because pread may return fewer bytes than asked. EINTR is retried, and 0 (end of
        // file) fails, since exactly size bytes are required.
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool PwriteAll(int fd, const std::string& data, uint64_t offset) {
    const char* p = data.data();
    std::size_t size = data.size();
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool ReadDescrRecordAt(int fd, uint64_t offset, uint64_t fileSize, TDescr3Rec& entry, DescrHeader* header) {
    // At least the header and the fixed part must fit between offset and the end of the file.
    if (offset > fileSize || fileSize - offset < kDescrOverhead) return false;
    char head[kDescrHeaderSize];
    if (!PreadAll(fd, head, sizeof head, offset)) return false;
    DescrHeader h;
    if (DecodeDescrHeader(head, h) != DescrHeaderKind::Record) return false;
    // A record that reaches past the end of the file was cut short, so it is not usable.
    if (static_cast<uint64_t>(h.RecordSize) > fileSize - offset) return false;
    // Only the texts and the fixed part are read, never a long RecordSize's tail.
    const auto used = static_cast<std::size_t>(kDescrOverhead + h.NameLen + h.ExtraLen);
    std::string bytes(used, '\0');
    std::memcpy(bytes.data(), head, sizeof head);
    if (!PreadAll(fd, bytes.data() + kDescrHeaderSize, used - kDescrHeaderSize, offset + kDescrHeaderSize))
        return false;
    // Decode the used part alone: its size stands in for a longer RecordSize.
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((used >> (8 * i)) & 0xFF);
    if (DecodeDescrRecord(bytes, entry) == 0) return false;
    // The caller gets the header as decoded from disk, with its real or computed RecordSize, not
    // the patched size. WriteDescr uses NameLen and ExtraLen from it to find the fixed part.
    if (header) *header = h;
    return true;
}

// ---- DescrIndex --------------------------------------------------------------

void DescrIndex::Reset() {
    // m_rebuilds is kept. With m_valid false, the next Refresh starts from zero and counts as a
    // rebuild.
    m_valid = false;
    m_scanPos = 0;
    m_end = EndKind::FileEnd;
    m_hasLast = false;
    m_lastOffset = 0;
    m_lastName.clear();
    m_names.clear();
}

std::optional<uint64_t> DescrIndex::Find(const std::string& name) const {
    const auto it = m_names.find(name);
    if (it == m_names.end()) return std::nullopt;
    return it->second;
}

bool DescrIndex::lastRecordStillThere(int fd, uint64_t size) const {
    // With no record indexed, the index can be kept only if it has scanned nothing yet.
    if (!m_hasLast) return m_scanPos == 0;
    // Reads only the last record's header and name. The record is still there when it decodes as a
    // record with the same name, and its size still ends exactly where the scan stopped.
    const uint64_t need = kDescrHeaderSize + m_lastName.size();
    if (m_lastOffset > size || size - m_lastOffset < need) return false;
    std::string bytes(static_cast<std::size_t>(need), '\0');
    if (!PreadAll(fd, bytes.data(), bytes.size(), m_lastOffset)) return false;
    DescrHeader h;
    if (DecodeDescrHeader(bytes.data(), h) != DescrHeaderKind::Record) return false;
    return h.NameLen == static_cast<int64_t>(m_lastName.size()) &&
           m_lastOffset + static_cast<uint64_t>(h.RecordSize) == m_scanPos &&
           bytes.compare(kDescrHeaderSize, std::string::npos, m_lastName) == 0;
}

bool DescrIndex::Refresh(int fd, dev_t dev, ino_t ino, uint64_t size) {
    const bool keep =
        m_valid && dev == m_dev && ino == m_ino && size >= m_scanPos && lastRecordStillThere(fd, size);
    if (!keep) {
        Reset();
        m_valid = true;
        m_dev = dev;
        m_ino = ino;
        // Counts every scan from the start, the first build included.
        ++m_rebuilds;
    } else if (m_end == EndKind::FileEnd && size == m_scanPos) {
        return true;  // nothing was added since the last look
    }
    return scanFrom(fd, size);
}

bool DescrIndex::scanFrom(int fd, uint64_t size) {
    ChunkReader reader(fd, size);
    // Each step reads a header, checks it, takes the name and jumps by RecordSize.
    uint64_t pos = m_scanPos;
    bool ok = true;
    for (;;) {
        if (pos == size) {
            m_end = EndKind::FileEnd;
            break;
        }
        if (size - pos < kDescrHeaderSize) {
            // A cut header: zeros are an end marker cut short (readers stop at
            // it, so appending over it loses nothing); anything else is damage.
            const auto left = static_cast<std::size_t>(size - pos);
            const char* p = reader.get(pos, left);
            // Only read errors make the result false. Damage found in the bytes is reported
            // through End(), and the scan still succeeds.
            if (!p) {
                ok = false;
                m_end = EndKind::Damaged;
                break;
            }
            m_end = std::all_of(p, p + left, [](char c) { return c == 0; }) ? EndKind::EndMarker : EndKind::Damaged;
            break;
        }
        const char* p = reader.get(pos, kDescrHeaderSize);
        if (!p) {
            ok = false;
            m_end = EndKind::Damaged;
            break;
        }
        DescrHeader h;
        const DescrHeaderKind kind = DecodeDescrHeader(p, h);
        if (kind == DescrHeaderKind::EndMarker) {
            m_end = EndKind::EndMarker;
            break;
        }
        if (kind == DescrHeaderKind::Damaged || static_cast<uint64_t>(h.RecordSize) > size - pos) {
            m_end = EndKind::Damaged;  // damaged, or cut short by the end of the file
            break;
        }
        const auto nameLen = static_cast<std::size_t>(h.NameLen);
        const char* name = reader.get(pos + kDescrHeaderSize, nameLen);
        if (!name) {
            ok = false;
            m_end = EndKind::Damaged;
            break;
        }
        // try_emplace keeps the first offset of a repeated name, as a reader scanning from the
        // start would. The last-record fields still move on, because they mark where the scan
        // stopped.
        m_names.try_emplace(std::string(name, nameLen), pos);
        m_hasLast = true;
        m_lastOffset = pos;
        m_lastName.assign(name, nameLen);
        pos += static_cast<uint64_t>(h.RecordSize);  // at least 88: the loop always advances
    }
    // WriteDescr appends at this position, over an end marker if there is one.
    m_scanPos = pos;
    return ok;
}

void DescrIndex::NoteAppended(const std::string& name, uint64_t offset, uint64_t recordSize, bool markerAfter) {
    m_names.try_emplace(name, offset);
    m_hasLast = true;
    m_lastOffset = offset;
    m_lastName = name;
    // Example: a 120-byte record appended at 500 sets the scan position to 620. The next Refresh
    // checks the record at 500 and then scans from 620.
    m_scanPos = offset + recordSize;
    m_end = markerAfter ? EndKind::EndMarker : EndKind::FileEnd;
}

// ---- OldDescrIndex -----------------------------------------------------------

bool OldDescrIndex::Refresh(int fd, dev_t dev, ino_t ino, uint64_t size, int64_t mtimeNs) {
    // Same file, size and modification time: the existing map stands.
    if (m_valid && dev == m_dev && ino == m_ino && size == m_size && mtimeNs == m_mtimeNs) return true;
    // Marked invalid first, so a read failure part-way leaves an index that the next call
    // rebuilds.
    m_valid = false;
    m_names.clear();
    ChunkReader reader(fd, size);
    // Only whole records are indexed. With room for two and a half records, two are indexed and
    // the partial tail is ignored.
    for (uint64_t pos = 0; size - pos >= kOldDescrRecordSize; pos += kOldDescrRecordSize) {
        const char* p = reader.get(pos, kOldDescrRecordSize);
        if (!p) return false;
        m_names.try_emplace(std::string(OldDescrRecordName(p)), pos);
    }
    m_valid = true;
    m_dev = dev;
    m_ino = ino;
    m_size = size;
    m_mtimeNs = mtimeNs;
    return true;
}

std::optional<uint64_t> OldDescrIndex::Find(const std::string& name) const {
    const auto it = m_names.find(name);
    if (it == m_names.end()) return std::nullopt;
    return it->second;
}

// ---- DescrIndexCache ---------------------------------------------------------

FolderDescrIndex& DescrIndexCache::For(const std::string& folder) {
    const auto it = m_map.find(folder);
    if (it != m_map.end()) {
        // splice moves the node to the front without invalidating the iterator that m_map holds.
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        return it->second->second;
    }
    m_lru.emplace_front(folder, FolderDescrIndex{});
    m_map.emplace(folder, m_lru.begin());
    // The new entry sits at the front and capacity is at least 1, so eviction never removes it.
    while (m_map.size() > m_capacity) {
        m_map.erase(m_lru.back().first);
        m_lru.pop_back();
    }
    return m_lru.front().second;
}

void DescrIndexCache::Clear() {
    m_map.clear();
    m_lru.clear();
}

}  // namespace quarrow
