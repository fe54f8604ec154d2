/*
 * Splits an http reply, fed in pieces of any size, into header and body while digesting both.
 * Every byte goes to the block digest, the header is gathered until its blank line, and the rest
 * is payload, decoded from chunks first when Transfer-Encoding names chunked. The header end, a
 * chunk size line and chunk data may each straddle two Add calls, so the parse state lives in
 * members between calls; Finish takes both digests after the last Add.
 */
#include "archive/http_payload.h"

#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quarrow {

namespace {

// Drops leading spaces and tabs and trailing spaces, tabs and carriage returns, so a CRLF line's
// value comes out bare; all-blank text gives empty.
std::string trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The most header a reply may have before it is taken for no reply at all.
constexpr size_t kMaxHeader = 128 * 1024;

}  // namespace

// Starts at the first line break, skipping the status line, and returns the trimmed value of the
// first line that begins with the name and a colon in any case; "content-type: text/html\r" gives
// "text/html" for "Content-Type".
std::string HttpHeaderField(const std::string& header, std::string_view name) {
    const std::string wanted = ToLowerAscii(std::string(name)) + ":";
    size_t start = header.find('\n');
    while (start != std::string::npos && start + 1 < header.size()) {
        const size_t end = header.find('\n', start + 1);
        const std::string_view line(header.data() + start + 1,
                                    (end == std::string::npos ? header.size() : end) - start - 1);
        if (line.size() >= wanted.size() && ToLowerAscii(std::string(line.substr(0, wanted.size()))) == wanted)
            return trim(line.substr(wanted.size()));
        start = end;
    }
    return {};
}

bool CompressedAlready(const std::string& mediaType, const std::string& contentCoding) {
    const std::string coding = ToLowerAscii(trim(contentCoding));
    // Any content coding but identity, gzip for one, counts as compressed whatever the media type.
    if (!coding.empty() && coding != "identity") return true;
    const std::string type = ToLowerAscii(mediaType.substr(0, mediaType.find(';')));
    if (type.starts_with("image/")) return type != "image/svg+xml" && type != "image/bmp" && type != "image/x-ms-bmp";
    if (type.starts_with("audio/") || type.starts_with("video/") || type == "font/woff" || type == "font/woff2")
        return true;
    for (const char* archive : {"application/zip", "application/gzip", "application/x-gzip", "application/x-bzip2",
                                "application/x-xz", "application/zstd", "application/x-7z-compressed",
                                "application/vnd.rar", "application/x-rar-compressed"})
        if (type == archive) return true;
    return false;
}

THttpPayloadScan::THttpPayloadScan() = default;
THttpPayloadScan::~THttpPayloadScan() = default;

void THttpPayloadScan::Add(std::string_view bytes) {
    m_block.Add(bytes);
    if (HeaderComplete()) {
        Body(bytes);
        return;
    }
    const size_t before = m_header.size();
    // Keeps at most kMaxHeader + 4 bytes of header; the inner min keeps the subtraction from going
    // below zero once that is reached, after which no end is found and no byte reaches the body.
    m_header.append(bytes.substr(0, std::min(bytes.size(), kMaxHeader + 4 - std::min(before, kMaxHeader + 4))));
    // Starts 3 bytes back (1 for the bare-LF form) so a blank line split across pieces is still
    // found, such as a piece ending "\r\n\r" and the next starting "\n".
    size_t end = m_header.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
    size_t endLength = 4;
    if (end == std::string::npos) {
        end = m_header.find("\n\n", before >= 1 ? before - 1 : 0);
        endLength = 2;
    }
    if (end == std::string::npos) return;
    m_headerEnd = end + endLength;
    // The terminator ends past the old header length, so the body starts at least 1 byte into this
    // piece.
    const size_t bodyStart = m_headerEnd - before;
    m_header.resize(m_headerEnd);
    // "HTTP/1.1 200 OK"
    const size_t space = m_header.find(' ');
    if (space != std::string::npos) m_status = std::atoi(m_header.c_str() + space + 1);
    m_chunked = ToLowerAscii(HttpHeaderField(m_header, "Transfer-Encoding")).find("chunked") != std::string::npos;
    if (bodyStart < bytes.size()) Body(bytes.substr(bodyStart));
}

void THttpPayloadScan::Body(std::string_view bytes) {
    if (m_chunked) {
        ChunkedBody(bytes);
        return;
    }
    m_payload.Add(bytes);
    m_payloadLength += bytes.size();
}

// Given "5\r\nhello\r\n0\r\n\r\n", the size line gives 5, "hello" is added, the CRLF after it is
// skipped, and 0 marks the last chunk, so the payload length is 5.
void THttpPayloadScan::ChunkedBody(std::string_view bytes) {
    while (!bytes.empty() && !m_lastChunk) {
        if (m_chunkLeft > 0) {
            const size_t n = std::min(m_chunkLeft, bytes.size());
            m_payload.Add(bytes.substr(0, n));
            m_payloadLength += n;
            m_chunkLeft -= n;
            bytes.remove_prefix(n);
            if (m_chunkLeft == 0) m_afterChunk = true;
            continue;
        }
        const size_t newline = bytes.find('\n');
        // A size line may arrive over several pieces, so it is gathered in m_line until its line
        // break.
        m_line.append(bytes.substr(0, newline == std::string_view::npos ? bytes.size() : newline));
        if (newline == std::string_view::npos) return;
        bytes.remove_prefix(newline + 1);
        const std::string line = trim(m_line);
        m_line.clear();
        // The line break after a chunk's data, then the next size line.
        if (m_afterChunk && line.empty()) {
            m_afterChunk = false;
            continue;
        }
        m_afterChunk = false;
        // Hex digits are read up to the first other character, so "1a;x=y" gives 26. A size of 0,
        // or a line with no hex digits, ends the payload, and later bytes count only toward the
        // block digest.
        m_chunkLeft = std::strtoull(line.c_str(), nullptr, 16);
        if (m_chunkLeft == 0) m_lastChunk = true;
    }
}

void THttpPayloadScan::Finish() {
    m_blockDigest = m_block.Finish();
    m_payloadDigest = m_payload.Finish();
}

std::string THttpPayloadScan::ContentType() const {
    std::string type = HttpHeaderField(m_header, "Content-Type");
    type = type.substr(0, type.find(';'));
    return ToLowerAscii(trim(type));
}

}  // namespace quarrow
