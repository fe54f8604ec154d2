#pragma once
// TParser: the background work that extracts the links of one stored page
// and writes its translated copy, on a thread of the manager's parser pool. Found items are checked against the
// Project's visited set under the engine lock and kept in a hand-back list
// sorted by address; the existing-file facts of each are looked up on the
// thread (they only need the disk). When the parse is done the thread hands
// everything back to the manager's thread with one queued call and ends;
// the manager applies the limits and counters there.
#include "engine/urls/get_rec.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quarrow {

class TParserPool;
class TQueueManager;

// A found item and what the disk says about its local file.
struct THandBackItem {
    std::unique_ptr<TGetRec> Item;
    bool NotFetched = false;     // the existing-file rule says: do not fetch, treat as not modified
    bool PrimaryExists = false;  // FName + ".primary" exists
    bool HasEntry = false;       // the description file has an entry for it
    std::string EntryType;       // that entry's content type
};

class TParser {
public:
    TParser(TQueueManager& manager, std::unique_ptr<TGetRec> item);
    ~TParser();
    TParser(const TParser&) = delete;
    TParser& operator=(const TParser&) = delete;

    // Starts the parse on a thread of the pool; self is the shared owner the
    // hand-back call keeps. Raises std::system_error when no thread can run it.
    void Start(const std::shared_ptr<TParser>& self, TParserPool& pool, int maxThreads);
    // Waits for the parse to end (no-op when it never started or has ended).
    void Join();

    std::unique_ptr<TGetRec> Item;                 // the page being parsed
    std::map<std::string, THandBackItem> HandBack; // found items by address
    std::vector<std::unique_ptr<TGetRec>> Notes;   // item-done notifications (NotifyOnly)
    bool CollectLinks = false;                     // the Project writes a web archive: keep FoundLinks
    std::vector<std::string> FoundLinks;           // every address the page leads to
    std::string HeldMessage;                       // a message that stops every download, held back
    bool StopRequested = false;                    // guarded by the engine lock
    bool Handled = false;                          // the results were handed back (main thread)

private:
    void Run();
    void CheckExistingFiles();

    TQueueManager& m_manager;
    std::mutex m_doneLock;
    std::condition_variable m_doneSignal;
    bool m_running = false;  // started and not ended yet
};

// Looks up the existing-file facts of a found item (any thread).
void LookUpExistingFile(THandBackItem& entry);

}  // namespace quarrow
