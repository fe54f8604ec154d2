#pragma once
// TParser: the background thread that extracts the links of one stored page
// and writes its translated copy. Found items are checked against the
// Project's visited set under the engine lock and kept in a hand-back list
// sorted by address; the existing-file facts of each are looked up on the
// thread (they only need the disk). When the parse is done the thread hands
// everything back to the manager's thread with one queued call and ends;
// the manager applies the limits and counters there.
#include "engine/urls/get_rec.h"

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quarrow {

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

    // Starts the thread; self is the shared owner the hand-back call keeps.
    void Start(const std::shared_ptr<TParser>& self);
    // Waits for the thread to end (no-op when it has been joined).
    void Join();

    std::unique_ptr<TGetRec> Item;                 // the page being parsed
    std::map<std::string, THandBackItem> HandBack; // found items by address
    std::vector<std::unique_ptr<TGetRec>> Notes;   // item-done notifications (NotifyOnly)
    std::string HeldMessage;                       // a message that stops every download, held back
    bool StopRequested = false;                    // guarded by the engine lock
    bool Handled = false;                          // the results were handed back (main thread)

private:
    void Run();
    void CheckExistingFiles();

    TQueueManager& m_manager;
    std::thread m_thread;
};

// Looks up the existing-file facts of a found item (any thread).
void LookUpExistingFile(THandBackItem& entry);

}  // namespace quarrow
