/*
 * Queues pages handed in from any thread and writes them to the SQLite index on one background
 * thread, which the first Add starts. Run waits for pages and lingers up to kGatherTime to gather
 * more, unless a Flush waits or enough have come. It then hands a batch of at most kMaxBatch to
 * WriteBatch outside the mutex. WriteBatch keeps the last hand-in of each path and retries
 * WriteOnce while the index is busy, or once after setting a damaged file aside. WriteOnce
 * compares each file with its stored row and rewrites the changed pages in one immediate
 * transaction. m_handedIn and m_done, kept under m_mutex, let Flush wait for a count.
 */
#include "search/search_writer.h"

#include "platform/files.h"
#include "search/index_repair.h"
#include "search/page_text.h"
#include "search/search_database.h"
#include "search/search_index.h"

#include <QFile>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarrow {
namespace {

using namespace std::chrono_literals;

// Pages are gathered for a moment before a batch is written: one large
// transaction costs the index far less than many small ones (each commit
// adds a segment that has to be merged later).
constexpr auto kGatherTime = 700ms;
// Reaching kGatherEnough waiting pages ends the gathering pause early. kMaxBatch caps one
// transaction, and the rest waits for the next turn of the loop.
constexpr std::size_t kGatherEnough = 500;
constexpr std::size_t kMaxBatch = 2000;
// A batch waits this long between tries while another process writes.
constexpr auto kBusyPause = 200ms;
// Once the owner is gone, a busy index is tried for this long before the
// batch is given up with a log line.
constexpr auto kBusyLimitAtEnd = 60s;
// The writer thread's niceness: indexing yields to the transfers and parses.
constexpr int kWriterNice = 10;

struct TFileState {
    bool Exists = false;
    int64_t Size = 0;
    // In nanoseconds, so a rewrite within the same second still shows. For example, 12 s and 5 ns
    // become 12000000005.
    int64_t MTime = 0;  // nanoseconds
    ino_t Inode = 0;
};

TFileState StateOf(const std::string& path) {
    struct stat st {};
    TFileState state;
    // A missing path, or anything that is not a regular file, counts as not existing.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return state;
    state.Exists = true;
    state.Size = st.st_size;
    state.MTime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.Inode = st.st_ino;
    return state;
}

bool IsDamageCode(int code) {
    // Extended result codes are masked to their primary code: SQLITE_CORRUPT_VTAB, 267, becomes
    // 11, which is SQLITE_CORRUPT.
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

bool IsBusyCode(int code) {
    code &= 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

void BindStd(TSearchStatement& st, int index, const std::string& text) {
    st.BindText(index, text.data(), int(text.size()));
}

}  // namespace

// A page read and ready to be written (or to leave the index: Gone).
struct TSearchWriter::TReadPage {
    const TStoredPage* Page = nullptr;
    bool Gone = false;
    TFileState State;
    TPageText Text;
};

TSearchWriter::TSearchWriter(const QString& dataDir) : m_dataDir(dataDir), m_file(SearchIndexFileOf(dataDir)) {}

TSearchWriter::~TSearchWriter() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Setting m_stop under the mutex lets Run's wait see it. Run leaves its loop only once the
        // queue is empty, so the pages still queued are written first.
        m_stop = true;
    }
    m_wake.notify_all();
    // The join can last as long as busy retries do, up to kBusyLimitAtEnd after the stop.
    if (m_thread.joinable()) m_thread.join();
}

void TSearchWriter::Add(TStoredPage page) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queue.push_back(std::move(page));
        ++m_handedIn;
        // Starting the thread under the mutex ensures it starts only once.
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

void TSearchWriter::Flush() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The snapshot bounds the wait: pages added after Flush begins do not prolong it. Batches
    // leave the queue in order, so m_done reaching target covers every earlier page.
    const uint64_t target = m_handedIn;
    ++m_flushers;
    m_wake.notify_one();
    m_drained.wait(lock, [&] { return m_done >= target; });
    --m_flushers;
}

int64_t TSearchWriter::PagesWritten() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_pagesWritten;
}

uint64_t TSearchWriter::PagesHandled() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_done;
}

int64_t TSearchWriter::TextBytes() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_textBytes;
}

void TSearchWriter::Run() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWriterNice);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        // The wait returns with an empty queue only when stopping.
        if (m_queue.empty()) break;  // stopping with nothing left
        // Gather more while pages keep arriving, unless someone waits.
        m_wake.wait_for(lock, kGatherTime,
                        [&] { return m_stop || m_flushers > 0 || m_queue.size() >= kGatherEnough; });
        std::vector<TStoredPage> batch;
        while (!m_queue.empty() && batch.size() < kMaxBatch) {
            batch.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        // Writing with the mutex released keeps Add, Flush and the counters from waiting on file
        // I/O.
        lock.unlock();
        WriteBatch(batch);
        lock.lock();
        // The whole batch counts, including dropped duplicates, unchanged pages and pages given up
        // on, so m_done can reach m_handedIn.
        m_done += batch.size();
        m_drained.notify_all();
    }
}

void TSearchWriter::WriteBatch(std::vector<TStoredPage>& batch) {
    // The last hand-in of a path counts.
    std::map<std::string, std::size_t> last;
    // For example, [A, B, A'] gives last = {A: 2, B: 1}, and pages becomes [B, A'].
    for (std::size_t i = 0; i < batch.size(); ++i) last[batch[i].StoredPath] = i;
    std::vector<TStoredPage> pages;
    pages.reserve(last.size());
    for (std::size_t i = 0; i < batch.size(); ++i)
        if (last[batch[i].StoredPath] == i) pages.push_back(std::move(batch[i]));

    bool setAside = false;
    const auto start = std::chrono::steady_clock::now();
    // The busy time limit counts from the first time a stop is seen. While the owner lives,
    // retries go on without end.
    std::chrono::steady_clock::time_point stopSeen{};
    for (;;) {
        bool damaged = false, busy = false;
        // The inode is read before the attempt, so SetAside can tell whether the file was already
        // replaced by someone else.
        const uint64_t inode = SearchIndexInode(m_file);
        if (WriteOnce(pages, damaged, busy)) return;
        // The index is set aside at most once per batch. A second damage is neither success nor
        // busy, so the batch ends.
        if (damaged && !setAside) {
            setAside = true;
            SetAside(inode);
            continue;
        }
        if (!busy) return;  // WriteOnce said why
        bool stopping;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            stopping = m_stop;
        }
        const auto now = std::chrono::steady_clock::now();
        if (stopping && stopSeen == std::chrono::steady_clock::time_point{}) stopSeen = now;
        if (stopping && now - stopSeen > kBusyLimitAtEnd) {
            if (OnLog)
                OnLog("Search index busy for " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - start).count()) +
                      " s: " + std::to_string(pages.size()) + " pages not indexed (quarrow-cli index adds them)");
            return;
        }
        std::this_thread::sleep_for(kBusyPause);
    }
}

bool TSearchWriter::WriteOnce(const std::vector<TStoredPage>& pages, bool& damaged, bool& busy) {
    QString error;
    sqlite3* db = OpenSearchDatabase(m_file, TSearchOpen::Write, &error, &damaged);
    if (!db) {
        // A failed open is taken as busy only when its message mentions a lock.
        busy = !damaged && error.contains(QLatin1String("locked"));
        if (!damaged && !busy && OnLog)
            OnLog("Search index not written: " + error.toStdString() + " (" + m_file.toStdString() + ")");
        return false;
    }
    // The database is closed on every return, including after a rollback.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    auto failed = [&](int code) {
        damaged = IsDamageCode(code);
        busy = IsBusyCode(code);
        if (!damaged && !busy && OnLog)
            OnLog("Search index not written: " + SearchDatabaseError(db).toStdString());
        // A failure inside the transaction undoes all of it, so a batch is written whole or not at
        // all.
        ExecSearchSql(db, "ROLLBACK");
        return false;
    };

    // Read the pages before the write lock is taken: others may write meanwhile.
    TSearchStatement find(db, "SELECT size, mtime, project, url FROM pages WHERE path = ?1");
    if (!find.ok()) return failed(sqlite3_errcode(db));
    std::vector<TReadPage> read;
    read.reserve(pages.size());
    std::string bytes;
    for (const TStoredPage& page : pages) {
        TReadPage r;
        r.Page = &page;
        r.State = StateOf(page.StoredPath);
        BindStd(find, 1, page.StoredPath);
        const int rc = find.Step();
        const bool known = rc == SQLITE_ROW;
        // The URL and Project must match as well as size and time, so a page stored under a new
        // address is rewritten.
        const bool unchanged = known && r.State.Exists && sqlite3_column_int64(find.get(), 0) == r.State.Size &&
                               sqlite3_column_int64(find.get(), 1) == r.State.MTime &&
                               find.ColumnText(2).toStdString() == page.ProjectIID &&
                               find.ColumnText(3).toStdString() == page.URL;
        find.Reset();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(rc);
        if (unchanged) continue;
        // An unreadable or missing file that was never indexed is simply skipped. One that was
        // indexed is marked Gone so its rows are deleted.
        if (!r.State.Exists || ReadWholeFile(page.StoredPath, bytes) != 0) {
            if (!known) continue;
            r.Gone = true;
        } else {
            r.Text = ReadPageText(bytes, page.ContentType);
        }
        read.push_back(std::move(r));
    }
    // When every page is unchanged, the write lock is never taken.
    if (read.empty()) return true;

    // IMMEDIATE takes the write lock at once, so a busy index fails here rather than partway
    // through the rows.
    if (!ExecSearchSql(db, "BEGIN IMMEDIATE")) return failed(sqlite3_errcode(db));
    // The id is looked up again inside the transaction, since another process may have written
    // after the read pass.
    TSearchStatement idOf(db, "SELECT id FROM pages WHERE path = ?1");
    TSearchStatement dropText(db, "DELETE FROM page_text WHERE rowid = ?1");
    TSearchStatement dropTitle(db, "DELETE FROM title_text WHERE rowid = ?1");
    TSearchStatement dropPage(db, "DELETE FROM pages WHERE id = ?1");
    TSearchStatement addPage(db, "INSERT INTO pages(path, project, url, size, mtime) VALUES(?1, ?2, ?3, ?4, ?5)");
    TSearchStatement setPage(db, "UPDATE pages SET project = ?2, url = ?3, size = ?4, mtime = ?5 WHERE id = ?1");
    TSearchStatement addText(db, "INSERT INTO page_text(rowid, title, headings, body) VALUES(?1, ?2, ?3, ?4)");
    TSearchStatement addTitle(db, "INSERT INTO title_text(rowid, title) VALUES(?1, ?2)");
    if (!idOf.ok() || !dropText.ok() || !dropTitle.ok() || !dropPage.ok() || !addPage.ok() || !setPage.ok() ||
        !addText.ok() || !addTitle.ok())
        return failed(sqlite3_errcode(db));
    int64_t written = 0, textBytes = 0;
    for (const TReadPage& r : read) {
        const TStoredPage& page = *r.Page;
        BindStd(idOf, 1, page.StoredPath);
        int rc = idOf.Step();
        // An id of 0 means no row exists yet.
        const sqlite3_int64 id = rc == SQLITE_ROW ? sqlite3_column_int64(idOf.get(), 0) : 0;
        idOf.Reset();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(rc);
        if (id != 0) {
            // The old text rows go first, because the text tables use the page id as their rowid,
            // and inserting under it again needs it free.
            for (TSearchStatement* drop : {&dropText, &dropTitle}) {
                drop->BindInt64(1, id);
                rc = drop->Step();
                drop->Reset();
                if (rc != SQLITE_DONE) return failed(rc);
            }
        }
        if (r.Gone) {
            // If the row disappeared after the read pass, id is 0 and this delete matches nothing.
            dropPage.BindInt64(1, id);
            rc = dropPage.Step();
            dropPage.Reset();
            if (rc != SQLITE_DONE) return failed(rc);
            continue;
        }
        // Only the first placeholder differs, the id for the update and the path for the insert.
        // The remaining four bind in the same order.
        TSearchStatement& row = id != 0 ? setPage : addPage;
        int at = 1;
        if (id != 0) row.BindInt64(at++, id);
        else BindStd(row, at++, page.StoredPath);
        BindStd(row, at++, page.ProjectIID);
        BindStd(row, at++, page.URL);
        row.BindInt64(at++, r.State.Size);
        row.BindInt64(at++, r.State.MTime);
        rc = row.Step();
        row.Reset();
        if (rc != SQLITE_DONE) return failed(rc);
        // This rowid ties both text tables to the pages row.
        const sqlite3_int64 rowid = id != 0 ? id : sqlite3_last_insert_rowid(db);
        addText.BindInt64(1, rowid);
        BindStd(addText, 2, r.Text.Title);
        BindStd(addText, 3, r.Text.Headings);
        BindStd(addText, 4, r.Text.Body);
        rc = addText.Step();
        addText.Reset();
        if (rc != SQLITE_DONE) return failed(rc);
        addTitle.BindInt64(1, rowid);
        BindStd(addTitle, 2, r.Text.Title);
        rc = addTitle.Step();
        addTitle.Reset();
        if (rc != SQLITE_DONE) return failed(rc);
        ++written;
        textBytes += int64_t(r.Text.Title.size() + r.Text.Headings.size() + r.Text.Body.size());
    }
    if (!ExecSearchSql(db, "COMMIT")) return failed(sqlite3_errcode(db));
    // The counters are raised only after the commit succeeds.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pagesWritten += written;
    m_textBytes += textBytes;
    return true;
}

void TSearchWriter::SetAside(uint64_t seenInode) {
    const std::string line = SetAsideSearchIndex(m_file, seenInode);
    // An empty line also means no log line and no call to OnIndexReplaced.
    if (line.empty()) return;  // another process set it aside already
    if (OnLog) OnLog(line);
    if (OnIndexReplaced) OnIndexReplaced();
}

}  // namespace quarrow
