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
    bool Ended = false;    // the compressed stream has ended
    std::string Waiting;   // coded bytes taken but not inflated yet (at most one call's worth)
    bool OutputFull = false;  // the last inflate filled its room: zlib may hold more output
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
    m_framingEnded = false;
    m_damaged = false;
    m_chunkState = csSize;
    m_line.clear();
    m_error.clear();
    m_inflater = decode ? std::make_unique<TInflater>() : nullptr;
    if (framing == bfLength && m_left == 0) m_ended = true;
}

bool THttpBody::HasPending() const {
    return m_inflater && !m_inflater->Ended && !m_damaged &&
           (!m_inflater->Waiting.empty() || m_inflater->OutputFull);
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
        out.append(data, count);  // never more than came
        return true;
    }
    TInflater& inflater = *m_inflater;
    // Bytes after the stream's end belong to nothing (a server's padding).
    if (inflater.Ended || count == 0) return true;
    // Bytes wait behind those that already wait, and while no room is left.
    if (!inflater.Waiting.empty() || m_room == 0 || inflater.OutputFull) {
        inflater.Waiting.append(data, count);
        return true;
    }
    size_t consumed = 0;
    if (!Inflate(data, count, out, consumed)) return false;
    if (!inflater.Ended) inflater.Waiting.append(data + consumed, count - consumed);
    return true;
}

// Inflates into out until the room of this call is used up, the input is
// used up, or the stream ends. consumed: the input bytes zlib took.
bool THttpBody::Inflate(const char* data, size_t count, std::string& out, size_t& consumed) {
    z_stream& z = m_inflater->Stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(count);
    char piece[32768];
    m_inflater->OutputFull = false;
    while (m_room > 0 && !m_inflater->Ended) {
        const size_t room = std::min(m_room, sizeof piece);
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t made = room - z.avail_out;
        out.append(piece, made);
        m_room -= made;
        m_inflater->OutputFull = z.avail_out == 0;
        if (rc == Z_STREAM_END) {
            m_inflater->Ended = true;
            m_inflater->OutputFull = false;
        } else if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)) {
            break;  // wants more input
        } else if (rc != Z_OK) {
            Fail(std::string("compressed body unreadable: ") + (z.msg ? z.msg : "zlib error"));
            return false;
        }
    }
    consumed = count - z.avail_in;
    return true;
}

// Inflates what earlier calls left waiting, as far as this call's room goes.
bool THttpBody::DrainPending(std::string& out) {
    TInflater& inflater = *m_inflater;
    size_t consumed = 0;
    if (!Inflate(inflater.Waiting.data(), inflater.Waiting.size(), out, consumed)) return false;
    if (inflater.Ended) inflater.Waiting.clear();
    else inflater.Waiting.erase(0, consumed);
    return true;
}

// Once the framing has ended and every piece has been given, the body is
// whole, or its compressed stream was cut short.
bool THttpBody::Settle() {
    if (!m_framingEnded || HasPending()) return true;
    if (m_decode && !m_inflater->Ended) {
        Fail("compressed body cut short");
        return false;
    }
    m_ended = true;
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
    m_room = kMaxPiece;
    if (HasPending() && !DrainPending(out)) return false;
    if (m_framingEnded) return Settle();
    if (m_framing == bfUntilClose) {
        used = count;
        return Deliver(data, count, out);
    }
    if (m_framing == bfLength) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(m_left, static_cast<int64_t>(count)));
        used = n;
        m_left -= static_cast<int64_t>(n);
        if (!Deliver(data, n, out)) return false;
        if (m_left == 0) m_framingEnded = true;
    } else {
        while (used < count && !m_framingEnded) {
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
                if (m_line.empty()) m_framingEnded = true;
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
    }
    return Settle();
}

}  // namespace quarrow
