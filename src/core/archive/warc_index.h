#pragma once
// The CDXJ index beside an archive's files ("STEM.cdxj"): one line per
// response, revisit and resource record, "<SURT key> <14-digit time> {json}",
// with the address, type, status, payload digest, and where the record lies
// (file, offset, length of its gzip member). Lines are appended in batches,
// each after the records it names are written, so an index survives a
// crash; the file is sorted again when a run closes its archive, so readers
// can search it. Several runs may write
// one index: each change happens under a lock on the index's folder.
#include <cstdint>
#include <map>
#include <string>

namespace quarrow {

struct TIndexEntry {
    std::string Url;
    std::string Timestamp;  // 14 digits
    std::string Mime;
    int Status = 0;
    std::string Digest;     // "sha1:..." of the payload
    int64_t Offset = 0;
    int64_t Length = 0;
    std::string FileName;   // the archive file's name without its folder
    std::string RecordType; // "response", "revisit", "resource"
    std::string Date;       // the record's WARC-Date
};

// "com,example)/path?query": the sort key of an address.
std::string SurtKey(const std::string& url);
std::string IndexLine(const TIndexEntry& entry);

class TWarcIndex {
public:
    explicit TWarcIndex(std::string fileName) : m_fileName(std::move(fileName)) {}
    const std::string& FileName() const { return m_fileName; }
    // Adds one line, written at the next Flush (the writer flushes every
    // kBatch lines, after the records they name). False (with the
    // system's words) when they could not be written.
    static constexpr size_t kBatch = 256;
    void Append(const TIndexEntry& entry);
    bool Flush(std::string& error);
    size_t Waiting() const { return m_waitingLines; }
    // Writes what waits, drops a torn last line and sorts the lines.
    bool Sort(std::string& error);
    // The payload digests of whole responses the index names, with the
    // address and date of the first of each, for revisit records.
    struct TFirstCopy {
        std::string Url, Date;
    };
    std::map<std::string, TFirstCopy> Digests() const;

private:
    std::string m_fileName;
    std::string m_waiting;  // lines not written yet
    size_t m_waitingLines = 0;
};

}  // namespace quarrow
