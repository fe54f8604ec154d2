// The host-name resolver: posted answers, one look-up per name in flight,
// the cache and its age, failures and cancelling. The look-ups themselves
// are replaced by a scripted function, so no name server is ever asked.
#include "net/net_clock.h"
#include "net/resolver.h"

#include <QtTest>

#include <arpa/inet.h>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace quarrow;

namespace {

// A look-up function whose answers the test controls; a name marked as held
// blocks its thread until released.
class FakeDns {
public:
    FakeDns() {
        SetDnsLookup([this](const std::string& name) { return lookup(name); });
    }
    ~FakeDns() {
        releaseAll();
        SetDnsLookup({});
    }
    void set(const std::string& name, const char* address) {
        std::lock_guard lock(m_mutex);
        m_answers[name] = address ? inet_addr(address) : kNoAddress;
    }
    void hold(const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_held[name] = true;
    }
    void release(const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_held[name] = false;
        m_changed.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(m_mutex);
        m_held.clear();
        m_changed.notify_all();
    }
    int calls(const std::string& name) {
        std::lock_guard lock(m_mutex);
        return m_calls[name];
    }

private:
    uint32_t lookup(const std::string& name) {
        std::unique_lock lock(m_mutex);
        ++m_calls[name];
        m_changed.wait(lock, [&] { return !m_held[name]; });
        auto it = m_answers.find(name);
        return it == m_answers.end() ? kNoAddress : it->second;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, uint32_t> m_answers;
    std::map<std::string, bool> m_held;
    std::map<std::string, int> m_calls;
};

// A requester that records what it is answered.
struct Requester {
    TMessageWindow window;
    std::vector<std::pair<int, uint32_t>> answers;
    std::vector<std::pair<int, uint32_t>>* shared = nullptr;  // answers of several requesters, in order
    Requester() {
        window.OnMessage = [this](int message, uint32_t value) {
            answers.emplace_back(message, value);
            if (shared) shared->emplace_back(message, value);
        };
    }
};

}  // namespace

class TestResolver : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ShutdownResolver();
        SetNetClock({});
    }
    void cleanup() { SetNetClock({}); }

    void dottedAddressIsPostedWithoutThread() {
        FakeDns dns;
        Requester r;
        const uint64_t before = DnsLookupsStarted();
        QVERIFY(ResolveHost(&r.window, 7, "192.168.1.1") == nullptr);
        QVERIFY(r.answers.empty());  // never inside the call
        QTRY_COMPARE(r.answers.size(), size_t(1));
        QCOMPARE(r.answers[0], std::make_pair(7, inet_addr("192.168.1.1")));
        QCOMPARE(DnsLookupsStarted(), before);
        QVERIFY(DNSCache().empty());
    }

    void allOnesIsNeverAnAddress() {
        FakeDns dns;
        QCOMPARE(CachedAddress("255.255.255.255"), kNoAddress);
        QCOMPARE(CachedAddress("10.0.0.1"), inet_addr("10.0.0.1"));
    }

    void sameNameSharesOneLookup() {
        FakeDns dns;
        dns.set("www.example.test", "10.1.1.1");
        dns.hold("www.example.test");
        std::vector<std::pair<int, uint32_t>> order;
        Requester a, b;
        a.shared = b.shared = &order;
        const uint64_t before = DnsLookupsStarted();
        TGetHostPtr first = ResolveHost(&a.window, 1, "www.example.test");
        QVERIFY(first != nullptr);
        QVERIFY(ResolveHost(&b.window, 2, "www.example.test") == nullptr);
        QCOMPARE(DNSRequests().size(), size_t(2));
        dns.release("www.example.test");
        QTRY_COMPARE(order.size(), size_t(2));
        QCOMPARE(order[0].first, 1);
        QCOMPARE(order[1].first, 2);
        QCOMPARE(order[1].second, inet_addr("10.1.1.1"));
        QCOMPARE(DnsLookupsStarted(), before + 1);
        QVERIFY(DNSRequests().empty());
        QCOMPARE(CachedAddress("www.example.test"), inet_addr("10.1.1.1"));
        QCOMPARE(first->Address.load(), inet_addr("10.1.1.1"));

        // Now cached: answered by a posted message, no new thread.
        Requester c;
        QVERIFY(ResolveHost(&c.window, 3, "www.example.test") == nullptr);
        QTRY_COMPARE(c.answers.size(), size_t(1));
        QCOMPARE(dns.calls("www.example.test"), 1);
    }

    void namesDifferingInCaseAreSeparate() {
        FakeDns dns;
        dns.set("Host.test", "10.0.0.1");
        dns.set("host.test", "10.0.0.2");
        Requester a, b;
        QVERIFY(ResolveHost(&a.window, 1, "Host.test") != nullptr);
        QVERIFY(ResolveHost(&b.window, 1, "host.test") != nullptr);
        QTRY_VERIFY(a.answers.size() == 1 && b.answers.size() == 1);
        QCOMPARE(a.answers[0].second, inet_addr("10.0.0.1"));
        QCOMPARE(b.answers[0].second, inet_addr("10.0.0.2"));
        QCOMPARE(DNSCache().size(), size_t(2));
    }

    void entriesAgeOutAfter144Minutes() {
        FakeDns dns;
        dns.set("old.test", "10.0.0.9");
        TDateTime now = 45000.0;
        SetNetClock([&] { return now; });
        Requester r;
        ResolveHost(&r.window, 1, "old.test");
        QTRY_COMPARE(r.answers.size(), size_t(1));
        now += 144.0 / 1440.0;
        QCOMPARE(CachedAddress("old.test"), inet_addr("10.0.0.9"));
        now += 1.0 / 1440.0;  // 145 minutes
        QCOMPARE(CachedAddress("old.test"), kNoAddress);
        QVERIFY(DNSCache().empty());  // dropped when asked for
        QVERIFY(ResolveHost(&r.window, 2, "old.test") != nullptr);  // a new look-up
        QTRY_COMPARE(r.answers.size(), size_t(2));
        QCOMPARE(dns.calls("old.test"), 2);
    }

    void failedLookupReachesEveryRequesterAndIsNotCached() {
        FakeDns dns;
        dns.set("nowhere.test", nullptr);
        dns.hold("nowhere.test");
        Requester a, b;
        QVERIFY(ResolveHost(&a.window, 1, "nowhere.test") != nullptr);
        ResolveHost(&b.window, 1, "nowhere.test");
        dns.release("nowhere.test");
        QTRY_VERIFY(a.answers.size() == 1 && b.answers.size() == 1);
        QCOMPARE(a.answers[0].second, kNoAddress);
        QCOMPARE(b.answers[0].second, kNoAddress);
        QVERIFY(DNSCache().empty());
        QVERIFY(ResolveHost(&a.window, 1, "nowhere.test") != nullptr);  // tried again
        QTRY_COMPARE(a.answers.size(), size_t(2));
    }

    void cancelledLookupAnswersNobodyButStillCaches() {
        FakeDns dns;
        dns.set("slow.test", "10.2.2.2");
        dns.hold("slow.test");
        Requester a, b, late;
        TGetHostPtr lookup = ResolveHost(&a.window, 1, "slow.test");
        ResolveHost(&b.window, 1, "slow.test");
        lookup->Terminate();
        // A requester that starts over after the cancel still gets its answer.
        ResolveHost(&late.window, 9, "slow.test");
        dns.release("slow.test");
        QTRY_COMPARE(late.answers.size(), size_t(1));
        QCOMPARE(late.answers[0], std::make_pair(9, inet_addr("10.2.2.2")));
        // Every answer of the look-up was posted in the step that answered
        // late: whatever else is pending, deliver it now.
        QCoreApplication::sendPostedEvents();
        QVERIFY(a.answers.empty());
        QVERIFY(b.answers.empty());
        QVERIFY(DNSRequests().empty());
        QCOMPARE(CachedAddress("slow.test"), inet_addr("10.2.2.2"));
        lookup->Terminate();  // after the hand-over: no effect
    }

    void destroyedRequesterGetsNothing() {
        FakeDns dns;
        dns.set("gone.test", "10.3.3.3");
        dns.hold("gone.test");
        auto r = std::make_unique<Requester>();
        ResolveHost(&r->window, 1, "gone.test");
        r.reset();
        dns.release("gone.test");
        QTRY_VERIFY(DNSRequests().empty());
        QCOMPARE(CachedAddress("gone.test"), inet_addr("10.3.3.3"));
    }

    void systemLookupOfLocalhost() {
        QCOMPARE(SystemLookup("localhost"), inet_addr("127.0.0.1"));
        QCOMPARE(SystemLookup(""), kNoAddress);
        QCOMPARE(SystemLookup("127.0.0.1"), inet_addr("127.0.0.1"));
    }
};

QTEST_GUILESS_MAIN(TestResolver)
#include "test_resolver.moc"
