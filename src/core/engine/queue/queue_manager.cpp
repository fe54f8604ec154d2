/*
 * Runs the download queue and the client pool on the main thread. Items enter through StartProject
 * or AddItem, which mark their address visited, raise the Project's queued count and ask for
 * starts. Start requests are kept as delays and served by RunStartRequests, which pairs the first
 * startable item with the first idle client; items held back by a retry wait or robots.txt arm a
 * single-shot timer that asks again. ItemFinished takes an ended item out, lowers the count and
 * asks for the next start, and FinishedIfIdle ends a Project's run once its queued and active
 * counts are both zero. StopAll and StopProject abort transfers and empty the queues while
 * m_stopping is set, so AddItem drops items meanwhile.
 */
#include "engine/queue/queue_manager.h"
#include "engine/queue/render_helper.h"

#include "engine/queue/parser_pool.h"
#include "engine/queue/project_run.h"
#include "engine/queue/parser_thread.h"
#include "search/search_writer.h"
#include "net/http_client.h"
#include "config/settings.h"
#include "platform/file_lock.h"

#include <QTimer>

#include <unistd.h>

#include <algorithm>

namespace quarrow {

// The +1 keeps the result above 0, so a NotBefore of 0 can mean "no wait", as WakeForRetries and
// RobotsLetStart read it.
int64_t EngineClockMs() {
    // A function-local static is made once, at the first call, so the clock counts from the
    // engine's first use, not from program start.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed() + 1;
}

namespace {
// The pool bounds: the constructor falls back to kMinClients outside them, and SetClientCount
// ignores such sizes.
constexpr int kMinClients = 1;
constexpr int kMaxClients = 100;
}  // namespace

TQueueManager::TQueueManager(int clientCount)
    : m_context(std::make_unique<QObject>()), m_parserPool(std::make_unique<TParserPool>()) {
    // Every page waiting for the parser keeps its temporary file open (and
    // locked), besides the clients' sockets.
    RaiseOpenFileLimit();
    // The robots.txt gate fetches through clients set up like the engine's own (proxy, agent,
    // time-out); see PrepareRobotsClient.
    m_robots.PrepareClient = [this](THTTPClient& client, const TDClass* project) {
        PrepareRobotsClient(client, project);
    };
    // When robots.txt waits settle, a start is asked for every client, since items held back may
    // now go.
    m_robots.OnSettled = [this] { RequestStarts(ClientCount(), false); };
    m_robots.OnLog = [this](const std::string& text) { ReportMessage(text, false); };
    // For example, 0 or 101 both give a single client.
    if (clientCount < kMinClients || clientCount > kMaxClients) clientCount = kMinClients;
    for (int i = 0; i < clientCount; ++i) AddClientSlot();
    m_archives.OnMessage = [this](const std::string& text) { ReportMessage(text, false); };
}

// m_destroying is set first so that ReportMessage stays silent and a queued index rebuild does
// nothing during the teardown.
TQueueManager::~TQueueManager() {
    m_destroying = true;
    m_stopping = true;
    m_sessions.SaveAll();
    EndRenderers();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Stop flags are set under the engine lock, as parser threads read them; all parsers are
        // then joined before the index writer ends.
        for (auto& parser : m_parsers) parser->StopRequested = true;
    }
    for (auto& parser : m_parsers) parser->Join();
    // The pages stored so far go into the index before the engine ends.
    EndIndexWriter();
    // Running transfers end without their done events: nothing is counted
    // or reported any more.
    for (auto& slot : m_clients) {
        if (!slot->Item) continue;
        // The name is copied first so that it is still at hand after Disconnect and Abort.
        const std::string temp = slot->Item->Temp;
        Disconnect(*slot);
        slot->Client->Abort();
        if (!temp.empty()) ::unlink(temp.c_str());
    }
    m_context.reset();  // drops a pending hand-back call with its items
    m_parsers.clear();
    m_parserPool.reset();
    m_queue.clear();
    m_parseQueue.clear();
}

// Slots are numbered by their position at creation, so the first client has Index 0; its status
// lines reach OnStatus with the client set.
TQueueManager::TClientSlot& TQueueManager::AddClientSlot() {
    auto slot = std::make_unique<TClientSlot>();
    slot->Client = std::make_unique<THTTPClient>();
    slot->Client->Index = static_cast<int>(m_clients.size());
    slot->Client->OnStatus = [this](THTTPClient& client, const std::string& text, int kind) {
        if (OnStatus) OnStatus(&client, text, kind);
    };
    m_clients.push_back(std::move(slot));
    return *m_clients.back();
}

// at() throws std::out_of_range for an index outside the pool.
THTTPClient& TQueueManager::Client(int index) const { return *m_clients.at(static_cast<size_t>(index))->Client; }

bool TQueueManager::ClientBusy(int index) const { return m_clients.at(static_cast<size_t>(index))->Item != nullptr; }

const TGetRec* TQueueManager::ClientItem(int index) const { return m_clients.at(static_cast<size_t>(index))->Item; }

std::string TQueueManager::StateText() const {
    if (m_suspended) return SuspendedText;
    return m_queue.empty() ? ReadyText : DownloadingText;
}

// ---- Counters and events -----------------------------------------------------------

void TQueueManager::UpdateProgressText(TDClass& project) {
    // For example, DoneCount 3 and QueuedCount 10 give "3 / 10".
    project.ProgressText = std::to_string(project.DoneCount) + " / " + std::to_string(project.QueuedCount);
}

void TQueueManager::ChangeQueued(TDClass* project, int delta) {
    if (!project) return;
    // Clamped at zero: a count of 0 with delta -1 stays 0. Every change then checks whether the
    // run has ended.
    project->QueuedCount = std::max(0, project->QueuedCount + delta);
    UpdateProgressText(*project);
    NotifyProject(*project, pnCounters);
    FinishedIfIdle(project);
}

void TQueueManager::CountDone(TDClass* project) {
    if (!project) return;
    ++project->DoneCount;
    UpdateProgressText(*project);
    NotifyProject(*project, pnCounters);
    FinishedIfIdle(project);
}

void TQueueManager::FinishedIfIdle(TDClass* project) {
    if (!project || project->QueuedCount != 0 || project->ActiveCount != 0) return;
    // Outside a stop, pages to be parsed again keep the run going; the run ends later, when they
    // are done.
    if (!m_stopping && !m_destroying && StartFixUps(*project)) return;
    ForgetRunPages(*project);
    // Cookies the servers sent renew the session the next run begins with.
    m_sessions.Save(*project);
    m_archives.End(project);
    // The end time is on the engine clock, like the other run times.
    if (project->Run) project->Run->EndMs = EngineClockMs();
    NotifyProject(*project, pnFinished);
}

void TQueueManager::StatusWord(const std::string& text) {
    if (OnStatus) OnStatus(nullptr, text, skStatusWord);
}

void TQueueManager::ReportMessage(const std::string& text, bool stop) {
    // Nothing is reported once the destructor has begun.
    if (m_destroying) return;
    if (OnStatus) OnStatus(nullptr, text, skLogLine);
    if (stop) StopAll();
}

// Only the start item has no referring page (a redirect keeps it so).
void TQueueManager::RaiseItemDone(TGetRec& item) {
    // Marks the start page as stored, which stops later start-page failures from overwriting
    // StartCause.
    if (item.Project && item.Project->Run && item.Referer.empty()) item.Project->Run->StartStored = true;
    IndexStoredPage(item);
    if (OnItemDone) OnItemDone(item);
}

void TQueueManager::RaiseItemFailed(TGetRec& item, TItemFailure kind, const std::string& reason,
                                    const std::string& cause) {
    if (!reason.empty()) ReportMessage("Failed: " + item.URL + " - " + reason, false);
    if (TProjectRun* run = item.Project ? item.Project->Run.get() : nullptr) {
        // Failures are counted per kind, indexed by the enum's value.
        ++run->Failures[static_cast<size_t>(kind)];
        // Only the start item (no referring page), and only while it has not been stored, sets the
        // cause a user is told.
        if (item.Referer.empty() && !run->StartStored) {
            std::string why = !cause.empty() ? cause : reason;
            // "HTTP/1.1 404 Not Found" says "404 Not Found" to a user.
            if (why.starts_with("HTTP/") && why.find(' ') != std::string::npos) why.erase(0, why.find(' ') + 1);
            // For example, an empty cause and reason give "The start page failed: " followed by
            // the kind's name.
            if (why.empty()) why = std::string("The start page failed: ") + FailureName(kind) + ".";
            run->StartCause = why;
        }
    }
    if (OnItemFailed) OnItemFailed(item, kind);
}

void TQueueManager::NoteStopped(TDClass* project) {
    // A run counts as stopped only when work was still queued or active.
    if (project && project->Run && (project->QueuedCount > 0 || project->ActiveCount > 0)) project->Run->Stopped = true;
}

bool TQueueManager::VisitOnce(TDClass& project, const std::string& url) {
    int index = 0;
    // True only the first time an address is seen; the address is added then.
    if (project.Visited.Find(url, index)) return false;
    project.Visited.Add(url);
    return true;
}

// ---- Starting a Project and queueing --------------------------------------------

bool TQueueManager::StartProject(TDClass& project) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Under the engine lock, since parser threads check and extend Visited.
        project.Visited.Clear();
        m_runPages.erase(&project);
    }
    auto item = std::make_unique<TGetRec>();
    item->URL = project.URL;
    item->Img = true;
    item->Srv = true;
    item->JavaClass = false;
    item->Lev = project.Lev;
    item->Project = &project;
    item->Busy = false;

    // Fixed for every run: no single-file size limit, the start server's
    // images allowed, no "this way only".
    project.LimBSize = false;
    project.SrvImg = true;
    project.ThisWay = false;
    project.DoneCount = 0;
    project.QueuedCount = 0;
    project.BytesLoaded = 0;
    // The per-status counters of the last run start again from zero.
    project.S200 = project.S304 = project.S400 = project.SErr = project.SAbr = project.SPar = 0;
    UpdateProgressText(project);

    TUrlRefusal refusal = TUrlRefusal::None;
    // A refused address queues nothing and leaves the run unstarted; the message is logged only
    // when it has text.
    if (!item->PrepareUrl(&refusal)) {
        if (const std::string message = RefusalMessage(refusal, item->URL); !message.empty()) ReportMessage(message, false);
        return false;
    }
    project.LastStart = NowDateTime();
    // Run, session and archive begin before AddItem, which may start the transfer at once; Visited
    // was just cleared, so the start address is always queued.
    BeginRun(project, false);
    m_sessions.Begin(project, CommandCookies);
    m_archives.Begin(project, ArchiveOverride);
    AddItem(std::move(item), true, false);
    return true;
}

void TQueueManager::AddItem(std::unique_ptr<TGetRec> item, bool checkVisited, bool usePause) {
    if (!item || m_stopping) return;
    // A pending shrink is applied before anything else.
    if (m_pendingClients > 0) SetClientCount(m_pendingClients);
    TDClass* project = item->Project;
    bool queue = true;
    if (project) {
        std::lock_guard<std::mutex> guard(m_lock);
        int index = 0;
        // With checkVisited a known address is dropped, and the item is freed as the function
        // returns; without it, the address is recorded anyway.
        if (checkVisited && project->Visited.Find(item->URL, index)) queue = false;
        else project->Visited.Add(item->URL);
    }
    if (queue) {
        m_queue.push_back(std::move(item));
        ChangeQueued(project, +1);
        if (OnQueueChanged) OnQueueChanged();
    }
    // While suspended the item is queued but no start is asked for.
    if (m_suspended) return;
    RequestStarts(1, usePause);
    StatusWord(m_queue.empty() ? ReadyText : DownloadingText);
}

void TQueueManager::FillClients() {
    if (OnQueueChanged) OnQueueChanged();
    RequestStarts(ClientCount(), true);
    StartParser();
}

// Starts are requested and served by one loop, so that an item that ends
// at once (a file found present, a local file, a refused start) lets the
// next one start without the stack growing with every item.
void TQueueManager::RequestStarts(int count, bool usePause) {
    // PauseSeconds wins when 0 or more, else Params.Pause, clamped at 0: PauseSeconds -1 and Pause
    // 2 give 2 seconds; without usePause 0.
    const int delay = usePause ? std::max(0, PauseSeconds >= 0 ? PauseSeconds : Params.Pause) : 0;
    for (int i = 0; i < count; ++i) m_startRequests.push_back(delay);
    RunStartRequests();
}

void TQueueManager::RunStartRequests() {
    // An item that ends at once calls back into RequestStarts from StartItem; the guard makes that
    // call only append, and this outer loop serves the request.
    if (m_starting) return;
    m_starting = true;
    while (!m_startRequests.empty()) {
        const int delay = m_startRequests.front();
        m_startRequests.pop_front();
        // Requests made while suspended, stopping or destroying are dropped, not kept for later.
        if (m_suspended || m_stopping || m_destroying) continue;
        const int64_t now = EngineClockMs();
        // RobotsLetStart may set an item's NotBefore while the search passes it.
        auto waiting = std::find_if(m_queue.begin(), m_queue.end(), [this, now](const auto& i) {
            return !i->Busy && i->NotBefore <= now && RobotsLetStart(*i, now);
        });
        // With no startable item the request is dropped; the retry timer asks again when the first
        // wait ends.
        if (waiting == m_queue.end()) {
            WakeForRetries();
            continue;
        }
        auto idle = std::find_if(m_clients.begin(), m_clients.end(), [](const auto& s) { return !s->Item; });
        // With no idle client the request is dropped; each finished item asks for another start.
        if (idle == m_clients.end()) continue;
        StartItem(**waiting, **idle, delay);
    }
    m_starting = false;
}

// When the queue holds only items waiting to be retried, the start loop runs
// again as the first of them may go.
void TQueueManager::WakeForRetries() {
    // The earliest NotBefore of the items not busy; 0 marks an item without a wait.
    int64_t first = INT64_MAX;
    for (const auto& item : m_queue)
        if (!item->Busy && item->NotBefore > 0) first = std::min(first, item->NotBefore);
    if (first == INT64_MAX) return;
    if (!m_retryTimer) {
        m_retryTimer = std::make_unique<QTimer>();
        m_retryTimer->setSingleShot(true);
        // With m_context as the connection's context, the timeout lambda no longer runs once
        // m_context is destroyed.
        QObject::connect(m_retryTimer.get(), &QTimer::timeout, m_context.get(),
                         [this] { RequestStarts(ClientCount(), false); });
    }
    // For example, a first NotBefore of 5000 at 4200 waits 800 ms; a time already past gives 0.
    const int64_t wait = std::max<int64_t>(0, first - EngineClockMs());
    // A running timer is restarted only when it would fire later than needed, so the earliest wait
    // wins.
    if (!m_retryTimer->isActive() || m_retryTimer->remainingTime() > wait) m_retryTimer->start(static_cast<int>(wait));
}

// Matches by address identity; nullptr when the item is not in the queue.
std::unique_ptr<TGetRec> TQueueManager::TakeFromQueue(const TGetRec& item) {
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->get() != &item) continue;
        std::unique_ptr<TGetRec> taken = std::move(*it);
        m_queue.erase(it);
        return taken;
    }
    return nullptr;
}

std::unique_ptr<TGetRec> TQueueManager::ItemFinished(TGetRec& item, bool startNext) {
    std::unique_ptr<TGetRec> taken = TakeFromQueue(item);
    // The count is lowered whether or not the item was found in the queue.
    ChangeQueued(item.Project, -1);
    StartParser();
    StatusWord(m_queue.empty() ? ReadyText : DownloadingText);
    if (startNext) StartNextAfterFinish();
    return taken;
}

void TQueueManager::StartNextAfterFinish() {
    if (m_stopping || m_suspended) return;
    ApplyPendingClients();
    RequestStarts(1, true);
}

// ---- Stopping and suspending -----------------------------------------------------

void TQueueManager::StopAll() {
    // Stopped is noted before the queues empty, as NoteStopped reads the counts still above zero.
    for (const auto& item : m_queue) NoteStopped(item->Project);
    for (const auto& item : m_parseQueue) NoteStopped(item->Project);
    for (const auto& parser : m_parsers)
        if (parser->Item) NoteStopped(parser->Item->Project);
    m_stopping = true;
    // A loop that queues compares this count before and after to notice a stop inside it.
    ++m_stops;
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (m_clients[i]->Item) m_clients[i]->Client->Abort();
    // A client that did not end its transfer on Abort lets go of its item;
    // the others close the connection or FTP session they kept.
    for (auto& slot : m_clients) {
        if (slot->Item) Disconnect(*slot);
        else slot->Client->CloseKeptConnection();
    }
    m_startRequests.clear();
    m_refusedHosts.clear();
    if (m_retryTimer) m_retryTimer->stop();
    // The moved-from list is cleared so that m_queue is surely empty; each item then lowers its
    // Project's count.
    TItemList queue = std::move(m_queue);
    m_queue.clear();
    for (auto& item : queue) ChangeQueued(item->Project, -1);
    queue.clear();
    TItemList parsing = std::move(m_parseQueue);
    m_parseQueue.clear();
    for (auto& item : parsing) {
        if (!item->Project) continue;
        // Each waiting page counts as active work of its Project.
        item->Project->ActiveCount = std::max(0, item->Project->ActiveCount - 1);
        FinishedIfIdle(item->Project);
    }
    parsing.clear();
    DropRenders(nullptr, false);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& parser : m_parsers) parser->StopRequested = true;
        m_runPages.clear();  // a stopped run's pages are not parsed again
    }
    // m_stopping is set only for the length of the stop.
    m_stopping = false;
    ApplyPendingClients();
    StatusWord(StateText());
}

void TQueueManager::StopProject(TDClass& project) {
    NoteStopped(&project);
    m_stopping = true;
    // Busy items end through their own done events, which take them out.
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (m_clients[i]->Item && m_clients[i]->Item->Project == &project) m_clients[i]->Client->Abort();
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        // Busy items stay; their aborted transfers end through their done events.
        if ((*it)->Project == &project && !(*it)->Busy) {
            // Counts change here without events; the +1 and -1 below raise them once.
            project.QueuedCount = std::max(0, project.QueuedCount - 1);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_parseQueue.begin(); it != m_parseQueue.end();) {
        if ((*it)->Project == &project) {
            project.ActiveCount = std::max(0, project.ActiveCount - 1);
            it = m_parseQueue.erase(it);
        } else {
            ++it;
        }
    }
    DropRenders(&project, false);
    // Raises the progress event and, when nothing is left, the finished one.
    ++project.QueuedCount;
    // For example, with 0 left, the +1 makes 1 and this brings it back to 0, so FinishedIfIdle
    // runs once.
    ChangeQueued(&project, -1);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& parser : m_parsers)
            if (parser->Item && parser->Item->Project == &project) parser->StopRequested = true;
        m_runPages.erase(&project);
    }
    m_stopping = false;
    ApplyPendingClients();
    FillClients();
    StartParser();
    StatusWord(StateText());
}

void TQueueManager::SetSuspended(bool flag) {
    m_suspended = flag;
    // Resuming fills every idle client; suspending only changes the state text.
    if (!flag) FillClients();
    const std::string text = StateText();
    StatusWord(text);
    if (OnStatus) OnStatus(nullptr, text, skSuspendState);
}

// ---- The client pool ---------------------------------------------------------------

void TQueueManager::ApplyPendingClients() {
    if (m_pendingClients > 0) SetClientCount(m_pendingClients);
}

void TQueueManager::SetClientCount(int n) {
    // Sizes out of range are ignored and leave the pending size unchanged.
    if (n < kMinClients || n > kMaxClients) return;
    const int size = ClientCount();
    if (n == size) {
        m_pendingClients = 0;
        return;
    }
    if (n > size) {
        // Growing adds slots at the end and fills them at once.
        for (int i = size; i < n; ++i) {
            AddClientSlot();
            if (OnClientsChanged) OnClientsChanged(i, 1);
        }
        m_pendingClients = 0;
        FillClients();
        return;
    }
    // A client may be removed from inside its own done event: it is freed
    // later, outside of it.
    while (ClientCount() > n && !m_clients.back()->Item) {
        m_retired.push_back(std::move(m_clients.back()));
        m_clients.pop_back();
        if (OnClientsChanged) OnClientsChanged(ClientCount(), 2);
    }
    // Retired slots are freed from a zero-delay timer, outside any client's event.
    if (!m_retired.empty()) QTimer::singleShot(0, m_context.get(), [this] { RetireClients(); });
    // A target not yet reached stays pending until ApplyPendingClients runs after later finishes.
    m_pendingClients = ClientCount() == n ? 0 : n;
    StartParser();
}

void TQueueManager::RetireClients() { m_retired.clear(); }

// ---- robots.txt ------------------------------------------------------------------------

bool TQueueManager::RobotsLetStart(TGetRec& item, int64_t nowMs) {
    int64_t notBefore = 0;
    // Anything but rvWait lets the item start.
    if (m_robots.Check(item, nowMs, notBefore) != TRobotsGate::rvWait) return true;
    if (notBefore > 0) item.NotBefore = notBefore;  // the retry timer wakes the loop then
    return false;
}

void TQueueManager::PrepareRobotsClient(THTTPClient& client, const TDClass* project) {
    client.ProxyType = Params.ProxyType;
    client.ProxyHost = Params.ProxyAddr;
    client.ProxyPort = Params.ProxyPort;
    client.ProxyUser = HTTPUser;
    client.ProxyPassword = HTTPPass;
    // A Project's own user agent and headers go with its robots.txt request.
    client.UserAgent = project && !project->UserAgent.empty() ? project->UserAgent : UAgent;
    client.ExtraHeaders = project ? project->Headers : std::vector<std::string>{};
    client.TimeOut = Params.TimeOut;
    // Robots fetches keep no connection and send no login credentials.
    client.KeepAlive = false;
    client.UserName.clear();
    client.Password.clear();
    // Certificates are accepted without checks only on secure connections to a host trusted
    // generally or by the Project.
    client.AcceptAnyCertificate =
        client.Secure && (CertificateTrusted(client.Host) || (project && ProjectTrustsHost(*project, client.Host)));
}

}  // namespace quarrow
