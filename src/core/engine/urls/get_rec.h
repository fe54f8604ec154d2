#pragma once
// The download item: one address to fetch for a Project, with its local
// names, its place in the link tree and the state of its transfer.
#include "engine/urls/url_mapping.h"
#include "platform/file_lock.h"
#include "projects/object_stream.h"
#include "projects/project.h"

#include <memory>
#include <string>

namespace quarrow {

class THTTPClient;
class TParser;

class TGetRec : public TClass {
public:
    // All texts empty, all flags false, Lev and Depth 0, no Project, and
    // RetriesLeft taken from the ConnRetries setting.
    TGetRec();

    int StreamType() const override { return kTypeDownloadItem; }
    // The queue-file record (get_rec_stream.cpp): the saved fields below, the
    // Project as its IID.
    void ReadFrom(TAnStream& stream) override;
    void WriteTo(TAnStream& stream) override;

    // Brings URL into canonical form, takes the user information out into
    // URLPsw, asks the Project's URL filter (http and ftp only) and sets
    // FName, Path, RFile and Depth under the root of the Project's folder.
    // PostData is cleared first. False: the scheme is not http, ftp or file,
    // the filter refused the address, or its local name would leave the root;
    // the local names then keep what they held and the caller drops the item.
    // refusal (optional) tells which; UnsafeName and NameTooLong refusals
    // deserve a log line (RefusalMessage). Without a Project no filter runs and the
    // PathPrefix setting is the root.
    bool PrepareUrl(TUrlRefusal* refusal = nullptr);

    // --- saved in queue files ---
    std::string URL;        // the address; canonical after PrepareUrl
    bool Img = false;       // true for every item of a Project run; false: only HTML answers are kept
    int Lev = 0;            // remaining link levels
    bool Srv = false;       // true for the start item, inherited by found items
    std::string FName;      // full local path
    std::string Path;       // FName before its last "/"
    std::string RFile;      // FName after its last "/"
    int Depth = 0;          // folders between the root and FName
    std::string Temp;       // temporary file that receives the transfer
    std::string Base;       // base address declared by the page itself
    std::string InitWay;    // inherited from the parent item; empty for start items
    bool JavaClass = false; // a Java class file
    bool IsImage = false;   // found through an embedding tag, not a hyperlink
    std::string URLPsw;     // user information taken out of the address
    std::string Referer;    // address of the page the item was found in
    std::string PostData;   // body of a POST request
    TDClass* Project = nullptr;  // the owning Project (not owned); saved as its IID

    // --- in memory only ---
    THTTPClient* Client = nullptr;  // the client that fetches the item
    bool Busy = false;              // from the start of the transfer until it ends
    std::string ContentType;        // of the answer or of the stored file
    TFTRec* FileGroup = nullptr;    // the Project's file-type category the item matched
    int RetriesLeft = 0;
    int RetriesDone = 0;            // transient failures retried so far; each doubles the wait
    int64_t NotBefore = 0;          // a retried item waits until this time (ms of the engine's clock)
    std::string RedirectFrom;       // old local name of a redirected item
    int RedirectDepth = 0;          // old Depth of a redirected item
    std::string ParseSource;        // link extraction: the file to read,
    std::string ParseTarget;        // the file to write,
    bool ParseWrite = false;        // and whether to write it
    TParser* Parser = nullptr;      // the parser thread while it works on this item
    bool NotifyOnly = false;        // in the parser's hand-back list: only raise OnItemDone
    int Redirects = 0;              // redirects followed so far; a chain ends after kMaxRedirects
    bool Whole = true;              // read from a queue file with its last key: not cut off
    bool FixUp = false;             // a stored page parsed again only to rewrite links to redirected folders
    bool KeepStoredName = false;    // the file is stored under its name already: no extension is added to it
    bool Rendered = false;          // the page is parsed from its rendered document: its server copy stays
    // Temp, open with a shared lock from its creation until it is removed
    // (after the parser has read it), so that another running copy clearing
    // its leftovers (ClearTempFiles) leaves it alone. Copies share it.
    std::shared_ptr<FileLock> TempLock;
};

// The log line for an address refused because its local name would leave
// the download directory.
std::string UnsafeNameMessage(const std::string& address);

// The log line for a refusal that deserves one (UnsafeName, NameTooLong);
// empty for the others, which are the Project's own choices.
std::string RefusalMessage(TUrlRefusal refusal, const std::string& address);

}  // namespace quarrow
