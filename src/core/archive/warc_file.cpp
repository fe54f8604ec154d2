#include "archive/warc_file.h"

#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace quarrow {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffix = ".warc.gz";

std::string systemError() { return std::strerror(errno); }

// Reads the gzip members of a file from its start; returns the end of the
// last member that holds a whole WARC record.
int64_t EndOfWholeRecords(int fd, std::string& error) {
    z_stream z{};
    if (inflateInit2(&z, 16 + 15) != Z_OK) {
        error = "zlib could not start";
        return -1;
    }
    std::vector<unsigned char> in(256 * 1024), out(256 * 1024);
    int64_t read = 0;            // input bytes read from the file
    std::string head;            // the start of the member's record, to check it
    uint64_t produced = 0;
    int64_t kept = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::pread(fd, in.data(), in.size(), read);
        if (n < 0) {
            error = systemError();
            ok = false;
            break;
        }
        if (n == 0) break;
        read += n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_in > 0) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            const size_t made = out.size() - z.avail_out;
            if (head.size() < 4096) head.append(reinterpret_cast<char*>(out.data()), std::min<size_t>(made, 4096));
            produced += made;
            if (rc == Z_STREAM_END) {
                const int64_t memberEnd = read - static_cast<int64_t>(z.avail_in);
                // A whole member holds a whole record when its length says so.
                const size_t headEnd = head.find("\r\n\r\n");
                const char* lengthField = head.size() > 5 ? strcasestr(head.c_str(), "\r\nContent-Length:") : nullptr;
                const bool whole = head.starts_with("WARC/") && headEnd != std::string::npos && lengthField &&
                                   lengthField < head.c_str() + headEnd &&
                                   produced == headEnd + 4 + std::strtoull(lengthField + 17, nullptr, 10) + 4;
                if (!whole) {
                    inflateEnd(&z);
                    return kept;
                }
                kept = memberEnd;
                head.clear();
                produced = 0;
                inflateReset(&z);
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                inflateEnd(&z);
                return kept;
            }
        }
    }
    inflateEnd(&z);
    return ok ? kept : -1;
}

}  // namespace

std::string WarcFileName(const std::string& stem, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "-%05d", number);
    return stem + digits + kSuffix;
}

std::vector<int> WarcFileNumbers(const std::string& stem) {
    const fs::path path(stem);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string prefix = path.filename().string() + "-";
    std::vector<int> numbers;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - std::strlen(kSuffix));
        if (digits.size() < 5 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        numbers.push_back(std::atoi(digits.c_str()));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::vector<TTailRepair> RepairTornTails(const std::string& stem) {
    std::vector<TTailRepair> repairs;
    const std::vector<int> numbers = WarcFileNumbers(stem);
    if (numbers.empty()) return repairs;
    const std::string name = WarcFileName(stem, numbers.back());
    const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return repairs;
    // A file another run is writing is whole up to where that run is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return repairs;
    }
    TTailRepair repair;
    repair.File = name;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const int64_t kept = EndOfWholeRecords(fd, repair.Error);
    if (kept >= 0 && kept < size) {
        repair.Kept = kept;
        repair.CutOff = size - kept;
        if (::ftruncate(fd, kept) != 0 || ::fsync(fd) != 0) repair.Error = systemError();
        repairs.push_back(repair);
    } else if (kept < 0) {
        repairs.push_back(repair);
    }
    ::close(fd);
    return repairs;
}

struct TWarcFile::TDeflater {
    explicit TDeflater(int level) : Level(level) {}
    ~TDeflater() {
        if (Ready) deflateEnd(&Stream);
    }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    // A new member: the stream made once, then reset. A gzip header (16 + 15).
    bool Begin() {
        if (Ready) return deflateReset(&Stream) == Z_OK;
        // Each reset clears the hash: storing looks nothing up and takes the
        // smallest, compressing a middle one (4 times quicker to clear than
        // the default, for a few bytes more on a large page).
        Ready = deflateInit2(&Stream, Level, Z_DEFLATED, 16 + 15, Level == Z_NO_COMPRESSION ? 1 : 6,
                             Z_DEFAULT_STRATEGY) == Z_OK;
        return Ready;
    }
    const int Level;
    z_stream Stream{};
    bool Ready = false;
};

struct TWarcFile::TWholeCompressor {
    // libdeflate's level 1 compresses pages smaller than zlib's level 3, at
    // twice its speed: higher levels gain a few per cent for most of the
    // archive's cost.
    libdeflate_compressor* Compressor = libdeflate_alloc_compressor(1);
    ~TWholeCompressor() { libdeflate_free_compressor(Compressor); }
    TWholeCompressor() = default;
    TWholeCompressor(const TWholeCompressor&) = delete;
    TWholeCompressor& operator=(const TWholeCompressor&) = delete;
};

// Streamed: level 3, the best of zlib's fast method. Bytes compressed
// already are stored.
TWarcFile::TWarcFile()
    : m_compressing(std::make_unique<TDeflater>(3)), m_storing(std::make_unique<TDeflater>(Z_NO_COMPRESSION)),
      m_out(128 * 1024), m_wholeCompressor(std::make_unique<TWholeCompressor>()) {}

// The record put together in memory and compressed into one gzip member.
bool TWarcFile::WriteWhole(const TWarcRecord& record, std::string& error) {
    m_whole = record.Head();
    size_t given = 0;
    const bool read = !record.Block || record.Block([&](std::string_view piece) {
        given += piece.size();
        m_whole.append(piece);
    });
    m_whole += "\r\n\r\n";
    if (!read || given != record.BlockLength) {
        error = "the record's bytes could not be read back";
        return false;
    }
    libdeflate_compressor* compressor = m_wholeCompressor->Compressor;
    m_wholeOut.resize(libdeflate_gzip_compress_bound(compressor, m_whole.size()));
    const size_t made =
        libdeflate_gzip_compress(compressor, m_whole.data(), m_whole.size(), m_wholeOut.data(), m_wholeOut.size());
    if (made == 0) {
        error = "the record could not be compressed";
        return false;
    }
    if (!WriteOut(m_wholeOut.data(), made)) {
        error = m_name + ": " + systemError();
        return false;
    }
    // A large page's buffers are not kept for the small records that follow.
    if (m_whole.capacity() > kPendingLimit) std::string().swap(m_whole);
    if (m_wholeOut.capacity() > kPendingLimit) std::vector<char>().swap(m_wholeOut);
    return true;
}

TWarcFile::~TWarcFile() { Close(); }

bool TWarcFile::Create(const std::string& stem, std::string& error) {
    Close();
    const std::vector<int> numbers = WarcFileNumbers(stem);
    int number = numbers.empty() ? 0 : numbers.back() + 1;
    // Another run may take a number at the same moment: the next one is tried.
    for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
        const std::string name = WarcFileName(stem, number);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = name + ": " + systemError();
            return false;
        }
        ::flock(fd, LOCK_EX);
        m_fd = fd;
        m_name = name;
        m_size = m_written = 0;
        m_pending.clear();
        return true;
    }
    error = stem + ": no free file number";
    return false;
}

void TWarcFile::Close() {
    if (m_fd < 0) return;
    std::string ignored;
    Flush(ignored);
    ::fsync(m_fd);
    ::close(m_fd);
    m_fd = -1;
}

bool TWarcFile::WriteOut(const char* data, size_t count) {
    m_pending.append(data, count);
    m_size += static_cast<int64_t>(count);
    // A large record goes out in pieces as it is made.
    return m_pending.size() < kPendingLimit || WritePending();
}

bool TWarcFile::WritePending() {
    const char* data = m_pending.data();
    size_t count = m_pending.size();
    while (count > 0) {
        const ssize_t n = ::write(m_fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_pending.erase(0, static_cast<size_t>(data - m_pending.data()));
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
        m_written += n;
    }
    m_pending.clear();
    return true;
}

bool TWarcFile::Flush(std::string& error) {
    if (m_fd < 0 || m_pending.empty()) return true;
    if (WritePending()) return true;
    error = m_name + ": " + systemError();
    // What waited is lost: the file ends after the last whole record written.
    TakeBack(m_written);
    return false;
}

// Takes the file back to offset, the end of a whole record.
void TWarcFile::TakeBack(int64_t offset) {
    if (offset >= m_written) {
        m_pending.resize(static_cast<size_t>(offset - m_written));
    } else {
        m_pending.clear();
        if (::ftruncate(m_fd, offset) == 0) ::lseek(m_fd, offset, SEEK_SET);
        m_written = offset;
    }
    m_size = offset;
}

bool TWarcFile::Write(const TWarcRecord& record, int64_t& offset, int64_t& length, std::string& error) {
    offset = m_size;
    if (record.Compressible && m_wholeCompressor->Compressor && record.BlockLength <= kWholeLimit) {
        const bool ok = WriteWhole(record, error);
        length = m_size - offset;
        if (!ok) TakeBack(offset);
        else if (m_pending.size() >= kPendingLimit / 4 && !WritePending()) {
            error = m_name + ": " + systemError();
            TakeBack(m_written);
            return false;
        }
        return ok;
    }
    TDeflater& deflater = record.Compressible ? *m_compressing : *m_storing;
    if (!deflater.Begin()) {
        error = "zlib could not start";
        return false;
    }
    z_stream& z = deflater.Stream;
    std::vector<unsigned char>& out = m_out;
    bool ok = true;
    auto feed = [&](std::string_view bytes, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            const size_t made = out.size() - z.avail_out;
            if (ok && made > 0 && !WriteOut(reinterpret_cast<char*>(out.data()), made)) ok = false;
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    feed(record.Head(), Z_NO_FLUSH);
    size_t given = 0;
    const bool read = !record.Block || record.Block([&](std::string_view piece) {
        given += piece.size();
        feed(piece, Z_NO_FLUSH);
    });
    feed("\r\n\r\n", Z_FINISH);
    length = m_size - offset;
    if (!read || given != record.BlockLength) {
        error = "the record's bytes could not be read back";
        ok = false;
    } else if (!ok) {
        error = m_name + ": " + systemError();
    }
    // A record that did not go out whole is taken back, so the file ends
    // with a whole one.
    if (!ok) TakeBack(offset);
    else if (m_pending.size() >= kPendingLimit / 4 && !WritePending()) {
        error = m_name + ": " + systemError();
        TakeBack(m_written);
        return false;
    }
    return ok;
}

}  // namespace quarrow
