#pragma once
// Host-name resolution with a cache of resolved names. Look-ups run on one
// short-lived thread per name in flight; every answer reaches its requester
// as a posted message on the main thread, never inside ResolveHost. The
// cache and the request list are only touched on the main thread.
//
// A name has every address the system gives for it, IPv4 and IPv6, in the
// system's order (getaddrinfo sorts them by the rules of RFC 6724); a client
// connects to the first and goes on to the next when that connect fails.
#include "net/message_window.h"
#include "net/net_address.h"
#include "platform/date_time.h"

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarrow {

// One entry of the name cache.
struct TDNSRec {
    std::string Name;               // the host name exactly as it was asked for
    TAddressList Addresses;         // never empty
    TDateTime Resolved = 0;         // when the look-up answered
};

// One pending request.
struct TDNSReq {
    QPointer<TMessageWindow> Window;  // the requester; a destroyed one gets nothing
    int Message = 0;                  // posted to Window with the addresses
    std::string Name;                 // the host name asked for
    uint64_t Seq = 0;                 // arrival number
};

// The look-up of one name on its own thread. The requester keeps the handle
// until its answer arrives or it cancels; a handle whose result has been
// handed over is inert.
class TGetHost {
public:
    explicit TGetHost(std::string hostName) : HostName(std::move(hostName)) {}

    const std::string HostName;
    // Written by the look-up thread before it hands the look-up back to the
    // main thread (the handover orders it); read there only.
    TAddressList Addresses;

    // Marks the look-up as cancelled (main thread): it still runs to its end
    // and updates the cache, but the requests of its name that are pending
    // now get no answer; they are dropped. A request made after the cancel
    // (a requester starting over) is answered as usual.
    void Terminate();
    bool Terminated() const { return m_terminated; }
    // Whether the request with arrival number seq was cancelled.
    bool Cancels(uint64_t seq) const { return m_terminated && seq <= m_cancelledUpTo; }

private:
    std::atomic<bool> m_terminated{false};
    std::atomic<uint64_t> m_cancelledUpTo{0};
};

using TGetHostPtr = std::shared_ptr<TGetHost>;

// Names stay usable without a new look-up for this many days (144 minutes).
inline constexpr double kDnsCacheDays = 0.1;

// The cache (at most one entry per name) and the pending requests in arrival
// order. Main thread only.
std::vector<TDNSRec>& DNSCache();
std::vector<TDNSReq>& DNSRequests();

// Names in the "invalid" top-level domain (and "invalid" itself) are
// reserved never to exist (RFC 6761): they are answered as not found at
// once, without a look-up, so no name server is ever asked for them.
bool IsInvalidName(const std::string& name);

// The addresses of name when they are known without a look-up: a numeric
// address (dotted-decimal IPv4, IPv6 with or without brackets), or a cache
// entry at most 144 minutes old (an older entry is dropped). Empty otherwise.
TAddressList CachedAddresses(const std::string& name);

// Asks for the addresses of name; message is posted to window with them
// (an empty list when the name cannot be resolved). Returns the look-up
// that was started for this request, or nullptr when none was needed (the
// name was cached, or a look-up of it is already running).
TGetHostPtr ResolveHost(TMessageWindow* window, int message, const std::string& name);

// How many look-up threads have been started (tests).
uint64_t DnsLookupsStarted();

// Replaces the blocking look-up that runs on the resolver threads (tests);
// it returns the addresses in the order to try them, none when the name is
// not found. An empty function restores the system's (SystemLookup).
void SetDnsLookup(std::function<TAddressList(const std::string&)> lookup);

// The system's look-up: every IPv4 and IPv6 address getaddrinfo gives for
// name, in its order, each once; empty when there is none.
TAddressList SystemLookup(const std::string& name);

// Program end: drops every cache entry and pending request. Look-ups still
// running finish on their own and answer nobody.
void ShutdownResolver();

}  // namespace quarrow
