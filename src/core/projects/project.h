#pragma once
// Tree items: the common base of folders and Projects, and the Project
// (TDClass), which holds the start address and every rule of one download.
// Templates are Projects too.
#include "platform/date_time.h"
#include "platform/sorted_string_list.h"
#include "projects/object_stream.h"
#include "projects/project_encodings.h"
#include "projects/site_map_merge.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class TDContainer;
struct TProjectRun;

constexpr int kKindFolder = 101;
constexpr int kKindProject = 102;

// An item of the Project tree.
class TDVClass : public TClass {
public:
    int Kind = 0;         // kKindFolder or kKindProject; never stored
    std::string Caption;  // the text shown in the tree
    int StreamType() const override { return kTypeOther; }
};

// The words of addresses that end a login session: logout, log-out, logoff,
// signout, sign-out.
std::vector<std::string> DefaultSessionExclude();

class TDClass : public TDVClass {
public:
    // Numbers 0, texts empty, flags false, RProt -1, the extension lists
    // taken from DefaultTemplate when there is one. No identifier is
    // allocated and the factory defaults are not applied.
    TDClass();
    ~TDClass() override;
    TDClass(const TDClass&) = delete;
    TDClass& operator=(const TDClass&) = delete;

    int StreamType() const override { return kTypeProject; }
    void ReadFrom(TAnStream& stream) override;
    // Writes the 63 keys and nothing else: writing the object text (to the
    // clipboard, for a snapshot) never touches the disk; the site map is
    // saved by SaveSiteMap.
    void WriteTo(TAnStream& stream) override;

    // Copies the settings, identity and statistics of other (not Kind, the
    // run-time counters, OnNotify, SiteMap or Visited). Lists are copied.
    void Assign(const TDClass& other);
    // Applies the factory defaults; Caption, IID, URL, the times, the
    // statistics and the run-time fields stay.
    void ResetToDefaults();

    // The site map: the full local paths of the files stored for this
    // Project, kept in "<IID>.map" in the data directory. Other processes
    // may change the file meanwhile: this Project keeps what it changed
    // since it read the file (SiteMapChanges), and a save applies only that.
    const SortedStringList& GetSiteMap();
    // Adds an entry (trimmed); returns its position, or -1 for empty text.
    int AddToSiteMap(const std::string& text);
    // Takes an entry out (its file was deleted); false when it is not listed.
    bool RemoveFromSiteMap(std::string_view entry);
    // Takes out every entry this process lists (their files were deleted);
    // entries another process stored meanwhile stay in the file.
    void ClearSiteMap();
    // Writes the changes when there are any: under the data directory's
    // lock the file is read again, the changes are applied to it, the result
    // is written atomically and becomes the list. On failure (the lock, a
    // file that exists but cannot be read, the write) the file stays as it
    // was and the changes are kept for the next save.
    bool SaveSiteMap();
    // Removes the file (the Project is deleted) and forgets the changes.
    void DeleteSiteMap();
    std::string SiteMapFileName() const;

    // --- stored fields, in stream order ---
    int IID = 0;
    std::string URL;
    std::string Img;
    int Lev = 0;  // link depth; + 1000000 when the level limit is off
    std::string Srv;
    int When = 0;  // 0 manually, 1 daily, 2 weekly, 3 monthly, 4 yearly, 5 interval
    int Hour = 0;
    int Minute = 0;
    int Weekday = 0;
    int Day = 0;
    int Month = 0;
    std::string User;
    std::string Psw;
    bool ThisWay = false;
    bool LimBSize = false;
    bool LimBTSize = false;
    bool LimBNumber = false;
    int LimSize = 0;    // KB
    int LimTSize = 0;   // KB
    int LimNumber = 0;  // files
    bool EnableScript = false;
    bool EnableJava = false;
    bool SrvImg = false;  // stored as 1 (true) or 2 (false)
    int FMGroup = 0;
    int FM3Lev = 0;
    bool LTranslate = false;  // true: no link translation
    int LTMethod = 0;
    bool Once = false;
    int pswMethod = 0;
    TFileTypes FileTypes;  // Text, Images, Video, Audio, Archive, User Defined, Other
    int RSrvsBx = 0;
    std::vector<std::string> RSrvsIn;
    std::vector<std::string> RSrvsEx;
    int RPathBx = 0;
    std::vector<std::string> RPathIn;
    std::vector<std::string> RPathEx;
    int RFileBx = 0;
    std::vector<std::string> RFileIn;
    std::vector<std::string> RFileEx;
    int RProtBx = 0;
    int RProt = -1;  // bit 0 HTTP, bit 1 FTP, bit 2 local files
    TDateTime LastStart = 0;
    TDateTime LastEnd = 0;
    int S200 = 0;
    int S304 = 0;
    int S400 = 0;
    int SErr = 0;
    int SAbr = 0;
    int SPar = 0;
    // https hosts whose certificates this Project's runs take without
    // verification (blanks, commas or semicolons between names). Stored
    // under its own key, written only when not empty, so Projects without
    // it keep the older form and older copies pass the key over.
    std::string TrustedHosts;
    // Stored names get the extension of their type when they do not end in
    // it ("style.css?v=1" is kept as "style.css@v=1.css"), so that a browser
    // reading the copy from disk knows each file's type. Stored only when
    // set, as TrustedHosts is.
    bool AdjustExtension = false;
    // Each stored page is also opened in the browser engine: its scripts run
    // and the page is stored as they left it, with everything it asked for
    // (docs/render-helper.md). Stored only when set, as TrustedHosts is.
    bool RenderScripts = false;
    // Each run also writes what its clients sent and received as a web
    // archive: WARC files "WarcStem-00000.warc.gz", ... (a relative stem lies
    // in the folder's download directory), a new file past WarcMaxSize MB
    // (0: 1024), and with WarcCdx the CDXJ index "WarcStem.cdxj" beside them
    // (docs/web-archives.md). Each stored only when set, as TrustedHosts is.
    bool WarcWrite = false;
    std::string WarcStem;
    int WarcMaxSize = 0;
    bool WarcCdx = true;
    // While the Project has a login session (engine/queue/project_session.h),
    // addresses whose path or query holds one of these words are not
    // followed: they would end the session. Stored only when changed from
    // the default list.
    std::vector<std::string> SessionEx = DefaultSessionExclude();
    // The User-Agent line this Project's requests send instead of the
    // program's (empty: the program's). Stored only when set.
    std::string UserAgent;
    // Header lines ("Name: value") every http request of this Project
    // carries; one of the same name as a line the request makes replaces it.
    // Stored only when set.
    std::vector<std::string> Headers;
    // Each server's robots.txt is read before anything else is asked of it,
    // and what it keeps from Quarrow is not fetched (engine/urls/robots_rules.h).
    // Stored only when set.
    bool Robots = false;

    // --- run-time fields, never stored ---
    TDContainer* FolderNode = nullptr;  // the folder that holds the Project
    std::string ProgressText;
    int QueuedCount = 0;
    int DoneCount = 0;
    int64_t BytesLoaded = 0;
    int ActiveCount = 0;
    // Notifications of the download engine: the code, and with it a value
    // (the block length with the bytes notification, 0 with the others).
    std::function<void(TDClass*, int code, int64_t value)> OnNotify;
    // What the current or last run in this process came to, kept by the
    // download engine (engine/queue/project_run.h); null before the first.
    std::shared_ptr<TProjectRun> Run;
    // The run uses a login session: SessionEx applies.
    bool HasSession = false;
    std::unique_ptr<SortedStringList> SiteMap;  // read from the file by its first use
    SiteMapChangeSet SiteMapChanges;  // since the file was read or last saved
    size_t SiteMapReadDigest = 0;     // of the file's text as last read or written here
    bool SiteMapDirty = false;
    // Addresses queued in the current run. Case-sensitive: two addresses
    // that differ in case are different files here.
    SortedStringList Visited{true};

private:
    SortedStringList& loadedSiteMap();
};

// Whether this Project's runs take host's certificate without verification.
bool ProjectTrustsHost(const TDClass& project, const std::string& host);

// The factory extension list of a category (CR LF between lines).
std::string FactoryExtensions(int category);

// Shortens a Caption read from a stream: more than 50 characters become the
// first 47 and "...".
std::string ShortenCaption(const std::string& caption);

// The next Project identifier; 1 at program start.
extern int NextIID;
// Takes NextIID and increases it.
int AllocateIID();
// Raises NextIID above iid.
void NoteIID(int iid);

// The Project whose settings new Projects start from (owned by the template
// list).
extern TDClass* DefaultTemplate;

}  // namespace quarrow
