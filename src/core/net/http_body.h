#pragma once
// The body of an HTTP reply, from the bytes that travel to the bytes that
// are kept: its framing (a length, chunks, or the end of the connection)
// and its content coding (gzip or deflate, decoded with zlib).
//
// Decoding is done a piece at a time: one call gives at most kMaxPiece
// bytes, however far the coded bytes would inflate, and keeps the coded
// bytes it has not inflated yet (at most what it was given). The owner
// takes the pieces one by one (Take with no new bytes while HasPending())
// and judges its limits on each, so a run of zeros that inflates a
// thousandfold never sits in memory whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quarrow {

class THttpBody {
public:
    enum TFraming {
        bfLength,      // Content-Length bytes
        bfChunked,     // chunks, the last one of size 0, then a trailer
        bfUntilClose,  // everything until the server closes
    };

    // The most decoded bytes one call of Take appends to out.
    static constexpr size_t kMaxPiece = 65536;

    THttpBody();
    ~THttpBody();
    THttpBody(const THttpBody&) = delete;
    THttpBody& operator=(const THttpBody&) = delete;

    // A new body: length counts for bfLength only; decode inflates what the
    // framing carries.
    void Begin(TFraming framing, int64_t length, bool decode);

    // Takes count bytes as they arrived and appends what they carry to out
    // (of decoded content at most kMaxPiece bytes: first what earlier bytes
    // still hold, then the new ones). used is the number of bytes that
    // belonged to the body: fewer than count once its end has come. False
    // when the body is damaged (a chunk line or a compressed stream that
    // cannot be read).
    bool Take(const char* data, size_t count, std::string& out, size_t& used);
    // Bytes taken so far hold more than the last call gave: call Take again
    // (with no new bytes) before any more arrive.
    bool HasPending() const;

    // The framing has ended (and a compressed stream with it), and every
    // piece has been given: the reply is whole.
    bool Ended() const { return m_ended; }
    // The body's own end has been seen: the length or the last chunk, or
    // for a compressed body carried until the close, its stream's end.
    bool StreamEnded() const;
    bool Damaged() const { return m_damaged; }
    TFraming Framing() const { return m_framing; }
    bool Decoding() const { return m_decode; }
    // bfLength: the bytes still to come.
    int64_t LengthLeft() const { return m_left; }
    std::string Error() const { return m_error; }

private:
    enum TChunkState { csSize, csData, csDataEnd, csTrailer };

    bool Deliver(const char* data, size_t count, std::string& out);
    bool Inflate(const char* data, size_t count, std::string& out, size_t& consumed);
    bool DrainPending(std::string& out);
    bool Settle();
    bool ChunkLine(const std::string& line);
    void Fail(const std::string& text);

    TFraming m_framing = bfUntilClose;
    bool m_decode = false;
    bool m_ended = false;
    bool m_framingEnded = false;  // the length or the last chunk has come; pieces may still wait
    bool m_damaged = false;
    size_t m_room = 0;            // what the current call of Take may still append
    int64_t m_left = 0;
    TChunkState m_chunkState = csSize;
    std::string m_line;
    std::string m_error;
    struct TInflater;
    std::unique_ptr<TInflater> m_inflater;
};

}  // namespace quarrow
