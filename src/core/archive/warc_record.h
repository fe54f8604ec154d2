#pragma once
// One WARC/1.1 record: its named fields, a block that may be large (read in
// pieces), and its form in the file, a gzip member of its own.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <openssl/evp.h>

namespace quarrow {

// "<urn:uuid:...>", random (version 4).
std::string NewWarcRecordId();
// "2026-12-14T04:21:05.123456Z": the WARC-Date form, to the microsecond.
std::string WarcDate(const std::timespec& when);
// "20261214042105": the timestamp of an index line.
std::string WarcTimestamp14(const std::timespec& when);

// A running SHA-1 whose result is written as the digests of a WARC record
// are: "sha1:" and the 32 letters of its base32 form.
class TWarcDigest {
public:
    TWarcDigest();
    ~TWarcDigest();
    TWarcDigest(const TWarcDigest&) = delete;
    TWarcDigest& operator=(const TWarcDigest&) = delete;
    void Add(std::string_view bytes);
    std::string Finish();

private:
    EVP_MD_CTX* m_context;
};

// "sha1:..." of bytes in one piece.
std::string WarcDigestOf(std::string_view bytes);

// Feeds a block to its reader a piece at a time (once per call; it may be
// called twice: once for the digests, once for the file).
using TBlockSource = std::function<bool(const std::function<void(std::string_view)>& piece)>;

struct TWarcRecord {
    std::vector<std::pair<std::string, std::string>> Fields;  // in order, "WARC-Type" first
    size_t BlockLength = 0;
    TBlockSource Block;  // BlockLength bytes
    // False for a block whose bytes are compressed already (a picture, a
    // gzip body): its member stores them as they are, which costs a copy
    // where compressing again would cost far more and gain nothing.
    bool Compressible = true;

    void Add(std::string name, std::string value) { Fields.emplace_back(std::move(name), std::move(value)); }
    // The record's head: the version line, the fields, Content-Length and the blank line.
    std::string Head() const;
};

// A block held in memory as one string.
TBlockSource BlockOf(std::string bytes);

}  // namespace quarrow
