#include "net/http_body.h"

#include "platform/ascii_case.h"

#include <zlib.h>

#include <algorithm>

namespace quarrow {

namespace {
// A chunk-size or trailer line longer than this is no line of a real server.
constexpr size_t kMaxChunkLine = 4096;
}  // namespace

struct THttpBody::TInflater {
    z_stream Stream{};
    bool Ended = false;  // the compressed stream has ended
    TInflater() { inflateInit2(&Stream, 15 + 32); }  // gzip or zlib, told by the first bytes
    ~TInflater() { inflateEnd(&Stream); }
};

THttpBody::THttpBody() = default;
THttpBody::~THttpBody() = default;

void THttpBody::Begin(TFraming framing, int64_t length, bool decode) {
    m_framing = framing;
    m_decode = decode;
    m_left = framing == bfLength ? std::max<int64_t>(length, 0) : 0;
    m_ended = false;
    m_damaged = false;
    m_chunkState = csSize;
    m_line.clear();
    m_error.clear();
    m_inflater = decode ? std::make_unique<TInflater>() : nullptr;
    if (framing == bfLength && m_left == 0) m_ended = true;
}

bool THttpBody::StreamEnded() const {
    if (m_ended) return true;
    return m_framing == bfUntilClose && m_inflater && m_inflater->Ended;
}

void THttpBody::Fail(const std::string& text) {
    m_damaged = true;
    if (m_error.empty()) m_error = text;
}

// Passes bytes of the body's content on, inflating them when it is coded.
bool THttpBody::Deliver(const char* data, size_t count, std::string& out) {
    if (!m_decode) {
        out.append(data, count);
        return true;
    }
    z_stream& z = m_inflater->Stream;
    // Bytes after the stream's end belong to nothing (a server's padding).
    if (m_inflater->Ended || count == 0) return true;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(count);
    char piece[32768];
    while (z.avail_in > 0 && !m_inflater->Ended) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.append(piece, sizeof piece - z.avail_out);
        if (rc == Z_STREAM_END) m_inflater->Ended = true;
        else if (rc == Z_BUF_ERROR && z.avail_out != 0) break;  // wants more input
        else if (rc != Z_OK) {
            Fail(std::string("compressed body unreadable: ") + (z.msg ? z.msg : "zlib error"));
            return false;
        }
    }
    return true;
}

// The size line of a chunk: hexadecimal digits, then perhaps extensions.
bool THttpBody::ChunkLine(const std::string& line) {
    int64_t size = 0;
    size_t digits = 0;
    for (char c : line) {
        const int v = HexDigitValue(c);
        if (v < 0) break;
        if (++digits > 15) return false;
        size = size * 16 + v;
    }
    if (digits == 0) return false;
    m_left = size;
    m_chunkState = size == 0 ? csTrailer : csData;
    return true;
}

bool THttpBody::Take(const char* data, size_t count, std::string& out, size_t& used) {
    used = 0;
    if (m_damaged) return false;
    if (m_ended) return true;
    if (m_framing == bfUntilClose) {
        used = count;
        return Deliver(data, count, out);
    }
    if (m_framing == bfLength) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(m_left, static_cast<int64_t>(count)));
        used = n;
        m_left -= static_cast<int64_t>(n);
        if (!Deliver(data, n, out)) return false;
    } else {
        while (used < count && !m_ended) {
            if (m_chunkState == csData) {
                const size_t n = static_cast<size_t>(std::min<int64_t>(m_left, static_cast<int64_t>(count - used)));
                if (!Deliver(data + used, n, out)) return false;
                used += n;
                m_left -= static_cast<int64_t>(n);
                if (m_left == 0) m_chunkState = csDataEnd;
                continue;
            }
            const char c = data[used++];
            if (m_chunkState == csDataEnd) {
                // The line break that closes a chunk's data.
                if (c == '\r') continue;
                if (c != '\n') {
                    Fail("chunk not followed by a line break");
                    return false;
                }
                m_chunkState = csSize;
                continue;
            }
            if (c != '\n') {
                if (c != '\r') m_line += c;
                if (m_line.size() > kMaxChunkLine) {
                    Fail("chunk line too long");
                    return false;
                }
                continue;
            }
            if (m_chunkState == csTrailer) {
                // Trailer lines end with an empty one, and so does the body.
                if (m_line.empty()) m_ended = true;
                m_line.clear();
                continue;
            }
            const bool ok = ChunkLine(m_line);
            m_line.clear();
            if (!ok) {
                Fail("chunk size unreadable");
                return false;
            }
        }
        if (!m_ended) return true;
    }
    if (m_framing == bfLength && m_left > 0) return true;
    m_ended = true;
    if (m_decode && !m_inflater->Ended) {
        m_ended = false;
        Fail("compressed body cut short");
        return false;
    }
    return true;
}

}  // namespace quarrow
