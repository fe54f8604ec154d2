/*
 * Resolves host names on detached threads and delivers each answer on the main thread. ResolveHost
 * posts a numeric, cached or .invalid answer at once, adds a request to a look-up already running
 * for the same name, or records the request and starts runLookup on a new thread. The thread fills
 * TGetHost::Addresses and queues completeLookup on g_context. completeLookup caches a non-empty
 * answer and posts it to each pending request for that name that was not cancelled. g_cache,
 * g_requests and g_requestSeq are used only on the main thread; the look-up function and g_context
 * are shared with threads under their mutexes.
 */
#include "net/resolver.h"

#include "net/net_clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quarrow {

namespace {

std::vector<TDNSRec> g_cache;
std::vector<TDNSReq> g_requests;
// Atomic because it can be read while look-ups are running; only ResolveHost increments it.
std::atomic<uint64_t> g_started{0};
// The arrival number last given to a request; Terminate cancels every request numbered up to it.
uint64_t g_requestSeq = 0;

// The look-up function is read by resolver threads, set by tests on the main
// thread: a mutex guards the handover.
std::mutex g_lookupMutex;
std::function<TAddressList(const std::string&)> g_lookup;

// The main-thread object resolver threads hand their results to. Guarded so
// that a thread finishing after ShutdownResolver finds it gone.
std::mutex g_contextMutex;
// Created on the main thread by ResolveHost and deleted by ShutdownResolver, which also drops any
// completion still queued on it.
QObject* g_context = nullptr;

QObject* context() {
    std::lock_guard lock(g_contextMutex);
    if (!g_context) g_context = new QObject;
    return g_context;
}

// The completion step of a look-up, on the main thread.
void completeLookup(const TGetHostPtr& host) {
    const TAddressList& addresses = host->Addresses;
    const std::string& name = host->HostName;
    if (!addresses.empty()) {
        // An older entry for the name is replaced, so there is one entry per name. An empty answer
        // is not cached, so the next request looks the name up again.
        std::erase_if(g_cache, [&](const TDNSRec& r) { return r.Name == name; });
        g_cache.push_back({name, addresses, NetNow()});
    }
    // Answering may make a requester ask again; work on the list as it is now.
    std::vector<TDNSReq> answered;
    // Requests for other names stay in front in their order; those for this name keep their
    // arrival order and are moved out and erased before any of them is answered.
    auto split = std::stable_partition(g_requests.begin(), g_requests.end(),
                                       [&](const TDNSReq& r) { return r.Name != name; });
    answered.assign(std::make_move_iterator(split), std::make_move_iterator(g_requests.end()));
    g_requests.erase(split, g_requests.end());
    for (const TDNSReq& r : answered)
        if (r.Window && !host->Cancels(r.Seq)) r.Window->Post(r.Message, addresses);
}

void runLookup(TGetHostPtr host) {
    std::function<TAddressList(const std::string&)> lookup;
    {
        std::lock_guard lock(g_lookupMutex);
        // The function is copied under the lock and called without it, so a slow look-up does not
        // hold up SetDnsLookup.
        lookup = g_lookup;
    }
    TAddressList found = lookup ? lookup(host->HostName) : SystemLookup(host->HostName);
    // Invalid entries from a test look-up are removed, so an answer is either valid addresses or
    // empty.
    std::erase_if(found, [](const TNetAddress& a) { return !a.Valid(); });
    host->Addresses = std::move(found);
    // The lock is held while the completion is queued, so ShutdownResolver cannot delete g_context
    // between the check and the queuing.
    std::lock_guard lock(g_contextMutex);
    if (g_context)
        QMetaObject::invokeMethod(g_context, [host] { completeLookup(host); }, Qt::QueuedConnection);
}

}  // namespace

// Example: "a.Invalid." loses its final dot to become "a.Invalid". That is longer than 7
// characters and has '.' before the last 7, which match "invalid" ignoring case, so the result is
// true. "notinvalid" fails because 't' stands before the suffix, and any name shorter than 7
// characters fails at once.
bool IsInvalidName(const std::string& name) {
    std::string_view host = name;
    if (host.ends_with('.')) host.remove_suffix(1);
    constexpr std::string_view tld = "invalid";
    if (host.size() < tld.size() || (host.size() > tld.size() && host[host.size() - tld.size() - 1] != '.'))
        return false;
    for (size_t i = 0; i < tld.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(host[host.size() - tld.size() + i])) != tld[i]) return false;
    return true;
}

void TGetHost::Terminate() {
    // Requests recorded later get larger numbers than this, so they are still answered.
    m_cancelledUpTo = g_requestSeq;
    m_terminated = true;
}

std::vector<TDNSRec>& DNSCache() { return g_cache; }
std::vector<TDNSReq>& DNSRequests() { return g_requests; }
uint64_t DnsLookupsStarted() { return g_started; }

TAddressList SystemLookup(const std::string& name) {
    TAddressList addresses;
    // A bracketed IPv6 literal is looked up without its brackets.
    const std::string host = IsBracketedHost(name) ? name.substr(1, name.size() - 2) : name;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;  // A and AAAA
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    // Empty and .invalid names never reach getaddrinfo; a failed call gives an empty list.
    if (host.empty() || IsInvalidName(host) || getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return addresses;
    for (const addrinfo* a = result; a; a = a->ai_next) {
        // Entries whose length is shorter than their family's struct are skipped, since
        // FromSockaddr copies the whole struct.
        const bool fits = (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) ||
                          (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6));
        if (!fits) continue;
        sockaddr_storage storage{};
        std::memcpy(&storage, a->ai_addr, a->ai_addrlen);
        const TNetAddress address = TNetAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&storage));
        // An address that appears in several entries is kept only at its first position.
        if (address.Valid() && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    freeaddrinfo(result);
    return addresses;
}

TAddressList CachedAddresses(const std::string& name) {
    const TNetAddress literal = TNetAddress::FromText(name);
    // A numeric address is answered without the cache.
    if (literal.Valid()) return {literal};
    auto it = std::find_if(g_cache.begin(), g_cache.end(), [&](const TDNSRec& r) { return r.Name == name; });
    if (it == g_cache.end()) return {};
    // Ages are in days. Example: an entry resolved at 10.00 is served at 10.05 (0.05 ≤ 0.1) and
    // erased at 10.15. fabs also expires an entry stamped more than 0.1 day in the future.
    if (std::fabs(NetNow() - it->Resolved) <= kDnsCacheDays) return it->Addresses;
    g_cache.erase(it);
    return {};
}

TGetHostPtr ResolveHost(TMessageWindow* window, int message, const std::string& name) {
    // A running look-up of the same name will answer this request too, so no thread is started and
    // no handle is returned.
    const bool running =
        std::any_of(g_requests.begin(), g_requests.end(), [&](const TDNSReq& r) { return r.Name == name; });
    if (running) {
        g_requests.push_back({window, message, name, ++g_requestSeq});
        return nullptr;
    }
    const TAddressList known = CachedAddresses(name);
    // Cached, numeric and .invalid names are answered by a post, never inside this call; an
    // .invalid name gets an empty list.
    if (!known.empty() || IsInvalidName(name)) {
        if (window) window->Post(message, known);
        return nullptr;
    }
    g_requests.push_back({window, message, name, ++g_requestSeq});
    auto host = std::make_shared<TGetHost>(name);
    // Creating the context here means a look-up thread never has to create the QObject itself.
    context();  // created on the main thread, before any thread needs it
    ++g_started;
    // The thread holds its own shared_ptr, so the TGetHost lives until the thread ends even if the
    // requester drops its handle.
    std::thread(runLookup, host).detach();
    return host;
}

void SetDnsLookup(std::function<TAddressList(const std::string&)> lookup) {
    std::lock_guard lock(g_lookupMutex);
    g_lookup = std::move(lookup);
}

void ShutdownResolver() {
    g_cache.clear();
    g_requests.clear();
    std::lock_guard lock(g_contextMutex);
    // Completions still queued on the context are discarded with it; threads that finish later
    // find g_context null and queue nothing.
    delete g_context;
    g_context = nullptr;
}

}  // namespace quarrow
