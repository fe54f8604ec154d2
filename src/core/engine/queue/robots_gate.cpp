/*
 * Decides, for each origin, whether an item of a Project that obeys robots.txt may start now.
 * Check creates an entry on the first sight of an origin. It starts a fetch of /robots.txt when
 * the entry is unsettled or older than kRobotsKeepMs, and answers from the rules once they are
 * settled. NoteStart moves the entry's next Crawl-delay slot forward. Fetch reuses the entry's own
 * client and follows Location redirects itself. Settle turns the status and body into rules and
 * calls OnSettled, so waiting items can be checked again.
 */
#include "engine/queue/robots_gate.h"

#include "engine/queue/queue_manager.h"
#include "engine/queue/reply_header.h"
#include "engine/urls/get_rec.h"
#include "net/http_client.h"
#include "net/net_types.h"

namespace quarrow {

namespace {

// RFC 9309 follows at least five redirects of a robots.txt request.
constexpr int kMaxRobotsRedirects = 5;

}  // namespace

struct TRobotsGate::TEntry {
    std::string Origin;
    bool Settled = false;
    TRobotsRules Rules;
    int64_t SettledMs = 0;
    int64_t NextStartMs = 0;  // the Crawl-delay's next slot
    std::unique_ptr<THTTPClient> Client;
    std::string Body;
    int Redirects = 0;
    const TDClass* Project = nullptr;  // whose requests the fetch is made like
};

TRobotsGate::TRobotsGate() = default;
TRobotsGate::~TRobotsGate() = default;

TRobotsGate::TVerdict TRobotsGate::Check(const TGetRec& item, int64_t nowMs, int64_t& notBefore) {
    notBefore = 0;
    if (!item.Project || !item.Project->Robots) return rvGo;
    const std::string origin = RobotsOrigin(item.URL);
    if (origin.empty()) return rvGo;  // ftp and local files have no robots.txt
    std::unique_ptr<TEntry>& slot = m_entries[origin];
    if (!slot) {
        slot = std::make_unique<TEntry>();
        slot->Origin = origin;
    }
    TEntry& entry = *slot;
    // While a fetch is under way no second one starts. A stale but settled entry keeps answering
    // from its old rules during the refresh; only an unsettled entry makes items wait.
    const bool fetching = entry.Client && entry.Client->Busy;
    if (!fetching && (!entry.Settled || nowMs - entry.SettledMs > kRobotsKeepMs)) {
        // The fetch is made like the requests of the Project whose item asked. Redirects starts
        // again at 0 for each new fetch.
        entry.Project = item.Project;
        entry.Redirects = 0;
        Fetch(entry, origin + "/robots.txt");
    }
    if (!entry.Settled) return rvWait;
    if (!entry.Rules.Allowed(RobotsPathOf(item.URL))) return rvRefuse;
    // With a Crawl-delay of 10000 ms and a start noted at 50000, a check at 55000 waits with
    // notBefore set to 60000.
    if (entry.Rules.CrawlDelayMs > 0 && nowMs < entry.NextStartMs) {
        notBefore = entry.NextStartMs;
        return rvWait;
    }
    return rvGo;
}

void TRobotsGate::NoteStart(const TGetRec& item, int64_t nowMs) {
    if (!item.Project || !item.Project->Robots) return;
    const auto it = m_entries.find(RobotsOrigin(item.URL));
    if (it == m_entries.end() || !it->second->Settled) return;
    it->second->NextStartMs = nowMs + it->second->Rules.CrawlDelayMs;
}

std::string TRobotsGate::RefusalText(const TGetRec& item) const {
    const auto it = m_entries.find(RobotsOrigin(item.URL));
    if (it != m_entries.end() && it->second->Rules.DisallowAll)
        return "Not fetched: the robots.txt of " + it->first + " could not be read, so nothing is fetched from it: " +
               item.URL;
    return "Not fetched: robots.txt keeps it from Quarrow: " + item.URL;
}

void TRobotsGate::Fetch(TEntry& entry, const std::string& address) {
    if (!entry.Client) entry.Client = std::make_unique<THTTPClient>();
    THTTPClient& client = *entry.Client;
    // Body is emptied for every attempt, redirect hops included, so only the last reply's body
    // reaches the rules.
    entry.Body.clear();
    client.SetURL(address);
    if (PrepareClient) PrepareClient(client, entry.Project);
    // These are cleared after PrepareClient, so whatever the Project's settings put there does not
    // carry into the robots.txt request.
    client.IfModifiedSince.clear();
    client.Referer.clear();
    client.PostData.clear();
    client.SizeLimit = 0;
    client.StartDelay = 0;
    // The callbacks keep a pointer to the entry. Entries live on the heap, so adding other origins
    // to the map does not move it.
    TEntry* e = &entry;
    client.OnHeader = nullptr;
    client.OnRestart = [e](THTTPClient&) { e->Body.clear(); };
    client.OnData = [e](THTTPClient&, const char* buffer, int count) {
        // Bytes past kMaxRobotsBytes are dropped. A chunk that begins below the cap is still taken
        // whole.
        if (count > 0 && e->Body.size() < kMaxRobotsBytes) e->Body.append(buffer, static_cast<size_t>(count));
    };
    client.OnDone = [this, e](THTTPClient& c, int result) {
        // A status is used when the transfer completed or when any status of 300 or more came
        // back. Otherwise 0 stands for no reply.
        const int status = result == drComplete || c.StatusCode >= 300 ? c.StatusCode : 0;
        if (status >= 300 && status < 400) {
            const std::string target = ReplyHeaderValue(c.Header, "location:", true);
            if (!target.empty() && e->Redirects < kMaxRobotsRedirects) {
                ++e->Redirects;
                // Each hop is resolved against the address just asked. With no Location, or after
                // kMaxRobotsRedirects hops, the chain settles as 404.
                Fetch(*e, AbsoluteRedirectTarget(c.GetURL(), target));
                return;
            }
            Settle(*e, 404, {});  // a redirect that leads nowhere counts as no robots.txt
            return;
        }
        Settle(*e, status, c.EndReason);
    };
    // A client that cannot start settles the entry at once with status 0, so Check may already see
    // it settled when Fetch returns.
    if (!client.Start(false)) Settle(entry, 0, client.EndReason);
}

void TRobotsGate::Settle(TEntry& entry, int status, const std::string& why) {
    entry.Rules = RobotsForReply(status, entry.Body);
    entry.Body.clear();
    entry.Settled = true;
    entry.SettledMs = EngineClockMs();
    entry.NextStartMs = 0;
    if (entry.Rules.DisallowAll && OnLog) {
        const std::string cause = status > 0 ? "answered " + std::to_string(status) : why.empty() ? "no reply" : why;
        OnLog("The robots.txt of " + entry.Origin + " " + cause + ": nothing is fetched from that server.");
    }
    if (OnSettled) OnSettled();
}

}  // namespace quarrow
