// Listening sockets and their fallback port range.
#include "net/listener.h"
#include "support/server_process.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace quarrow;

namespace {

// A socket listening on 127.0.0.1:port (0: any free port); -1 when taken.
int occupy(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sockets listening on count consecutive loopback ports, all held by this
// process; empty when no such run could be found.
std::vector<int> holdRun(int count) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int first = test::drawPorts(count);
        std::vector<int> held;
        for (int p = first; p < first + count; ++p) {
            const int fd = occupy(p);
            if (fd < 0) break;
            held.push_back(fd);
        }
        if (int(held.size()) == count) return held;
        for (int fd : held) ::close(fd);
    }
    return {};
}

TNetAddress localAddress(int fd) {
    sockaddr_storage storage{};
    socklen_t len = sizeof storage;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &len);
    return TNetAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&storage));
}

}  // namespace

class TestListener : public QObject {
    Q_OBJECT
private slots:
    void systemChosenPort() {
        int bound = -5;
        const int fd = OpenListener(0, 0, bound);
        QVERIFY(fd >= 0);
        QCOMPARE(bound, 0);  // the port passed to the bind
        QVERIFY(LocalPort(fd) > 0);
        QCOMPARE(localAddress(fd), AnyAddress());
        ::close(fd);
    }

    // Active FTP over IPv6 listens on "::"; LocalPort reads either family.
    void ipv6Listener() {
        int bound = -5;
        const int fd = OpenListener(0, 0, bound, AnyAddress(TNetAddress::V6));
        if (fd < 0) QSKIP("this machine has no IPv6: no socket of that family can be made");
        QCOMPARE(localAddress(fd), AnyAddress(TNetAddress::V6));
        QVERIFY(localAddress(fd).IsV6());
        QVERIFY(LocalPort(fd) > 0);
        ::close(fd);
    }

    void loopbackOnly() {
        int bound = 0;
        const int fd = OpenListener(0, 0, bound, LoopbackAddress());
        QVERIFY(fd >= 0);
        QCOMPARE(localAddress(fd), TNetAddress::FromText("127.0.0.1"));
        ::close(fd);
    }

    void busyPortWithoutFallbackFails() {
        const int busy = occupy(0);
        QVERIFY(busy >= 0);
        int bound = -5;
        QCOMPARE(OpenListener(LocalPort(busy), 0, bound), -1);
        QCOMPARE(bound, -5);
        ::close(busy);
    }

    // The fallback range starts at a port this test holds, with the two
    // after it: the listener moves on past all three.
    void busyPortFallsBackPastBusyPortsOfTheRange() {
        const std::vector<int> held = holdRun(3);
        QCOMPARE(int(held.size()), 3);
        const int first = LocalPort(held.front());
        int bound = 0;
        const int fd = OpenListener(first, first, bound);
        QVERIFY(fd >= 0);
        QVERIFY2(bound > first + 2 && bound <= first + kListenerFallbackSpan, qPrintable(QString::number(bound)));
        QCOMPARE(LocalPort(fd), bound);
        ::close(fd);
        for (int h : held) ::close(h);
    }

    void wholeRangeBusyFails() {
        rlimit lim{};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        if (lim.rlim_cur < 2200) {
            lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
            ::setrlimit(RLIMIT_NOFILE, &lim);
        }
        ::getrlimit(RLIMIT_NOFILE, &lim);
        QVERIFY2(lim.rlim_cur >= 2200, "needs room for 2002 sockets");
        // Every port of the range is held by this test, so none can come free meanwhile.
        const std::vector<int> held = holdRun(kListenerFallbackSpan + 1);
        QCOMPARE(int(held.size()), kListenerFallbackSpan + 1);
        const int busy = occupy(0);
        int bound = -5;
        const int fd = OpenListener(LocalPort(busy), LocalPort(held.front()), bound);
        for (int h : held) ::close(h);
        ::close(busy);
        QCOMPARE(fd, -1);
        QCOMPARE(bound, -5);
    }
};

QTEST_APPLESS_MAIN(TestListener)
#include "test_listener.moc"
