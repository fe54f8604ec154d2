// Listening sockets and their fallback port range.
#include "net/listener.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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

uint32_t localAddress(int fd) {
    sockaddr_in in{};
    socklen_t len = sizeof in;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &len);
    return in.sin_addr.s_addr;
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

    void loopbackOnly() {
        int bound = 0;
        const int fd = OpenListener(0, 0, bound, LoopbackAddress());
        QVERIFY(fd >= 0);
        QCOMPARE(localAddress(fd), htonl(INADDR_LOOPBACK));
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

    void busyPortFallsBackInto7000To9000() {
        const int busy = occupy(0);
        // 7000 may be held by another program too, which may also let it go
        // at any moment: only a port this test holds is sure to stay busy.
        const int held7000 = occupy(7000);
        int bound = 0;
        const int fd = OpenListener(LocalPort(busy), 7000, bound);
        QVERIFY(fd >= 0);
        QVERIFY2(bound >= (held7000 >= 0 ? 7001 : 7000) && bound <= 9000, qPrintable(QString::number(bound)));
        QCOMPARE(LocalPort(fd), bound);
        ::close(fd);
        if (held7000 >= 0) ::close(held7000);
        ::close(busy);
    }

    void wholeRangeBusyFails() {
        rlimit lim{};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        if (lim.rlim_cur < 2200) {
            lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
            ::setrlimit(RLIMIT_NOFILE, &lim);
        }
        ::getrlimit(RLIMIT_NOFILE, &lim);
        QVERIFY2(lim.rlim_cur >= 2200, "needs room for 2001 sockets");
        std::vector<int> held;
        for (int p = 7000; p <= 9000; ++p)
            if (int fd = occupy(p); fd >= 0) held.push_back(fd);
        const int busy = occupy(0);
        int bound = -5;
        const int fd = OpenListener(LocalPort(busy), 7000, bound);
        for (int h : held) ::close(h);
        ::close(busy);
        QCOMPARE(fd, -1);
        QCOMPARE(bound, -5);
    }
};

QTEST_APPLESS_MAIN(TestListener)
#include "test_listener.moc"
