// The host-name resolver: posted answers, one look-up per name in flight,
// the cache and its age, failures and cancelling, several addresses of a name
// in their order. The look-ups themselves are replaced by a scripted
// function, so no name server is ever asked.
#include "net/net_clock.h"
#include "net/resolver.h"

#include <QtTest>

#include <condition_variable>
#include <map>
#include <mutex>

using namespace quarrow;

namespace {

// "10.0.0.1 ::1": the addresses of a list in their order.
std::string shown(const TAddressList& addresses) {
    std::string text;
    // Addresses are joined by single spaces, so an empty list shows as "".
    for (const TNetAddress& a : addresses) text += (text.empty() ? "" : " ") + a.Text();
    return text;
}

TAddressList parsed(const std::string& text) {
    TAddressList list;
    // Empty words from repeated spaces are skipped, and each word is read by
    // TNetAddress::FromText.
    for (const QString& word : QString::fromStdString(text).split(' ', Qt::SkipEmptyParts))
        list.push_back(TNetAddress::FromText(word.toStdString()));
    return list;
}

// A look-up function whose answers the test controls; a name marked as held
// blocks its thread until released.
class FakeDns {
public:
    FakeDns() {
        // The resolver calls this function from its look-up threads, so every member below is
        // reached under m_mutex.
        SetDnsLookup([this](const std::string& name) { return lookup(name); });
    }
    ~FakeDns() {
        // Held names are released before the function is removed, so no look-up thread stays
        // blocked on m_changed.
        releaseAll();
        SetDnsLookup({});
    }
    // addresses: "10.0.0.1 ::1" in the order given; nullptr for none.
    void set(const std::string& name, const char* addresses) {
        std::lock_guard lock(m_mutex);
        // An empty list is what a failed look-up returns here, as "nowhere.test" uses below.
        m_answers[name] = addresses ? parsed(addresses) : TAddressList();
    }
    void hold(const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_held[name] = true;
    }
    void release(const std::string& name) {
        std::lock_guard lock(m_mutex);
        // notify_all wakes every waiting look-up; each one checks again only its own name.
        m_held[name] = false;
        m_changed.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(m_mutex);
        // After clear, m_held[name] in lookup inserts false, so every held name is let go.
        m_held.clear();
        m_changed.notify_all();
    }
    int calls(const std::string& name) {
        std::lock_guard lock(m_mutex);
        return m_calls[name];
    }

private:
    TAddressList lookup(const std::string& name) {
        std::unique_lock lock(m_mutex);
        // The call is counted before waiting, so a look-up still held already shows in calls().
        ++m_calls[name];
        // The predicate guards against spurious wake-ups. A name never held reads as false through
        // operator[], so it does not block.
        m_changed.wait(lock, [&] { return !m_held[name]; });
        auto it = m_answers.find(name);
        // A name never set answers with an empty list, as a failure would.
        return it == m_answers.end() ? TAddressList() : it->second;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, TAddressList> m_answers;
    std::map<std::string, bool> m_held;
    std::map<std::string, int> m_calls;
};

// A requester that records what it is answered.
struct Requester {
    TMessageWindow window;
    std::vector<std::pair<int, std::string>> answers;  // message and shown addresses
    std::vector<std::pair<int, std::string>>* shared = nullptr;  // answers of several requesters, in order
    Requester() {
        // Each message the window receives is stored with its number and its addresses shown as
        // text. It is also added to the shared list when one is set.
        window.OnMessage = [this](int message, const TAddressList& addresses) {
            answers.emplace_back(message, shown(addresses));
            if (shared) shared->emplace_back(message, shown(addresses));
        };
    }
};

}  // namespace

class TestResolver : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Each test starts with the resolver shut down and no clock function set, so cache and
        // request state from an earlier test is not seen.
        ShutdownResolver();
        SetNetClock({});
    }
    void cleanup() { SetNetClock({}); }

    void dottedAddressIsPostedWithoutThread() {
        FakeDns dns;
        Requester r;
        const uint64_t before = DnsLookupsStarted();
        // A numeric name needs no look-up object, so nullptr comes back while the answer is still
        // posted.
        QVERIFY(ResolveHost(&r.window, 7, "192.168.1.1") == nullptr);
        QVERIFY(r.answers.empty());  // never inside the call
        // QTRY_COMPARE runs the event loop until the posted message has arrived or the timeout
        // passes.
        QTRY_COMPARE(r.answers.size(), size_t(1));
        QCOMPARE(r.answers[0], std::make_pair(7, std::string("192.168.1.1")));
        QCOMPARE(DnsLookupsStarted(), before);
        QVERIFY(DNSCache().empty());
    }

    // CachedAddresses gives a numeric name's own address without any look-up. An empty expected
    // value means no address at all.
    void numericAddressesNeedNoLookup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("addresses");
        QTest::newRow("dotted") << "10.0.0.1" << "10.0.0.1";
        QTest::newRow("all ones is never an address") << "255.255.255.255" << "";
        QTest::newRow("ipv6") << "::1" << "::1";
        // Brackets are taken off, and the address shows in its lowercase text form.
        QTest::newRow("ipv6 in brackets") << "[2001:DB8::7]" << "2001:db8::7";
        QTest::newRow("unclosed bracket") << "[::1" << "";
        QTest::newRow("name") << "host.test" << "";
    }
    void numericAddressesNeedNoLookup() {
        QFETCH(QString, name);
        QFETCH(QString, addresses);
        FakeDns dns;
        QCOMPARE(QString::fromStdString(shown(CachedAddresses(name.toStdString()))), addresses);
    }

    // Names under "invalid" never exist: they are not found without a
    // look-up, whatever a name server would say.
    void reservedInvalidNamesAreNotFoundWithoutLookup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reserved");
        QTest::newRow("under invalid") << "nosuch.invalid" << true;
        QTest::newRow("invalid itself") << "invalid" << true;
        QTest::newRow("capitals and a final dot") << "www.NoSuch.Invalid." << true;
        // Only the last label decides: "invalid" lower down does not make a name reserved.
        QTest::newRow("invalid as a lower label") << "invalid.test" << false;
        // The match is on a whole label, so a last label that merely ends in "invalid" is looked
        // up.
        QTest::newRow("a longer last label") << "nosuch.notinvalid" << false;
    }
    void reservedInvalidNamesAreNotFoundWithoutLookup() {
        QFETCH(QString, name);
        QFETCH(bool, reserved);
        const std::string host = name.toStdString();
        FakeDns dns;
        dns.set(host, "10.0.0.9");
        Requester r;
        const uint64_t before = DnsLookupsStarted();
        // A reserved name gives no look-up object but still posts an answer, with an empty list.
        // Any other name starts exactly one look-up.
        QCOMPARE(ResolveHost(&r.window, 3, host) == nullptr, reserved);
        QVERIFY(r.answers.empty());  // never inside the call
        QTRY_COMPARE(r.answers.size(), size_t(1));
        QCOMPARE(r.answers[0].second, std::string(reserved ? "" : "10.0.0.9"));
        QCOMPARE(DnsLookupsStarted(), before + (reserved ? 0 : 1));
        QCOMPARE(dns.calls(host), reserved ? 0 : 1);
        // The system's look-up answers them without asking either.
        if (reserved) QVERIFY(SystemLookup(host).empty());
    }

    void everyAddressInItsOrderIsCachedAndPosted() {
        FakeDns dns;
        // The list mixes IPv6 and IPv4, and the same order must come out in both the posted answer
        // and the cache.
        dns.set("dual.test", "2001:db8::1 10.0.0.1 10.0.0.2");
        Requester r;
        QVERIFY(ResolveHost(&r.window, 4, "dual.test") != nullptr);
        QTRY_COMPARE(r.answers.size(), size_t(1));
        QCOMPARE(r.answers[0].second, std::string("2001:db8::1 10.0.0.1 10.0.0.2"));
        QCOMPARE(shown(CachedAddresses("dual.test")), std::string("2001:db8::1 10.0.0.1 10.0.0.2"));
    }

    void sameNameSharesOneLookup() {
        FakeDns dns;
        dns.set("www.example.test", "10.1.1.1");
        // Holding the name keeps the first look-up in flight while the second request arrives.
        dns.hold("www.example.test");
        std::vector<std::pair<int, std::string>> order;
        Requester a, b;
        a.shared = b.shared = &order;
        const uint64_t before = DnsLookupsStarted();
        TGetHostPtr first = ResolveHost(&a.window, 1, "www.example.test");
        QVERIFY(first != nullptr);
        // The second request joins the running look-up and gets no object of its own. Both
        // requests are listed, which makes the count 2.
        QVERIFY(ResolveHost(&b.window, 2, "www.example.test") == nullptr);
        QCOMPARE(DNSRequests().size(), size_t(2));
        dns.release("www.example.test");
        QTRY_COMPARE(order.size(), size_t(2));
        // Answers go out in the order the requests were made.
        QCOMPARE(order[0].first, 1);
        QCOMPARE(order[1].first, 2);
        QCOMPARE(order[1].second, std::string("10.1.1.1"));
        QCOMPARE(DnsLookupsStarted(), before + 1);
        // Once answered, every request is removed from the list.
        QVERIFY(DNSRequests().empty());
        QCOMPARE(shown(CachedAddresses("www.example.test")), std::string("10.1.1.1"));
        QCOMPARE(shown(first->Addresses), std::string("10.1.1.1"));

        // Now cached: answered by a posted message, no new thread.
        Requester c;
        QVERIFY(ResolveHost(&c.window, 3, "www.example.test") == nullptr);
        QTRY_COMPARE(c.answers.size(), size_t(1));
        // The count is still 1: the cached answer started no look-up.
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
        QCOMPARE(a.answers[0].second, std::string("10.0.0.1"));
        QCOMPARE(b.answers[0].second, std::string("10.0.0.2"));
        // Cache keys keep their case, so the two names make two look-ups and two entries.
        QCOMPARE(DNSCache().size(), size_t(2));
    }

    void entriesAgeOutAfter144Minutes() {
        FakeDns dns;
        dns.set("old.test", "10.0.0.9");
        // The clock counts days, so one minute is 1/1440. The starting value only has to stay
        // fixed while the test moves it.
        TDateTime now = 45000.0;
        SetNetClock([&] { return now; });
        Requester r;
        ResolveHost(&r.window, 1, "old.test");
        QTRY_COMPARE(r.answers.size(), size_t(1));
        // That is 0.1 day, or 144 minutes, and the entry still answers at exactly this age.
        now += 144.0 / 1440.0;
        QCOMPARE(shown(CachedAddresses("old.test")), std::string("10.0.0.9"));
        now += 1.0 / 1440.0;  // 145 minutes
        QVERIFY(CachedAddresses("old.test").empty());
        QVERIFY(DNSCache().empty());  // dropped when asked for
        QVERIFY(ResolveHost(&r.window, 2, "old.test") != nullptr);  // a new look-up
        QTRY_COMPARE(r.answers.size(), size_t(2));
        QCOMPARE(dns.calls("old.test"), 2);
    }

    void failedLookupReachesEveryRequesterAndIsNotCached() {
        FakeDns dns;
        // nullptr makes the look-up fail with an empty list.
        dns.set("nowhere.test", nullptr);
        dns.hold("nowhere.test");
        Requester a, b;
        QVERIFY(ResolveHost(&a.window, 1, "nowhere.test") != nullptr);
        // This request joins the held look-up, so it shares the failure.
        ResolveHost(&b.window, 1, "nowhere.test");
        dns.release("nowhere.test");
        QTRY_VERIFY(a.answers.size() == 1 && b.answers.size() == 1);
        QCOMPARE(a.answers[0].second, std::string());
        QCOMPARE(b.answers[0].second, std::string());
        QVERIFY(DNSCache().empty());
        // Nothing was cached, so asking again starts a new look-up and returns an object.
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
        // Cancelling drops the answers for a and b, who joined before it.
        lookup->Terminate();
        // A requester that starts over after the cancel still gets its answer.
        ResolveHost(&late.window, 9, "slow.test");
        dns.release("slow.test");
        QTRY_COMPARE(late.answers.size(), size_t(1));
        QCOMPARE(late.answers[0], std::make_pair(9, std::string("10.2.2.2")));
        // Every answer of the look-up was posted in the step that answered
        // late: whatever else is pending, deliver it now.
        QCoreApplication::sendPostedEvents();
        QVERIFY(a.answers.empty());
        QVERIFY(b.answers.empty());
        QVERIFY(DNSRequests().empty());
        QCOMPARE(shown(CachedAddresses("slow.test")), std::string("10.2.2.2"));
        // The second call only shows that cancelling after the answers are handed over changes
        // nothing.
        lookup->Terminate();  // after the hand-over: no effect
    }

    void destroyedRequesterGetsNothing() {
        FakeDns dns;
        dns.set("gone.test", "10.3.3.3");
        dns.hold("gone.test");
        auto r = std::make_unique<Requester>();
        ResolveHost(&r->window, 1, "gone.test");
        // The requester and its window are destroyed while the look-up is still held.
        r.reset();
        dns.release("gone.test");
        // The request list still drains and the result is cached, with no answer delivered to the
        // destroyed window.
        QTRY_VERIFY(DNSRequests().empty());
        QCOMPARE(shown(CachedAddresses("gone.test")), std::string("10.3.3.3"));
    }

    void systemLookupOfLocalhost() {
        // localhost has 127.0.0.1, and ::1 beside it where /etc/hosts says so.
        const TAddressList local = SystemLookup("localhost");
        QVERIFY2(std::find(local.begin(), local.end(), TNetAddress::FromText("127.0.0.1")) != local.end(),
                 shown(local).c_str());
        // An empty name gives no addresses.
        QVERIFY(SystemLookup("").empty());
        QCOMPARE(shown(SystemLookup("127.0.0.1")), std::string("127.0.0.1"));
        QCOMPARE(shown(SystemLookup("::1")), std::string("::1"));
        // Numeric names, bracketed or not, come back as their own address.
        QCOMPARE(shown(SystemLookup("[::1]")), std::string("::1"));
    }
};

QTEST_GUILESS_MAIN(TestResolver)
#include "test_resolver.moc"
