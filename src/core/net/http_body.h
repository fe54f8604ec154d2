#pragma once
// The body of an HTTP reply, from the bytes that travel to the bytes that
// are kept: its framing (a length, chunks, or the end of the connection)
// and its content coding (gzip or deflate, decoded with zlib).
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

    THttpBody();
    ~THttpBody();
    THttpBody(const THttpBody&) = delete;
    THttpBody& operator=(const THttpBody&) = delete;

    // A new body: length counts for bfLength only; decode inflates what the
    // framing carries.
    void Begin(TFraming framing, int64_t length, bool decode);

    // Takes count bytes as they arrived and appends what they carry to out.
    // Returns the number of bytes that belonged to the body: fewer than
    // count once its end has come. False when the body is damaged (a chunk
    // line or a compressed stream that cannot be read).
    bool Take(const char* data, size_t count, std::string& out, size_t& used);

    // The framing has ended (and a compressed stream with it): the reply is whole.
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
    bool ChunkLine(const std::string& line);
    void Fail(const std::string& text);

    TFraming m_framing = bfUntilClose;
    bool m_decode = false;
    bool m_ended = false;
    bool m_damaged = false;
    int64_t m_left = 0;
    TChunkState m_chunkState = csSize;
    std::string m_line;
    std::string m_error;
    struct TInflater;
    std::unique_ptr<TInflater> m_inflater;
};

}  // namespace quarrow
