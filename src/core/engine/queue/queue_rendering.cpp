// Pages of Projects that run their pages' scripts: each stored page waits
// for one of the page renderers (render_helper.h), which opens it from its
// server in the browser engine. The document its scripts built is stored in
// place of the served one (without its scripts, rendered_page.h) and parsed
// like any page; every address the page asked for is queued as one of its
// resources. A page that fails to render is parsed as served.
#include "engine/queue/item_store.h"
#include "engine/queue/logins.h"
#include "engine/queue/parse_file.h"
#include "engine/queue/project_run.h"
#include "engine/queue/queue_manager.h"
#include "engine/queue/render_helper.h"
#include "engine/scan/found_link.h"
#include "engine/scan/rendered_page.h"
#include "engine/urls/run_limits.h"
#include "engine/urls/url_filter.h"
#include "config/settings.h"
#include "net/system_cookies.h"
#include "platform/ascii_case.h"
#include "store/descr_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>

namespace quarrow {

namespace {

// The deadline setting is clamped to this range and turned into milliseconds: a setting of 2 gives
// 5000 ms, and 900 gives 600000 ms.
constexpr int kMinDeadlineSeconds = 5;
constexpr int kMaxDeadlineSeconds = 600;
// RenderSlots clamps the helper setting to 1..16: a setting of 0 gives one slot, and 40 gives 16.
constexpr int kMaxRenderers = 16;
// Every stored rendered page gets this type, both on the item and in its description file.
constexpr const char* kRenderedType = "text/html; charset=utf-8";

// The match is case-insensitive. Only such pages are rendered, and only such requested addresses
// are queued.
bool isHttp(const std::string& url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

// The Project's session cookies and the cookie store's as the renderer
// takes them; the session's win for a name.
std::string cookiesJson(const TCookieJar* session) {
    // Cookies are matched by name alone, so a store cookie whose name the session already has is
    // left out even when its domain or path differs.
    std::vector<TCookie> cookies = session ? session->Cookies() : std::vector<TCookie>();
    for (const TCookie& c : SystemCookieList())
        if (std::none_of(cookies.begin(), cookies.end(), [&](const TCookie& s) { return s.Name == c.Name; }))
            cookies.push_back(c);
    // An empty string means no cookies, and requestLine then leaves the field out.
    if (cookies.empty()) return {};
    // hostOnly is the inverse of IncludeSubdomains, and the expiry is sent as a JSON number.
    QJsonArray list;
    for (const TCookie& c : cookies)
        list.append(QJsonObject{{"name", QString::fromStdString(c.Name)},
                                {"value", QString::fromStdString(c.Value)},
                                {"domain", QString::fromStdString(c.Domain)},
                                {"hostOnly", !c.IncludeSubdomains},
                                {"path", QString::fromStdString(c.Path)},
                                {"secure", c.Secure},
                                {"httpOnly", c.HttpOnly},
                                {"expires", double(c.Expires)}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString();
}

std::vector<std::string> rendererArguments() {
    // The renderer reaches servers as the engine does: through the HTTP
    // proxy of the settings when there is one.
    if (Params.ProxyType != 1 || Params.ProxyAddr.empty()) return {};
    return {"--proxy", "http://" + Params.ProxyAddr + ":" + std::to_string(Params.ProxyPort)};
}

// Whether the page's request of url goes to a server the Project's filters
// leave out: the renderer then never makes it.
bool refusedServer(TDClass& project, const std::string& url) {
    // A throwaway item is checked as a picture of the Project would be. Only the three rule kinds
    // below count as refused; any other refusal still lets the renderer make the request.
    TGetRec probe;
    probe.URL = url;
    probe.IsImage = true;
    probe.Project = &project;
    const TFilterRule rule = FilterRuleRefusing(project, probe);
    return rule == TFilterRule::Servers || rule == TFilterRule::FileLocation || rule == TFilterRule::Session;
}

// The file is unlinked, but the name itself is left as it is.
void removeFileNamed(std::string& name) {
    if (!name.empty()) ::unlink(name.c_str());
}

}  // namespace

int TQueueManager::RenderSlots() { return std::clamp(static_cast<int>(Params.RenderHelpers), 1, kMaxRenderers); }

// A slot stays in the vector after its job ends, so only slots that hold an item are counted.
int TQueueManager::RenderingCount() const {
    return static_cast<int>(std::count_if(m_rendering.begin(), m_rendering.end(),
                                          [](const TRenderJob& job) { return job.Item != nullptr; }));
}

// Rendering needs a Project that renders scripts, an item that is not a fix-up, an http(s)
// address, and a content type that contains one of the two HTML types. The match is a
// case-sensitive substring match.
bool TQueueManager::WantsRendering(const TGetRec& item) const {
    const TDClass* project = item.Project;
    if (!project || !project->RenderScripts || item.FixUp || !isHttp(item.URL)) return false;
    return item.ContentType.find("text/html") != std::string::npos ||
           item.ContentType.find("application/xhtml") != std::string::npos;
}

// The item is moved out of the caller's pointer. Once the renderer is unusable, pages skip the
// queue and go straight to the parser with their served file.
void TQueueManager::SendToRenderer(std::unique_ptr<TGetRec>& item, const std::string& served) {
    if (m_renderUnusable) {
        TRenderJob job{std::move(item), served};
        ParseAsServed(job);
        return;
    }
    m_renderQueue.push_back(TRenderJob{std::move(item), served});
    StartRenders();
}

// The slot vectors only grow to RenderSlots, never shrink. Free slots are filled in order from the
// front of the queue, and each slot's helper is created on first use and then reused.
void TQueueManager::StartRenders() {
    const std::size_t count = static_cast<std::size_t>(RenderSlots());
    if (m_rendering.size() < count) m_rendering.resize(count);
    if (m_renderers.size() < count) m_renderers.resize(count);
    for (std::size_t slot = 0; slot < count && !m_renderQueue.empty() && !m_destroying; ++slot) {
        if (m_rendering[slot].Item) continue;
        if (!m_renderers[slot]) m_renderers[slot] = std::make_unique<TRenderHelper>(RenderProgram(), rendererArguments());
        m_rendering[slot] = std::move(m_renderQueue.front());
        m_renderQueue.pop_front();
        TGetRec& item = *m_rendering[slot].Item;
        TRenderRequest request;
        request.Url = item.URL;
        request.DeadlineMs = std::clamp(static_cast<int>(Params.RenderDeadline), kMinDeadlineSeconds,
                                        kMaxDeadlineSeconds) * 1000;
        request.UserAgent = UAgent;
        // The cookies are built afresh for each page, so cookies an earlier page set reach the
        // next one.
        request.CookiesJson = cookiesJson(m_sessions.JarOf(item.Project));
        ChooseLogin(item, request.User, request.Password);
        TDClass* project = item.Project;
        // The renderer asks about each request it would make; with no Project every request is
        // allowed. The done callback carries the slot index so RenderDone can find the job.
        m_renderers[slot]->Render(
            request, [project](const std::string& url) { return !project || !refusedServer(*project, url); },
            [this, slot](TRenderAnswer& answer) { RenderDone(slot, answer); });
        // The slot is reported with the page's address here and with an empty one once it is free
        // again.
        if (OnRenderChanged) OnRenderChanged(static_cast<int>(slot), item.URL);
    }
}

// The slot is emptied before anything else, so the StartRenders call at the end can reuse it. A
// job already taken by DropRenders leaves nothing to do.
void TQueueManager::RenderDone(std::size_t slot, TRenderAnswer& answer) {
    TRenderJob job = std::move(m_rendering[slot]);
    m_rendering[slot] = TRenderJob{};
    if (OnRenderChanged) OnRenderChanged(static_cast<int>(slot), {});
    if (!job.Item) return;
    TGetRec& item = *job.Item;
    TProjectRun* run = item.Project ? item.Project->Run.get() : nullptr;

    // Cookies the page set join the Project's session or the store, as
    // those of the engine's own replies do.
    TCookieJar* session = m_sessions.JarOf(item.Project);
    // Each (host, Set-Cookie) pair is stored with path "/" and the current time.
    for (const auto& [host, setCookie] : answer.SetCookies) {
        if (session) session->SetCookie(host, "/", setCookie, static_cast<int64_t>(std::time(nullptr)));
        else StoreSystemCookie(host, "/", setCookie);
    }

    // Success needs both the renderer's ok and a stored document. A failed store falls into the
    // else branch, where the error text is empty and so the store message is reported.
    if (answer.Ok && StoreRenderedPage(item, answer.Html)) {
        if (run) ++run->Rendered;
        if (answer.TimedOut)
            ReportMessage("Rendered as it was at the time limit, still loading: " + item.URL, false);
        if (answer.Blocked > 0)
            ReportMessage(item.URL + ": " + std::to_string(answer.Blocked) + (answer.Blocked == 1 ? " request" : " requests") +
                              " to servers the Project leaves out blocked",
                          false);
        // The requested addresses are queued before the rendered page itself goes to the parser.
        QueueRequested(item, answer.Requested);
        // The parse reads the new temporary file (the rendered document) and writes the page's own
        // file.
        SendToParser(job.Item, item.Temp, item.FName, true);
    } else {
        if (run) ++run->RenderFailed;
        ReportMessage("Stored as served, not rendered: " + item.URL + " (" +
                          (answer.Error.empty() ? std::string("the page could not be stored") : answer.Error) + ")",
                      false);
        // Only the first unusable helper triggers this. Every waiting page is then parsed as
        // served, and StartRenders is skipped because the queue is left empty.
        if (m_renderers[slot] && m_renderers[slot]->Unusable() && !m_renderUnusable) {
            m_renderUnusable = true;
            ReportMessage("Pages are stored as served from now on: the page renderer cannot be run", false);
            ParseAsServed(job);
            while (!m_renderQueue.empty()) {
                TRenderJob waiting = std::move(m_renderQueue.front());
                m_renderQueue.pop_front();
                ParseAsServed(waiting);
            }
            return;
        }
        ParseAsServed(job);
    }
    // The freed slot takes the next waiting page, if there is one.
    StartRenders();
}

// The script-free document goes into a new temporary file. On an open or write failure this
// returns false and leaves the item unchanged.
bool TQueueManager::StoreRenderedPage(TGetRec& item, const std::string& html) {
    std::string name;
    std::shared_ptr<FileLock> lock = OpenTempFile(name);
    if (!lock) return false;
    const std::string document = ScriptFreeDocument(html);
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(document.data(), static_cast<std::streamsize>(document.size()));
        if (!out) {
            removeFileNamed(name);
            return false;
        }
    }
    // The served bytes live on as the page's server copy (".primary").
    if (!item.Temp.empty()) removeFileNamed(item.Temp);
    item.Temp = name;
    item.TempLock = std::move(lock);
    item.Rendered = true;
    // The document is stored as UTF-8, whatever the server's character set was.
    item.ContentType = kRenderedType;
    TDescr3Rec entry;
    // The description file is rewritten only when it can be read and its type differs.
    if (ReadDescr(item.Path, item.RFile, entry) && entry.ContentType != kRenderedType) {
        entry.ContentType = kRenderedType;
        WriteDescr(item.Path, entry);
    }
    return true;
}

void TQueueManager::QueueRequested(const TGetRec& page, const std::vector<std::string>& requested) {
    TDClass* project = page.Project;
    if (!project || m_stopping) return;
    // What the page asked for is one of its resources: the level rule of
    // pictures, which are fetched even from the last level.
    if (!FollowLinkAtLevel(page.Lev, false, false)) return;
    // AddItem may stop everything. A change in the stop count, or the Project reaching its limit,
    // ends the loop.
    const uint64_t stops = m_stops;
    for (const std::string& url : requested) {
        // The page's own address and non-http addresses are skipped.
        if (url == page.URL || !isHttp(url)) continue;
        if (m_stops != stops || LimitReached(*project)) return;
        const TFoundLink link = MakeFoundLink(url, TTagKind::Resource, false, false, page.Lev);
        TUrlRefusal refusal = TUrlRefusal::None;
        std::unique_ptr<TGetRec> item = CreateFoundItem(page, link, &refusal);
        if (!item) {
            // A refusal is reported only when it has a non-empty message.
            if (const std::string message = RefusalMessage(refusal, url); !message.empty()) ReportMessage(message, false);
            continue;
        }
        AddItem(std::move(item), true, true);
    }
}

// Does nothing for a job without an item; otherwise the served file is parsed into the page's own
// file.
void TQueueManager::ParseAsServed(TRenderJob& job) {
    if (!job.Item) return;
    SendToParser(job.Item, job.Served, job.Item->FName, true);
}

// A null project means all Projects. With requeue, items go back onto the queue as not busy.
// Without it, each is noted as stopped and its Project is checked for being finished.
void TQueueManager::DropRenders(const TDClass* project, bool requeue) {
    auto drop = [&](TRenderJob& job) {
        TGetRec& item = *job.Item;
        if (!requeue) NoteStopped(item.Project);
        // The temporary file is removed only when it is the served file this job would have
        // parsed.
        if (!item.Temp.empty() && job.Served == item.Temp) removeFileNamed(item.Temp);
        item.Temp.clear();
        item.TempLock.reset();
        TDClass* owner = item.Project;
        if (requeue) {
            item.Busy = false;
            item.Client = nullptr;
            m_queue.push_back(std::move(job.Item));
            ChangeQueued(owner, +1);
        }
        if (owner) {
            // The active count is lowered but never below zero.
            owner->ActiveCount = std::max(0, owner->ActiveCount - 1);
            if (!requeue) FinishedIfIdle(owner);
        }
        job.Item.reset();
    };
    // Waiting jobs are dropped first, then running ones.
    for (auto it = m_renderQueue.begin(); it != m_renderQueue.end();) {
        if (project && it->Item->Project != project) {
            ++it;
            continue;
        }
        TRenderJob job = std::move(*it);
        it = m_renderQueue.erase(it);
        drop(job);
    }
    for (std::size_t slot = 0; slot < m_rendering.size(); ++slot) {
        TRenderJob& job = m_rendering[slot];
        if (!job.Item || (project && job.Item->Project != project)) continue;
        // Abandon drops the helper's callback, so RenderDone never runs for the taken job.
        if (m_renderers[slot]) m_renderers[slot]->Abandon();
        TRenderJob taken = std::move(job);
        job = TRenderJob{};
        if (OnRenderChanged) OnRenderChanged(static_cast<int>(slot), {});
        drop(taken);
    }
}

// Destroying the helpers ends their processes, and queued items are destroyed without any
// callbacks.
void TQueueManager::EndRenderers() {
    m_renderQueue.clear();
    m_rendering.clear();
    m_renderers.clear();
}

}  // namespace quarrow
