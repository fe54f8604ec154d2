#pragma once
// The web archive of one run: every exchange the run's clients had, written
// as WARC/1.1 records into the stem's files, with the CDXJ index beside them.
//
// The engine hands over what its clients captured and goes on at once: a
// thread of the writer's own computes the digests, compresses and writes,
// in the order things were handed over. Should that thread fall far behind
// (kMaxWaitingBytes), handing over waits for it, so memory stays bounded.
//
// Records written:
//   warcinfo  at the start of every file: the software, the Project and the
//             settings that shaped the crawl
//   request   the request bytes as sent, joined to its reply by WARC-Concurrent-To
//   response  the reply bytes as received, chunks and content coding as they came
//   revisit   a 304 reply (profile server-not-modified), or a reply whose
//             payload is the same as one already archived under this stem
//             (profile identical-payload-digest): the reply's header only
//   resource  an ftp file's bytes
//   metadata  the links found in a page ("outlink: ..." lines)
#include "archive/warc_file.h"
#include "archive/warc_index.h"
#include "net/exchange_capture.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarrow {

struct TWarcOptions {
    std::string Stem;                      // the files' path without "-00000.warc.gz"
    int64_t MaxSize = int64_t(1) << 30;    // a file is closed once it reaches this many bytes
    bool Cdx = true;                       // keep "STEM.cdxj" beside the files
    // warcinfo fields after software and format ("isPartOf", "robots", ...).
    std::vector<std::pair<std::string, std::string>> Info;
};

class TWarcWriter {
public:
    static constexpr size_t kMaxWaitingBytes = 16 * 1024 * 1024;

    explicit TWarcWriter(TWarcOptions options);
    ~TWarcWriter();  // closes
    TWarcWriter(const TWarcWriter&) = delete;
    TWarcWriter& operator=(const TWarcWriter&) = delete;

    // Cuts a torn record off the stem's newest file, then begins a new file.
    // False when no file could be made; messages say what happened either way.
    bool Open(std::vector<std::string>& messages);
    // An exchange of a client (http request and reply, or an ftp file of
    // type contentType).
    void AddExchange(TExchange exchange, const std::string& contentType = {});
    // The links found in the page at uri.
    void AddLinks(const std::string& uri, std::vector<std::string> links);
    // Waits until everything handed over is written, closes the file and
    // sorts the index. Messages: what went wrong meanwhile.
    void Close(std::vector<std::string>& messages);
    // What went wrong since the last call (a full disk, say); archiving stops
    // at the first write that fails.
    std::vector<std::string> TakeMessages();

    // Figures of this run (read after Close).
    int64_t BytesWritten() const { return m_bytesWritten; }
    int RecordsWritten() const { return m_records; }
    std::vector<std::string> FilesWritten() const { return m_files; }

private:
    void Run();
    void Post(std::function<void()> job, size_t bytes);
    void Problem(const std::string& text);
    bool NextFile();
    bool WriteRecord(TWarcRecord& record, TIndexEntry* entry);
    bool FlushAll();
    void WriteExchange(TExchange& exchange, const std::string& contentType);
    void WriteHttp(TExchange& exchange);
    void WriteFtp(TExchange& exchange, const std::string& contentType);
    void WriteLinks(const std::string& uri, const std::vector<std::string>& links);

    TWarcOptions m_options;
    TWarcFile m_file;
    std::unique_ptr<TWarcIndex> m_index;
    // Payload digest -> the first copy archived under this stem.
    std::map<std::string, TWarcIndex::TFirstCopy> m_digests;
    // Address -> the record of its last response, for metadata records.
    std::map<std::string, std::string> m_responseIds;
    bool m_broken = false;
    int64_t m_bytesWritten = 0;
    int m_records = 0;
    std::vector<std::string> m_files;

    std::mutex m_mutex;
    std::condition_variable m_wake;      // the thread: a job came, or closing
    std::condition_variable m_drained;   // handing over: room again, or all written
    std::deque<std::pair<std::function<void()>, size_t>> m_jobs;
    size_t m_waitingBytes = 0;
    bool m_idle = false;   // the thread waits for work: a hand-over wakes it
    bool m_closing = false;
    std::vector<std::string> m_messages;
    std::thread m_thread;
};

}  // namespace quarrow
