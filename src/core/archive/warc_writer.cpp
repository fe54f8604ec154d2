/*
 * Archives a run's exchanges from a queue: callers hand jobs to Post, and one background thread
 * started by Open runs them in order in Run. Each http exchange becomes a request record followed
 * by a response or revisit, an ftp file becomes a resource, and a page's links become a metadata
 * record. WriteRecord appends each record to the current file and its index line to the index, and
 * FlushAll writes out the file before the index. The first file or write failure sets m_broken,
 * which stops all later records. Problems are collected under the mutex until TakeMessages or
 * Close hands them out.
 */
#include "archive/warc_writer.h"

#include "archive/http_payload.h"

#include <filesystem>

namespace quarrow {

namespace {

const char* const kSoftware = "Quarrow/1.1";
const char* const kNotModified = "http://netpreserve.org/warc/1.1/revisit/server-not-modified";
const char* const kIdenticalPayload = "http://netpreserve.org/warc/1.1/revisit/identical-payload-digest";

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::timespec now() {
    std::timespec when{};
    std::timespec_get(&when, TIME_UTC);
    return when;
}

// The captured bytes as a block, read back as often as needed.
TBlockSource BlockOf(const TCapturedBytes& bytes) {
    // Holds the captured bytes by reference, so they must outlive the block. The shared pointer
    // held by the job keeps the exchange alive until its records are written.
    return [&bytes](const std::function<void(std::string_view)>& piece) { return bytes.ForEach(piece); };
}

}  // namespace

TWarcWriter::TWarcWriter(TWarcOptions options) : m_options(std::move(options)) {
    // Zero or a negative size means the default of 1 GiB, 1073741824 bytes.
    if (m_options.MaxSize <= 0) m_options.MaxSize = int64_t(1) << 30;
}

TWarcWriter::~TWarcWriter() {
    std::vector<std::string> ignored;
    // Messages from the destructor's close are dropped.
    Close(ignored);
}

bool TWarcWriter::Open(std::vector<std::string>& messages) {
    const std::filesystem::path folder = std::filesystem::path(m_options.Stem).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    for (const TTailRepair& repair : RepairTornTails(m_options.Stem)) {
        if (!repair.Error.empty())
            messages.push_back("Web archive " + repair.File + " could not be checked: " + repair.Error + ".");
        else
            messages.push_back("Web archive " + repair.File + ": a half-written record at its end (" +
                               std::to_string(repair.CutOff) + " bytes) was cut off; " +
                               std::to_string(repair.Kept) + " bytes of whole records kept.");
    }
    if (m_options.Cdx) {
        m_index = std::make_unique<TWarcIndex>(m_options.Stem + ".cdxj");
        std::string error;
        if (!m_index->Sort(error)) messages.push_back("Web archive index " + error + ".");
        // Seeding from the existing index lets revisits point at payloads archived by earlier runs
        // under this stem.
        m_digests = m_index->Digests();
    }
    // Without a first file the thread is never started, so each later Post drops its job.
    if (!NextFile()) {
        for (std::string& text : TakeMessages()) messages.push_back(std::move(text));
        return false;
    }
    messages.push_back("Web archive: writing " + m_file.Name() + ".");
    // The thread starts only once the new file already holds its warcinfo record.
    m_thread = std::thread([this] { Run(); });
    return true;
}

void TWarcWriter::Close(std::vector<std::string>& messages) {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the lock so the thread's wait predicate sees it. Run leaves only once the
            // queue is empty, so jobs already handed over are still written.
            m_closing = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // The thread has been joined, so the file and the index are touched only by this thread now.
    FlushAll();
    m_file.Close();
    if (m_index) {
        std::string error;
        if (!m_index->Sort(error)) Problem("Web archive index " + error + ".");
        m_index.reset();
    }
    for (std::string& text : TakeMessages()) messages.push_back(std::move(text));
}

std::vector<std::string> TWarcWriter::TakeMessages() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_messages, {});
}

void TWarcWriter::Problem(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(text);
}

void TWarcWriter::Post(std::function<void()> job, size_t bytes) {
    if (!m_thread.joinable()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits for room. A job larger than the whole limit still goes in when nothing waits; a 20 MiB
    // exchange with 0 bytes waiting is taken, where waiting for room would never end.
    m_drained.wait(lock, [&] { return m_waitingBytes == 0 || m_waitingBytes + bytes <= kMaxWaitingBytes; });
    m_jobs.emplace_back(std::move(job), bytes);
    m_waitingBytes += bytes;
    // The thread is notified only when it sits in its wait; a busy thread finds the new job when
    // it next swaps the queue.
    const bool wake = m_idle;
    lock.unlock();
    if (wake) m_wake.notify_one();
}

// Takes everything handed over at once; what was written goes out to the
// file whenever nothing more waits.
void TWarcWriter::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Flushes only when the queue is empty, so a burst of jobs is written before one flush.
        if (m_jobs.empty()) {
            lock.unlock();
            FlushAll();
            lock.lock();
        }
        m_idle = true;
        m_wake.wait(lock, [&] { return !m_jobs.empty() || m_closing; });
        m_idle = false;
        // An empty queue after waking means closing was set and nothing is left to write.
        if (m_jobs.empty()) break;
        std::deque<std::pair<std::function<void()>, size_t>> jobs;
        // Takes the whole queue, so new jobs can be posted while this batch is written without the
        // lock.
        jobs.swap(m_jobs);
        lock.unlock();
        size_t done = 0;
        for (auto& [job, bytes] : jobs) {
            job();
            done += bytes;
            job = nullptr;  // the exchange it holds is freed now
        }
        lock.lock();
        // Room is freed only after the whole batch, so a waiting poster resumes when the batch
        // ends.
        m_waitingBytes -= done;
        m_drained.notify_all();
    }
    lock.unlock();
    FlushAll();
}

void TWarcWriter::AddExchange(TExchange exchange, const std::string& contentType) {
    const size_t bytes = exchange.Request.size() + exchange.Reply.Size();
    // The shared pointer lets the copyable job carry the exchange without copying it.
    auto shared = std::make_shared<TExchange>(std::move(exchange));
    Post([this, shared, contentType] { WriteExchange(*shared, contentType); }, bytes);
}

void TWarcWriter::AddLinks(const std::string& uri, std::vector<std::string> links) {
    if (links.empty()) return;
    auto shared = std::make_shared<std::vector<std::string>>(std::move(links));
    // Links count nothing toward the limit on waiting bytes.
    Post([this, uri, shared] { WriteLinks(uri, *shared); }, 0);
}

// The next file of the stem, beginning with its warcinfo record.
bool TWarcWriter::NextFile() {
    std::string error;
    if (!m_file.Create(m_options.Stem, error)) {
        Problem("Web archive not written: " + error + ".");
        m_broken = true;
        return false;
    }
    m_files.push_back(m_file.Name());
    // The warcinfo block holds software and format first, then each Info field in order.
    std::string fields = std::string("software: ") + kSoftware + "\r\nformat: WARC File Format 1.1\r\n";
    for (const auto& [name, value] : m_options.Info) fields += name + ": " + value + "\r\n";
    TWarcRecord info;
    info.Add("WARC-Type", "warcinfo");
    info.Add("WARC-Record-ID", NewWarcRecordId());
    info.Add("WARC-Date", WarcDate(now()));
    info.Add("WARC-Filename", baseName(m_file.Name()));
    info.Add("Content-Type", "application/warc-fields");
    info.Add("WARC-Block-Digest", WarcDigestOf(fields));
    info.BlockLength = fields.size();
    info.Block = BlockOf(std::move(fields));
    // The warcinfo record gets no index line.
    return WriteRecord(info, nullptr);
}

bool TWarcWriter::WriteRecord(TWarcRecord& record, TIndexEntry* entry) {
    if (m_broken) return false;
    int64_t offset = 0, length = 0;
    std::string error;
    if (!m_file.Write(record, offset, length, error)) {
        Problem("Web archive not written further: " + error + ".");
        m_broken = true;
        return false;
    }
    // length is the space the record took in the file, as Write reports it.
    m_bytesWritten += length;
    ++m_records;
    if (entry && m_index) {
        entry->Offset = offset;
        entry->Length = length;
        entry->FileName = baseName(m_file.Name());
        m_index->Append(*entry);
        // A full batch of index lines triggers FlushAll, which writes out the file before the
        // index.
        if (m_index->Waiting() >= TWarcIndex::kBatch) return FlushAll();
    }
    return true;
}

// The records that wait go to the file, then the index lines that name them.
bool TWarcWriter::FlushAll() {
    std::string error;
    // A broken file skips its flush, but index lines already appended are still written.
    if (!m_broken && !m_file.Flush(error)) {
        Problem("Web archive not written further: " + error + ".");
        m_broken = true;
        return false;
    }
    if (m_index && !m_index->Flush(error)) {
        Problem("Web archive index not written further: " + error + ".");
        // A failed index is dropped alone; records go on being written without index lines.
        m_index.reset();
    }
    return true;
}

void TWarcWriter::WriteExchange(TExchange& exchange, const std::string& contentType) {
    if (m_broken) return;
    // A file that has reached its size is closed; the exchange begins the next.
    if (m_file.Size() >= m_options.MaxSize) {
        // The old file's records and index lines are written out before it is closed. The size is
        // checked before each exchange, so a file can end past MaxSize by one exchange's records.
        if (!FlushAll()) return;
        m_file.Close();
        if (!NextFile()) return;
    }
    if (exchange.Ftp) WriteFtp(exchange, contentType);
    else WriteHttp(exchange);
}

void TWarcWriter::WriteHttp(TExchange& exchange) {
    // A request whose connection closed before any reply, or that got bytes
    // that are no reply, was sent again: it is not archived.
    if (exchange.Reply.Failed() || !exchange.Reply.Head(5).starts_with("HTTP/")) return;
    // The first pass over the reply gets its header, status, type and digests; writing the record
    // reads it a second time.
    THttpPayloadScan scan;
    if (!exchange.Reply.ForEach([&](std::string_view piece) { scan.Add(piece); })) {
        Problem("Web archive: the reply of " + exchange.TargetUri + " could not be read back; it is left out.");
        return;
    }
    scan.Finish();
    const std::string date = WarcDate(exchange.Started);
    // Both ids are made first so that each record can name the other in WARC-Concurrent-To.
    const std::string responseId = NewWarcRecordId();
    const std::string requestId = NewWarcRecordId();

    TWarcRecord request;
    request.Add("WARC-Type", "request");
    request.Add("WARC-Record-ID", requestId);
    request.Add("WARC-Date", date);
    request.Add("WARC-Target-URI", exchange.TargetUri);
    if (!exchange.PeerAddress.empty()) request.Add("WARC-IP-Address", exchange.PeerAddress);
    request.Add("WARC-Concurrent-To", responseId);
    request.Add("WARC-Block-Digest", WarcDigestOf(exchange.Request));
    request.Add("Content-Type", "application/http; msgtype=request");
    request.BlockLength = exchange.Request.size();
    request.Block = BlockOf(exchange.Request);
    // When the request record fails, its response is not written.
    if (!WriteRecord(request, nullptr)) return;

    TIndexEntry entry;
    entry.Url = exchange.TargetUri;
    entry.Timestamp = WarcTimestamp14(exchange.Started);
    entry.Mime = scan.ContentType();
    entry.Status = scan.Status();
    entry.Date = date;
    entry.Digest = scan.PayloadDigest();

    TWarcRecord response;
    const bool notModified = scan.Status() == 304;
    const auto first = m_digests.find(scan.PayloadDigest());
    // An identical-payload revisit needs a complete header, status 200, a non-empty payload and a
    // digest already seen. Status 304 always takes the server-not-modified profile.
    const bool samePayload = !notModified && scan.HeaderComplete() && scan.Status() == 200 &&
                             scan.PayloadLength() > 0 && first != m_digests.end();
    const bool revisit = notModified || samePayload;
    response.Add("WARC-Type", revisit ? "revisit" : "response");
    response.Add("WARC-Record-ID", responseId);
    response.Add("WARC-Date", date);
    response.Add("WARC-Target-URI", exchange.TargetUri);
    if (!exchange.PeerAddress.empty()) response.Add("WARC-IP-Address", exchange.PeerAddress);
    response.Add("WARC-Concurrent-To", requestId);
    if (revisit) {
        // The reply's header stands for it; the payload is the one archived before.
        const std::string& header = scan.Header();
        response.Add("WARC-Profile", notModified ? kNotModified : kIdenticalPayload);
        if (samePayload) {
            response.Add("WARC-Refers-To-Target-URI", first->second.Url);
            response.Add("WARC-Refers-To-Date", first->second.Date);
        } else {
            response.Add("WARC-Refers-To-Target-URI", exchange.TargetUri);
        }
        response.Add("WARC-Block-Digest", WarcDigestOf(header));
        if (samePayload) response.Add("WARC-Payload-Digest", scan.PayloadDigest());
        response.Add("Content-Type", "application/http; msgtype=response");
        response.BlockLength = header.size();
        response.Block = BlockOf(header);
        entry.RecordType = "revisit";
        // The index line of a 304 carries the digest of empty bytes.
        if (notModified) entry.Digest = WarcDigestOf("");
    } else {
        response.Add("WARC-Block-Digest", scan.BlockDigest());
        if (scan.HeaderComplete()) response.Add("WARC-Payload-Digest", scan.PayloadDigest());
        response.Add("Content-Type", "application/http; msgtype=response");
        response.BlockLength = exchange.Reply.Size();
        response.Block = BlockOf(exchange.Reply);
        // Blocks whose type or content coding marks them as compressed are stored as they are.
        response.Compressible =
            !CompressedAlready(scan.ContentType(), HttpHeaderField(scan.Header(), "Content-Encoding"));
        entry.RecordType = "response";
    }
    if (!WriteRecord(response, &entry)) return;
    // Pages and style sheets are parsed: their links follow in a metadata record.
    if (entry.Mime == "text/html" || entry.Mime == "text/css") m_responseIds[exchange.TargetUri] = responseId;
    // Only full 200 responses with a payload become first copies. emplace keeps the earliest copy
    // of a digest.
    if (!revisit && scan.Status() == 200 && scan.PayloadLength() > 0)
        m_digests.emplace(scan.PayloadDigest(), TWarcIndex::TFirstCopy{exchange.TargetUri, date});
}

void TWarcWriter::WriteFtp(TExchange& exchange, const std::string& contentType) {
    if (exchange.Reply.Failed()) {
        Problem("Web archive: the bytes of " + exchange.TargetUri + " could not be kept; they are left out.");
        return;
    }
    TWarcDigest digest;
    if (!exchange.Reply.ForEach([&](std::string_view piece) { digest.Add(piece); })) return;
    const std::string sum = digest.Finish();
    const std::string date = WarcDate(exchange.Started);
    TWarcRecord resource;
    const std::string id = NewWarcRecordId();
    resource.Add("WARC-Type", "resource");
    resource.Add("WARC-Record-ID", id);
    resource.Add("WARC-Date", date);
    resource.Add("WARC-Target-URI", exchange.TargetUri);
    if (!exchange.PeerAddress.empty()) resource.Add("WARC-IP-Address", exchange.PeerAddress);
    resource.Add("WARC-Block-Digest", sum);
    // A resource block is its payload, so one sum serves as both digests.
    resource.Add("WARC-Payload-Digest", sum);
    const std::string type = contentType.empty() ? "application/octet-stream" : contentType;
    resource.Add("Content-Type", type);
    resource.BlockLength = exchange.Reply.Size();
    resource.Block = BlockOf(exchange.Reply);
    // An ftp file has no content coding, so only its type decides.
    resource.Compressible = !CompressedAlready(type, {});
    TIndexEntry entry;
    entry.Url = exchange.TargetUri;
    entry.Timestamp = WarcTimestamp14(exchange.Started);
    // Parameters are dropped: "text/plain; charset=utf-8" is indexed as "text/plain".
    entry.Mime = type.substr(0, type.find(';'));
    entry.Digest = sum;
    entry.Date = date;
    entry.RecordType = "resource";
    WriteRecord(resource, &entry);
}

void TWarcWriter::WriteLinks(const std::string& uri, const std::vector<std::string>& links) {
    if (m_broken) return;
    std::string fields;
    for (const std::string& link : links) fields += "outlink: " + link + "\r\n";
    TWarcRecord metadata;
    metadata.Add("WARC-Type", "metadata");
    metadata.Add("WARC-Record-ID", NewWarcRecordId());
    metadata.Add("WARC-Date", WarcDate(now()));
    metadata.Add("WARC-Target-URI", uri);
    // Joins the links to the page's response when it is known. Erasing the entry means later links
    // for the same address, with no new response, get no WARC-Concurrent-To.
    const auto response = m_responseIds.find(uri);
    if (response != m_responseIds.end()) {
        metadata.Add("WARC-Concurrent-To", response->second);
        m_responseIds.erase(response);
    }
    metadata.Add("WARC-Block-Digest", WarcDigestOf(fields));
    metadata.Add("Content-Type", "application/warc-fields");
    metadata.BlockLength = fields.size();
    metadata.Block = BlockOf(std::move(fields));
    // Metadata records get no index line.
    WriteRecord(metadata, nullptr);
}

}  // namespace quarrow
