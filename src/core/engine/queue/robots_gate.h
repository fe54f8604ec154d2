#pragma once
// The robots.txt of each server that a Project obeying robots.txt asks
// something of: fetched once (again after a day) on a client of its own
// before anything else goes to that server, kept as rules, and asked before
// every start of an item of such a Project. Main thread only.
#include "engine/urls/robots_rules.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quarrow {

class TDClass;
class TGetRec;
class THTTPClient;

class TRobotsGate {
public:
    TRobotsGate();
    ~TRobotsGate();
    TRobotsGate(const TRobotsGate&) = delete;
    TRobotsGate& operator=(const TRobotsGate&) = delete;

    enum TVerdict {
        rvGo,      // the item may start (or its Project does not obey robots.txt)
        rvWait,    // robots.txt is being fetched, or a Crawl-delay runs: notBefore says until when, 0 unknown
        rvRefuse,  // robots.txt keeps the address from Quarrow
    };
    // Starts the fetch of the item's server's robots.txt when it is not known yet.
    TVerdict Check(const TGetRec& item, int64_t nowMs, int64_t& notBefore);
    // An item of the server starts now: its Crawl-delay counts from here.
    void NoteStart(const TGetRec& item, int64_t nowMs);
    // What a refusal of the item's address is put in the log as.
    std::string RefusalText(const TGetRec& item) const;

    // Fills in a fetch client's request fields as the Project's own requests
    // have them (proxy, user agent, time-out, trusted hosts).
    std::function<void(THTTPClient& client, const TDClass* project)> PrepareClient;
    // A robots.txt was settled: items waiting for it may start.
    std::function<void()> OnSettled;
    // A line for the log (a server whose robots.txt keeps everything).
    std::function<void(const std::string& text)> OnLog;

private:
    struct TEntry;
    void Fetch(TEntry& entry, const std::string& address);
    void Settle(TEntry& entry, int status, const std::string& why);
    std::map<std::string, std::unique_ptr<TEntry>> m_entries;  // by origin
};

// How long a robots.txt read is kept before it is read again.
inline constexpr int64_t kRobotsKeepMs = 24LL * 3600 * 1000;

}  // namespace quarrow
