#pragma once
// Link extraction of one stored or freshly downloaded file: reads it, finds
// every address in it (HTML pages and scripts through the page scanner,
// Java classes and Flash movies through their own scanners), makes each
// into a new download item, and when asked writes the rewritten copy of a
// page to the target.
//
// ParseFile runs on the parser thread or on the main thread. It touches no
// run-time field of the Project: the found items, item-done notifications
// and messages all go to a sink, which the queue manager gives to it (the
// parser thread's hand-back list, or the main thread's AddItem path), so
// that the sink can check and extend the Project's visited set under its own
// lock. Besides reading the Project's settings, ParseFile itself only
// touches files: the target, the redirect stub of the item, the ".primary"
// copy and the description entry (whose store serialises its own writers).
#include "engine/scan/found_link.h"
#include "engine/urls/get_rec.h"

#include <memory>
#include <string>

namespace quarrow {

class TParseSink {
public:
    virtual ~TParseSink() = default;
    // An item made from a found link and accepted by PrepareUrl and the URL
    // filter. The sink decides whether it is queued (not while stopping,
    // not when its address is in the Project's visited set or already
    // handed back) and frees it otherwise.
    virtual void FoundItem(std::unique_ptr<TGetRec> item) = 0;
    // An item-done notification (NotifyOnly) for the redirect stub written
    // beside the parsed file; raised on the main thread once the parse ends.
    virtual void ItemDoneNote(std::unique_ptr<TGetRec> note) = 0;
    // An engine message for the log; stop: it stops every download (the
    // parser thread holds such a message back until its work is done).
    virtual void Message(const std::string& text, bool stop) = 0;
    // Whether the Project has addresses that a redirect turned into
    // folders, and whether this local name is one of them: links to it
    // are written to the folder's default document.
    virtual bool HasFolderRedirects() { return false; }
    virtual bool RedirectedToFolder(const std::string& /*localName*/) { return false; }
};

// What a call did, for the caller and for tests.
struct TParseOutcome {
    bool Read = false;            // the source was read
    bool Written = false;         // the target was written in full
    bool Changed = false;         // a rewrite that counts was made (the ".primary" copy stays)
    bool PrimaryRemoved = false;  // the ".primary" copy was deleted and the entry marked Unchanged
    int Found = 0;                // items made from links
    int Accepted = 0;             // of those, accepted by PrepareUrl and handed to the sink
};

// Makes the download item for a link found in parent's file and runs
// PrepareUrl on it. nullptr when PrepareUrl refuses it (refusal, when given,
// says why). The item inherits Img, Srv, InitWay, URLPsw (unless its own
// address carries user information) and the Project; Referer is the
// parent's address.
std::unique_ptr<TGetRec> CreateFoundItem(const TGetRec& parent, const TFoundLink& link, TUrlRefusal* refusal = nullptr);

// Parses source for item (its ParseSource, ParseTarget and ParseWrite).
// With write set, the rewritten copy of a page (or the untouched copy of a
// class or movie) is written to target, and the item's redirect stub is
// written. After a page was written without a change that counts, its
// ".primary" copy is deleted and its description entry gets Unchanged 1.
// The item's Base is set when the page declares one.
TParseOutcome ParseFile(TGetRec& item, const std::string& source, const std::string& target, bool write,
                        TParseSink& sink);

// The message texts.
inline constexpr const char* kReadErrorText = "Error reading from file: ";
inline constexpr const char* kCreateErrorText = "Error creating file: ";
inline constexpr const char* kWriteErrorText = "Error writing to file: ";
inline constexpr const char* kDiskSpaceText = "Not enough disk space: ";

}  // namespace quarrow
