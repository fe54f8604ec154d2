#pragma once
// The writer of the search index: pages are handed in as they are stored
// (from any thread, at the cost of a queue push), and a thread of its own at
// low priority reads each file, takes its text and writes batches of pages
// in one transaction each. The engine thread never waits for the index.
//
// A page stored again is read again only when its size or time changed; a
// file gone by the time it is read leaves the index. When the index file is
// damaged it is set aside ("search.db.damaged"), a new one is
// begun, OnLog says so, and OnIndexReplaced asks the owner to hand in every
// stored page again.
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace quarrow {

struct TStoredPage {
    std::string ProjectIID;
    std::string URL;
    std::string StoredPath;   // absolute path of the stored file
    std::string ContentType;  // as the server sent it (its charset counts when the page names none)
};

class TSearchWriter {
public:
    explicit TSearchWriter(const QString& dataDir);
    // Writes what was handed in, then ends the thread.
    ~TSearchWriter();
    TSearchWriter(const TSearchWriter&) = delete;
    TSearchWriter& operator=(const TSearchWriter&) = delete;

    void Add(TStoredPage page);
    // Waits until every page handed in so far is in the file (or was found
    // gone or unreadable).
    void Flush();

    // Set before the first Add; called on the writer thread.
    std::function<void(const std::string& line)> OnLog;
    std::function<void()> OnIndexReplaced;

    // Pages whose text was written, and their text's bytes.
    int64_t PagesWritten() const;
    int64_t TextBytes() const;
    // Pages handed in and dealt with so far (written, unchanged or gone).
    uint64_t PagesHandled() const;

    const QString& IndexFile() const { return m_file; }

private:
    struct TReadPage;
    void Run();
    void WriteBatch(std::vector<TStoredPage>& batch);
    bool WriteOnce(const std::vector<TStoredPage>& batch, bool& damaged, bool& busy);
    void SetAside(uint64_t seenInode);

    QString m_dataDir;
    QString m_file;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;     // pages arrived, or stop
    std::condition_variable m_drained;  // a batch was written
    std::deque<TStoredPage> m_queue;
    uint64_t m_handedIn = 0;  // pages handed in so far
    uint64_t m_done = 0;      // of those, how many are written (or given up)
    int m_flushers = 0;       // threads waiting in Flush: no gathering pause then
    bool m_stop = false;
    std::thread m_thread;
    int64_t m_pagesWritten = 0;
    int64_t m_textBytes = 0;
};

}  // namespace quarrow
