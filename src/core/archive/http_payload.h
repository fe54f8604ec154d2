#pragma once
// Reads an http reply as it travelled, a piece at a time: its header, and
// the digests a WARC response record carries, of the whole block and of the
// payload (the body with its chunks joined, its content coding kept).
#include "archive/warc_record.h"

#include <memory>
#include <string>
#include <string_view>

namespace quarrow {

class THttpPayloadScan {
public:
    THttpPayloadScan();
    ~THttpPayloadScan();
    void Add(std::string_view bytes);
    void Finish();

    bool HeaderComplete() const { return m_headerEnd != std::string::npos; }
    // The header through its blank line.
    const std::string& Header() const { return m_header; }
    int Status() const { return m_status; }
    std::string ContentType() const;  // the media type without parameters, lower case
    std::string BlockDigest() const { return m_blockDigest; }
    std::string PayloadDigest() const { return m_payloadDigest; }
    size_t PayloadLength() const { return m_payloadLength; }

private:
    void Body(std::string_view bytes);
    void ChunkedBody(std::string_view bytes);

    TWarcDigest m_block;
    TWarcDigest m_payload;
    std::string m_header;
    size_t m_headerEnd = std::string::npos;
    int m_status = 0;
    bool m_chunked = false;
    // Chunks: the size line being read, the bytes left of the current chunk,
    // and whether the last chunk has come (the trailer is no payload).
    std::string m_line;
    size_t m_chunkLeft = 0;
    bool m_afterChunk = false;
    bool m_lastChunk = false;
    size_t m_payloadLength = 0;
    std::string m_blockDigest;
    std::string m_payloadDigest;
};

// Whether a body of this media type and content coding is compressed
// already (pictures but SVG and BMP, audio, video, archives, a gzip body).
bool CompressedAlready(const std::string& mediaType, const std::string& contentCoding);

// The value of a header field (case-insensitive name without the colon), or empty.
std::string HttpHeaderField(const std::string& header, std::string_view name);

}  // namespace quarrow
