#pragma once
// The files of one web archive: "STEM-00000.warc.gz", "STEM-00001.warc.gz",
// ... Each record is a gzip member of its own, so a reader can start at any
// record's offset. A file is written by one run only (it holds an exclusive
// lock on it) and never opened for writing again once closed: a new run
// starts the next number.
#include "archive/warc_record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <vector>

namespace quarrow {

// "STEM-00003.warc.gz"
std::string WarcFileName(const std::string& stem, int number);
// The numbers of the stem's files that exist, in order.
std::vector<int> WarcFileNumbers(const std::string& stem);

// A torn record at the end of a file that no run is writing: a crash or a
// stop in the middle of a record. Cuts the file after its last whole record.
struct TTailRepair {
    std::string File;
    int64_t Kept = 0;    // bytes of whole records
    int64_t CutOff = 0;  // bytes removed
    std::string Error;   // the file could not be read or cut
};
// Checks the newest file of the stem (unless a run holds it) and repairs it.
// Empty when there was nothing to do.
std::vector<TTailRepair> RepairTornTails(const std::string& stem);

class TWarcFile {
public:
    TWarcFile();
    ~TWarcFile();
    TWarcFile(const TWarcFile&) = delete;
    TWarcFile& operator=(const TWarcFile&) = delete;

    // Creates the stem's next free file (never an existing one) and locks it.
    bool Create(const std::string& stem, std::string& error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Name() const { return m_name; }
    int64_t Size() const { return m_size; }

    // Appends the record as one gzip member; offset and length tell where.
    // Members wait in memory (up to kPendingLimit) and go out together at
    // Flush: one system call for many small records.
    bool Write(const TWarcRecord& record, int64_t& offset, int64_t& length, std::string& error);
    bool Flush(std::string& error);
    static constexpr size_t kPendingLimit = 1024 * 1024;

private:
    bool WriteOut(const char* data, size_t count);
    bool WritePending();
    void TakeBack(int64_t offset);

    // Deflate streams reset for each member (one compressing, one storing)
    // and their output buffer: a record is often a few hundred bytes, and a
    // new stream per record would cost more than compressing it.
    struct TDeflater;
    std::unique_ptr<TDeflater> m_compressing, m_storing;
    std::vector<unsigned char> m_out;
    // A record of at most kWholeLimit bytes to compress is put together in
    // m_whole and compressed in one call (libdeflate).
    static constexpr size_t kWholeLimit = 8 * 1024 * 1024;
    struct TWholeCompressor;
    std::unique_ptr<TWholeCompressor> m_wholeCompressor;
    std::string m_whole;
    std::vector<char> m_wholeOut;
    bool WriteWhole(const TWarcRecord& record, std::string& error);
    int m_fd = -1;
    std::string m_name;
    int64_t m_size = 0;     // with what waits in m_pending
    int64_t m_written = 0;  // on disk
    std::string m_pending;
};

}  // namespace quarrow
