#pragma once
// TQueueManager drives every download of the program. It owns the download
// queue (items waiting for or in transfer), a pool of clients that fetch one
// item each, and the parse queue of stored pages that wait for link
// extraction on background threads, several at a time. It keeps the Projects' run
// counters, raises the events the front ends show, and offers start, stop,
// suspend, resume, resize and the queue file.
//
// Everything runs on the thread that made the manager (the main thread),
// except the bodies of the parses. Each parser thread checks and extends the
// Projects' visited sets under the engine lock and hands its results back
// through a queued call; every run counter is changed on the main thread.
//
// Files by role: queue_manager.cpp (queue, pool, stop, suspend),
// queue_parsing.cpp (parse queue and hand-back), parser_thread.cpp (one
// parse), parser_pool.cpp (the threads parses run on), item_processing.cpp and item_reply.cpp (one transfer and its
// answer), queue_file.cpp and get_rec_stream.cpp (the queue file).
#include "engine/queue/engine_events.h"
#include "engine/queue/robots_gate.h"
#include "engine/queue/run_archives.h"
#include "engine/queue/run_sessions.h"
#include "engine/urls/get_rec.h"
#include "net/bandwidth.h"
#include "net/net_types.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarrow {

class THTTPClient;
class TParser;
class TRenderHelper;
struct TRenderAnswer;
class TParserPool;
class TSearchWriter;
struct ProjectTree;

class TQueueManager {
public:
    using TItemList = std::list<std::unique_ptr<TGetRec>>;

    // Makes clientCount clients (1 to 100; other values give 1), numbered from 0.
    explicit TQueueManager(int clientCount);
    // Stops the parser thread, frees every item and every client.
    ~TQueueManager();
    TQueueManager(const TQueueManager&) = delete;
    TQueueManager& operator=(const TQueueManager&) = delete;

    // ---- Commands ------------------------------------------------------------

    // Resets the Project's run state, prepares its start address and queues
    // it. False when the address is refused (nothing is queued).
    bool StartProject(TDClass& project);
    // Queues an item (freed instead while a stop runs, or when checkVisited
    // and its address was queued before in this run) and starts a transfer
    // on an idle client, after the Pause setting when usePause.
    void AddItem(std::unique_ptr<TGetRec> item, bool checkVisited, bool usePause);
    // Appends to the parse queue and starts the parser when it may run.
    void AddToParseQueue(std::unique_ptr<TGetRec> item);
    // Starts parser threads on the first waiting pages while fewer than
    // MaxParsers run (and, with LowMemory, the queue holds fewer than 1000
    // items).
    void StartParser();
    // How many pages are parsed at once. Pages are parsed on threads of their
    // own, so that link extraction and page writing keep pace with the
    // transfers; hand-backs arrive in the order the parses end.
    int MaxParsers = DefaultMaxParsers();
    static int DefaultMaxParsers();
    // Parses every waiting page now on this thread; found items are queued.
    void ParseAllNow();
    // Starts a waiting item on every idle client.
    void FillClients();
    // Aborts every transfer and empties both queues.
    void StopAll();
    // The same for one Project; the others go on.
    void StopProject(TDClass& project);
    // While suspended no transfer starts; running ones and parsing go on.
    void SetSuspended(bool flag);
    // Resizes the pool (1 to 100). Busy clients are not removed: the rest of
    // a shrink waits in PendingClients until they end.
    void SetClientCount(int n);
    // Reports an engine message (kind 102); with stop, then StopAll.
    void ReportMessage(const std::string& text, bool stop);

    // The wait before the first retry of a transient failure (time-out, cut
    // connection, 5xx); it doubles with each further retry of the item, up to
    // a minute. Permanent failures (a host that does not resolve, a host that
    // refused before in this run, 4xx) are not retried.
    int RetryDelayMs = 1000;
    // How many times a transient failure is tried in all, for this engine
    // only: -1 follows the ConnRetries setting (0 there: no limit); the
    // command line sets its own without changing the setting.
    int RetryLimit = -1;
    // Seconds to wait before each request but a Project's first, for this
    // engine only: -1 follows the Pause setting; the command line sets its
    // own without changing the setting.
    int PauseSeconds = -1;
    // Stored pages go to the full-text index of the data directory (a
    // writer thread reads their text); false leaves the index alone.
    bool IndexPages = true;
    // Waits until every page stored so far is in the index (a damaged index
    // set aside meanwhile is rebuilt first) and logs what the index writer
    // reported: the command line calls it before its summary.
    void FlushIndex();
    // Kept HTTP/1.1 connections (with compressed replies) for http too in
    // this engine, whatever the KeepAlive setting says.
    bool KeepAlive = false;
    // The bounds of one transfer for this engine only: -1 follows the
    // TransferDeadline (seconds) and UnsizedLimit (MB) settings; the command
    // line sets its own without changing them.
    int TransferDeadline = -1;
    int UnsizedLimit = -1;
    // The most all clients read per second together, in bytes, for this
    // engine only: -1 follows the LimitRate setting (kilobytes), 0 none.
    int64_t RateLimit = -1;
    // The ceiling the clients share now (tests read its plan).
    const TBandwidth& Bandwidth() const { return m_bandwidth; }
    // Cookies that join the login session of every Project this engine
    // starts or resumes (a cookies file given on the command line); they
    // stay in the Project's session when its run ends.
    TCookieJar CommandCookies;
    // A web archive for every Project this engine starts or resumes, in
    // place of their own archive settings (the command line's --warc-file).
    std::optional<TArchiveChoice> ArchiveOverride;
    // The cookies of the Project's login session as its last run in this
    // engine left them; null when it had none.
    const TCookieJar* SessionCookies(const TDClass& project) { return m_sessions.JarOf(&project); }

    // The queue file. SuspendToFile waits for the running parse, parses the
    // waiting pages, writes the queue and stops everything; it raises
    // EInOutError when the file cannot be created or written (the queue is
    // then not stopped). ResumeFromFile queues the items of a queue file
    // whose Project exists in the tree given to SetProjectTree; it raises
    // EInOutError when the file cannot be read and returns what it found
    // wrong in the file (damaged numbers, skipped objects, refused names).
    void SuspendToFile(const std::string& fileName);
    std::vector<std::string> ResumeFromFile(const std::string& fileName);
    void SetProjectTree(const ProjectTree* tree) { m_tree = tree; }

    // Waits for the running parses to end and hands their results back now.
    void WaitForParser();

    // ---- State ---------------------------------------------------------------

    const TItemList& Queue() const { return m_queue; }
    const TItemList& ParseQueue() const { return m_parseQueue; }
    int ClientCount() const { return static_cast<int>(m_clients.size()); }
    THTTPClient& Client(int index) const;
    // True while the client works on an item.
    bool ClientBusy(int index) const;
    // The item a client works on, or nullptr.
    const TGetRec* ClientItem(int index) const;
    bool ParserRunning() const { return !m_parsers.empty(); }
    // How many pages may render at once (the RenderHelpers setting, 1 to 16).
    static int RenderSlots();
    bool Suspended() const { return m_suspended; }
    bool Stopping() const { return m_stopping; }
    int PendingClients() const { return m_pendingClients; }
    // Nothing queued, nothing waiting for the parser or a renderer, no parse
    // or rendering running.
    bool Idle() const {
        return m_queue.empty() && m_parseQueue.empty() && m_parsers.empty() && m_renderQueue.empty() &&
               RenderingCount() == 0;
    }
    // Pages being rendered now and pages waiting for a renderer.
    int RenderingCount() const;
    int RenderWaitingCount() const { return static_cast<int>(m_renderQueue.size()); }
    // "Suspend" when suspended, else "Ready" with an empty queue, else "Download".
    std::string StateText() const;

    // ---- Events --------------------------------------------------------------

    // Status and log lines: a client's own (client set, kinds 0 to 20) and
    // the manager's (client nullptr, kinds 101 to 103).
    std::function<void(THTTPClient* client, const std::string& text, int kind)> OnStatus;
    // An item was added to the queue.
    std::function<void()> OnQueueChanged;
    // change 1: the client with that index was added; 2: the pool shrank to index clients.
    std::function<void(int index, int change)> OnClientsChanged;
    // A file was stored, confirmed or found present (FName names it).
    std::function<void(TGetRec& item)> OnItemDone;
    // Called on the parser thread as a parse begins (tests hold a parse there).
    std::function<void(const TGetRec& item)> BeforeParse;
    // A transfer failed for good: it is not retried and nothing is stored.
    // Stopped transfers and addresses refused by the Project's own rules
    // are not failures.
    std::function<void(TGetRec& item, TItemFailure kind)> OnItemFailed;
    // A page renderer (Projects that run their pages' scripts) took a page or
    // went idle: index counts from 0 below RenderSlots(); url is the page being
    // rendered, empty when the renderer waits.
    std::function<void(int index, const std::string& url)> OnRenderChanged;

    std::string ReadyText = "Ready";
    std::string DownloadingText = "Download";
    std::string SuspendedText = "Suspend";
    std::string ParsingText = "Parsing";

private:
    friend class TParser;

    // One client of the pool with the transfer it works on.
    struct TClientSlot {
        std::unique_ptr<THTTPClient> Client;
        TGetRec* Item = nullptr;  // owned by the queue while the transfer runs
        int TempFd = -1;          // the item's temporary file while the transfer runs (its TempLock owns it)
    };

    // --- queue_manager.cpp ---
    TClientSlot& AddClientSlot();
    void RequestStarts(int count, bool usePause);
    void RunStartRequests();
    // Takes an ended item out of the queue; with startNext the next waiting
    // item starts at once (otherwise the caller calls StartNextAfterFinish).
    std::unique_ptr<TGetRec> ItemFinished(TGetRec& item, bool startNext = true);
    void StartNextAfterFinish();
    std::unique_ptr<TGetRec> TakeFromQueue(const TGetRec& item);
    void ApplyPendingClients();
    void ChangeQueued(TDClass* project, int delta);
    void CountDone(TDClass* project);
    void FinishedIfIdle(TDClass* project);
    void UpdateProgressText(TDClass& project);
    void StatusWord(const std::string& text);
    void RaiseItemDone(TGetRec& item);
    // An item failed for good. A reason puts a log line naming its address;
    // callers that have logged the failure themselves pass none. The cause
    // is what a user is told when it was the start page ("404 Not Found");
    // without one the reason stands for it.
    void RaiseItemFailed(TGetRec& item, TItemFailure kind, const std::string& reason = {},
                         const std::string& cause = {});
    // A stop ends the run of the Project, when it runs.
    static void NoteStopped(TDClass* project);
    bool VisitOnce(TDClass& project, const std::string& url);
    void RetireClients();
    // Whether robots.txt lets the waiting item start now (robots_gate.h);
    // an item that must wait for a Crawl-delay gets its NotBefore.
    bool RobotsLetStart(TGetRec& item, int64_t nowMs);
    void PrepareRobotsClient(THTTPClient& client, const TDClass* project);

    // --- item_processing.cpp ---
    void StartItem(TGetRec& item, TClientSlot& slot, int startDelay);
    void HandleHeader(TGetRec& item, THTTPClient& client);
    void HandleData(TGetRec& item, TClientSlot& slot, const char* buffer, int count);
    void HandleRestart(TGetRec& item, TClientSlot& slot);
    void Disconnect(TClientSlot& slot);

    // --- item_reply.cpp ---
    struct TReply;
    void HandleDone(TGetRec& item, TClientSlot* slot, int result);
    bool ActOnStatus(std::unique_ptr<TGetRec>& item, const TReply& reply);
    void Requeue(std::unique_ptr<TGetRec>& item);
    bool Retry(std::unique_ptr<TGetRec>& item);
    bool ConnectFailureIsFinal(const std::string& host, TConnectFailure failure);
    void WakeForRetries();
    bool Redirect(std::unique_ptr<TGetRec>& item, const TReply& reply);
    bool SessionEnded(std::unique_ptr<TGetRec>& item, const std::string& target);
    void SendToParser(std::unique_ptr<TGetRec>& item, const std::string& source, const std::string& target,
                      bool write);

    // --- queue_parsing.cpp ---
    void HandParseResult(const std::shared_ptr<TParser>& parser);
    void HandBack(const std::shared_ptr<TParser>& parser);
    void ParseDone(std::unique_ptr<TGetRec> item);

    // --- queue_rendering.cpp ---
    // A page of a Project that runs its pages' scripts waits for a renderer;
    // served names the server's copy it is parsed from when rendering fails.
    struct TRenderJob {
        std::unique_ptr<TGetRec> Item;
        std::string Served;
    };
    bool WantsRendering(const TGetRec& item) const;
    void SendToRenderer(std::unique_ptr<TGetRec>& item, const std::string& served);
    void StartRenders();
    void RenderDone(std::size_t slot, TRenderAnswer& answer);
    bool StoreRenderedPage(TGetRec& item, const std::string& html);
    void QueueRequested(const TGetRec& page, const std::vector<std::string>& requested);
    void ParseAsServed(TRenderJob& job);
    // Drops the waiting and running pages of project (all when null); with
    // requeue, they go back into the queue to be fetched again (a suspend
    // writes them into its file).
    void DropRenders(const TDClass* project, bool requeue);
    void EndRenderers();

    // --- queue_indexing.cpp ---
    // A stored page goes to the index writer (made at the first page).
    void IndexStoredPage(const TGetRec& item);
    TSearchWriter& IndexWriter();
    // The index was set aside as damaged: every Project's pages again.
    void RebuildIndex();
    // Writes what the index writer holds (rebuilding first when asked) and ends it.
    void EndIndexWriter();
    void LogIndexLines();

    // --- folder_redirects.cpp ---
    // An address "dir" answered by a redirect to "dir/" is stored as the
    // folder's default document, and "dir" becomes that folder: no stub can
    // take its name. Links to it are written to the default document
    // instead: pages parsed from now on see the folder in this set, pages
    // parsed before are parsed again (FixUp) when the Project's run ends.
    struct TPageRef {
        std::string URL, FName, ContentType;
        int Depth = 0;
    };
    struct TRunPages {
        std::set<std::string> Folders;  // local names of redirected addresses (engine lock)
        std::vector<TPageRef> Written;  // pages written in this run, in parse order
        std::size_t FixUpCount = 0;     // the first of them parsed before the last folder was added
        std::set<std::string> InFlight; // and those being parsed when it was added
    };
    void ForgetRunPages(const TDClass& project);
    void NoteFolderRedirect(TGetRec& item);
    void NoteUnpromisedName(const TGetRec& item);
    void NoteWrittenPage(const TGetRec& item);
    bool StartFixUps(TDClass& project);
    bool RedirectedToFolder(const TDClass* project, const std::string& localName);
    bool HasFolderRedirects(const TDClass* project);

    std::unique_ptr<TSearchWriter> m_indexWriter;  // ended first in the destructor: it logs through m_context
    std::atomic<bool> m_indexReplaced{false};      // the writer set a damaged index aside: rebuild it
    std::mutex m_indexLogLock;
    std::vector<std::string> m_indexLog;           // the writer's lines, for the log on this thread
    std::mutex m_lock;  // the engine lock: Visited sets, the parsers' stop flags
    std::unique_ptr<QObject> m_context;  // receives the parser's queued calls
    TItemList m_queue;
    TItemList m_parseQueue;
    std::vector<std::unique_ptr<TClientSlot>> m_clients;
    std::vector<std::unique_ptr<TClientSlot>> m_retired;  // removed, freed outside their events
    std::vector<std::shared_ptr<TParser>> m_parsers;  // running parses, in the order they started
    std::unique_ptr<TParserPool> m_parserPool;        // the threads they run on
    std::atomic<bool> m_stopping{false};
    bool m_suspended = false;
    bool m_holdParser = false;   // no parse starts (suspending to a file)
    int m_pendingClients = 0;
    std::deque<int> m_startRequests;  // start delays of requested starts
    bool m_starting = false;          // RunStartRequests is on the stack
    bool m_destroying = false;
    uint64_t m_stops = 0;  // StopAll calls so far: a loop that queues notices a stop inside it
    std::set<std::string> m_refusedHosts;  // hosts that refused a connection in this run
    TRunSessions m_sessions;               // the login sessions of the Projects that run
    TBandwidth m_bandwidth;                // the ceiling every client reads under
    TRobotsGate m_robots;                  // the robots.txt of the servers of Projects that obey them
    TRunArchives m_archives;               // the web archives of the Projects that run
    std::unique_ptr<QTimer> m_retryTimer;  // wakes the start loop when a retried item's wait ends
    const ProjectTree* m_tree = nullptr;
    std::map<const TDClass*, TRunPages> m_runPages;
    std::deque<TRenderJob> m_renderQueue;
    std::vector<std::unique_ptr<TRenderHelper>> m_renderers;
    std::vector<TRenderJob> m_rendering;  // the page of each renderer (no item: idle)
    bool m_renderUnusable = false;        // the program could not be run: pages are stored as served
};

// Milliseconds of a monotonic clock of the engine (never 0), for retry waits.
int64_t EngineClockMs();

// The free form of TQueueManager::StartProject used by the front ends and
// the scheduler.
inline bool StartProject(TQueueManager& manager, TDClass& project) { return manager.StartProject(project); }

}  // namespace quarrow
