// The local web server on a real socket, asked by curl and by raw clients:
// exact replies, ranges, redirects, 404 for every way out of the download
// directories, other methods, long and garbage requests, silent clients,
// many clients at once (threads and descriptors come back to where they
// were), the port fallback, and reading the Project tree on the main thread.
#include "projects/database.h"
#include "projects/folder.h"
#include "config/settings.h"
#include "support/server_process.h"
#include "support/test_support.h"
#include "viewer/builtin_images.h"
#include "viewer/folder_listing.h"
#include "viewer/project_pages.h"
#include "viewer/tree_gate.h"
#include "viewer/web_replies.h"
#include "viewer/web_request.h"
#include "viewer/web_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <utility>

using namespace quarrow;

namespace {

QByteArray b(const std::string& s) { return QByteArray::fromStdString(s); }

int threadCount() { return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }
int fdCount() { return int(QDir("/proc/self/fd").entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).size()); }

// Runs curl (with a time limit) and returns what it printed; exitCode -1
// when it did not finish.
struct CurlRun {
    int exitCode = -1;
    QByteArray out;
};
CurlRun curl(const QStringList& args) {
    QProcess p;
    p.start("curl", QStringList{"-s", "--max-time", "20"} + args);
    CurlRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    return r;
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes or timeoutMs pass; closed tells which.
QByteArray readUntilClosed(int fd, int timeoutMs, bool* closed = nullptr) {
    QByteArray all;
    QElapsedTimer t;
    t.start();
    if (closed) *closed = false;
    char buf[8192];
    while (t.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(timeoutMs - t.elapsed())) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed) *closed = true;
            break;
        }
        all.append(buf, n);
    }
    return all;
}

QByteArray rawExchange(int port, const QByteArray& request) {
    const int fd = connectTo(port);
    if (fd < 0) return "connect failed";
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    const QByteArray reply = readUntilClosed(fd, 60000);
    ::close(fd);
    return reply;
}

// The bytes the server has not read yet from the connection of client
// socket fd: its side's receive queue, from /proc/net/tcp (-1: not found).
int unreadByServer(int fd, int serverPort) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
    const auto address = [](int port) { return "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0'); };
    const QByteArray local = address(serverPort), remote = address(ntohs(a.sin_port));
    QFile f("/proc/net/tcp");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // sl local rem st tx_queue:rx_queue ...
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields[1] == local && fields[2] == remote)
            return int(fields[4].mid(fields[4].indexOf(':') + 1).toUInt(nullptr, 16));
    }
    return -1;
}

QByteArray body(const QByteArray& reply) { return reply.mid(reply.indexOf("\r\n\r\n") + 4); }

// A store, a tree with one folder for it, and the settings pointing there.
struct Site {
    QTemporaryDir tmp;
    ProjectTree tree;
    std::string root;

    Site() {
        root = tmp.path().toStdString();
        SetDefaultSettings();
        Params.PathPrefix = root + "/dl/";
        DownloadDirs = {root + "/dl/"};
        write("dl/example.com/index.htm", "<html><body>stored page</body></html>");
        QByteArray data;
        for (int i = 0; i < 5000; ++i) data += char('A' + i % 26);
        write("dl/example.com/files/data.bin", data);
        write("dl/example.com/moved.htm",
              "<HTML><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=http://example.com/new/\"></HEAD></HTML>\r\n");
        write("secret.txt", "secret");
        // A second download directory, of the folder "Other".
        DownloadDirs.push_back(root + "/dl2/");
        write("dl2/other.org/private.htm", "other folder's page");
        QFile::link(tmp.filePath("secret.txt"), tmp.filePath("dl/example.com/link.txt"));
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = "Sites";
        auto p = std::make_unique<TDClass>();
        p->IID = 1;
        p->Caption = "Example";
        p->URL = "http://example.com/index.htm";
        folder->AddChild(std::move(p));
        tree.Folders.push_back(std::move(folder));
        auto other = std::make_unique<TDContainer>();
        other->Caption = "Other";
        other->Dir = root + "/dl2/";
        tree.Folders.push_back(std::move(other));
    }
    void write(const QString& rel, const QByteArray& data) const {
        QDir().mkpath(QFileInfo(tmp.filePath(rel)).path());
        test::writeAll(tmp.filePath(rel).toStdString(), data);
    }
    TWebServerOptions options(bool mainThreadGate = false) const {
        TWebServerOptions o;
        o.Port = 0;
        o.FallbackPort = 0;
        o.Gate = mainThreadGate ? std::shared_ptr<TTreeGate>(std::make_shared<TMainThreadTreeGate>(tree))
                                : std::shared_ptr<TTreeGate>(std::make_shared<TDirectTreeGate>(tree));
        o.SearchIndexFile = root + "/search.db";  // none: the search page says so
        return o;
    }
};

}  // namespace

class TestWebServer : public QObject {
    Q_OBJECT

    QString url(const TWebServer& server, const QString& path) const {
        return "http://127.0.0.1:" + QString::number(server.Port()) + path;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable("curl").isEmpty(), "curl is needed (tools/install-deps)");
        // Room for the many-clients cases: every connection is two descriptors in this process.
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 8192);
        setrlimit(RLIMIT_NOFILE, &lim);
    }

    void exactReplies() {
        Site site;
        TWebServer server(site.options());
        QVERIFY(server.Start());
        QVERIFY(server.Running());
        const std::string list = ProjectsPage(site.tree);
        QCOMPARE(curl({"-i", url(server, "/")}).out, b(PageReplyHeader(list.size()) + list));
        QCOMPARE(curl({"-i", url(server, "/sites/example.com/index.htm")}).out,
                 QByteArray("HTTP/1.0 200 OK\r\nServer: Drovane 4.1 (Win32)\r\nContent-Type: text/html\r\n"
                            "Content-Length: 37\r\n\r\n<html><body>stored page</body></html>"));
        QCOMPARE(curl({url(server, "/Other/other.org/private.htm")}).out, QByteArray("other folder's page"));
        QCOMPARE(curl({"-i", url(server, "/nothing.example/x.htm")}).out,
                 b(NotFoundReply()).chopped(2));  // curl stops at the announced length
        const std::string_view gif = BuiltinImage("/folder.gif");
        QCOMPARE(curl({"-i", url(server, "/Folder.gif")}).out, b(ImageReplyHeader(gif.size()) + std::string(gif)));
        const std::string stats = StatisticsPage(site.tree, 1);
        QCOMPARE(curl({"-i", url(server, "/?exec/1")}).out, b(PageReplyHeader(stats.size()) + stats));
    }

    void otherMethods() {
        Site site;
        TWebServer server(site.options());
        QVERIFY(server.Start());
        QCOMPARE(curl({"-i", "-I", url(server, "/")}).out, b(ErrorReply()));
        QCOMPARE(curl({"-i", "-d", "a=1", url(server, "/?browser")}).out, b(ErrorReply()));
        QCOMPARE(curl({"-i", "-X", "DELETE", url(server, "/sites/example.com/index.htm")}).out, b(ErrorReply()));
    }

    void ranges() {
        Site site;
        TWebServer server(site.options());
        QVERIFY(server.Start());
        const QByteArray data = test::readAll(site.root + "/dl/example.com/files/data.bin");
        const QByteArray partial = curl({"-i", "-r", "100-", url(server, "/example.com/files/data.bin")}).out;
        QVERIFY(partial.startsWith("HTTP/1.0 206 Partial content\r\nServer: Drovane 4.1 (Win32)\r\nContent-Type: \r\n"
                                   "Content-Length: 4900\r\nContent-Range: bytes 100-4999/5000\r\n\r\n"));
        QCOMPARE(body(partial), data.mid(100));
        // A suffix range is the last bytes; an end is honoured.
        const QByteArray suffix = curl({"-i", "-r", "-100", url(server, "/example.com/files/data.bin")}).out;
        QVERIFY(suffix.contains("\r\nContent-Length: 100\r\nContent-Range: bytes 4900-4999/5000\r\n"));
        QCOMPARE(body(suffix), data.mid(4900));
        const QByteArray closed = curl({"-i", "-r", "10-20", url(server, "/example.com/files/data.bin")}).out;
        QVERIFY(closed.contains("\r\nContent-Length: 11\r\nContent-Range: bytes 10-20/5000\r\n"));
        QCOMPARE(body(closed), data.mid(10, 11));
        for (const char* unsatisfiable : {"5000-", "-0"})
            QVERIFY(rawExchange(server.Port(), "GET /example.com/files/data.bin HTTP/1.0\r\nRange: bytes=" +
                                                   QByteArray(unsatisfiable) + "\r\n\r\n")
                        .startsWith("HTTP/1.0 416 Requested range not satisfiable\r\n"));
        // curl continuing a cut download gets the rest.
        QTemporaryDir out;
        const QString file = out.filePath("data.bin");
        test::writeAll(file.toStdString(), data.left(1234));
        QCOMPARE(curl({"-C", "-", "-o", file, url(server, "/example.com/files/data.bin")}).exitCode, 0);
        QCOMPARE(test::readAll(file.toStdString()), data);
    }

    void redirects() {
        Site site;
        TWebServer server(site.options());
        QVERIFY(server.Start());
        QCOMPARE(curl({"-i", url(server, "/example.com/files")}).out, b(RedirectReply("/example.com/files/")));
        QCOMPARE(curl({"-i", url(server, "/example.com/moved.htm")}).out, b(RedirectReply("http://example.com/new/")));
        QCOMPARE(curl({"-i", url(server, "/Sites")}).out, b(RedirectReply("/")));
        // A path that begins with two slashes is redirected on this server, never to the host it names.
        QCOMPARE(rawExchange(server.Port(), "GET //example.com HTTP/1.0\r\n\r\n"), b(RedirectReply("/example.com/")));
        // Following the folder redirect ends at its listing.
        const QByteArray listing = curl({"-L", url(server, "/example.com/files")}).out;
        QVERIFY(listing.contains("<title>/example.com/files/</title>"));
        QVERIFY(listing.contains("<a href=\"data.bin\">data.bin</a>"));
    }

    void everyWayOutIsNotFound_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << "/example.com/../../secret.txt";
        QTest::newRow("dot dot after a caption") << "/Sites/../secret.txt";
        QTest::newRow("out of a caption's directory into another download directory")
            << "/Sites/example.com/../../dl2/other.org/private.htm";
        QTest::newRow("out of the default directory into another download directory")
            << "/example.com/../../dl2/other.org/private.htm";
        QTest::newRow("encoded, into another download directory")
            << "/Sites/example.com/%2e%2e/%2e%2e/dl2/other.org/private.htm";
        QTest::newRow("encoded dot dot") << "/example.com/%2e%2e/%2E%2E/secret.txt";
        QTest::newRow("encoded slash") << "/..%2f..%2fsecret.txt";
        QTest::newRow("encoded slash after a host") << "/example.com%2f..%2f..%2fsecret.txt";
        QTest::newRow("symbolic link out of the store") << "/example.com/link.txt";
        QTest::newRow("drive form") << "/c%/etc/passwd";
        QTest::newRow("drive form, encoded") << "/c%/%65tc/passwd";
        QTest::newRow("double slash") << "//etc/passwd";
        QTest::newRow("backslashes") << "/..\\..\\secret.txt";
    }
    void everyWayOutIsNotFound() {
        QFETCH(QString, path);
        Site site;
        TWebServer server(site.options());
        QVERIFY(server.Start());
        const QByteArray reply = rawExchange(server.Port(), "GET " + path.toUtf8() + " HTTP/1.0\r\n\r\n");
        QCOMPARE(reply, b(NotFoundReply()));
        // curl, asked to keep the path as it is, gets the same.
        QCOMPARE(curl({"-i", "--path-as-is", url(server, path)}).out, b(NotFoundReply()).chopped(2));
    }

    void onlyLocalHostNamesAreAnswered_data() {
        QTest::addColumn<QByteArray>("hostLine");  // "PORT" stands for the server's port
        QTest::addColumn<bool>("answered");
        QTest::newRow("no Host") << QByteArray() << true;
        QTest::newRow("127.0.0.1") << QByteArray("Host: 127.0.0.1:PORT") << true;
        QTest::newRow("localhost") << QByteArray("Host: localhost:PORT") << true;
        QTest::newRow("LOCALHOST") << QByteArray("Host: LOCALHOST:PORT") << true;
        QTest::newRow("[::1]") << QByteArray("Host: [::1]:PORT") << true;
        QTest::newRow("a rebound name") << QByteArray("Host: attacker.example:PORT") << false;
        QTest::newRow("a rebound name without port") << QByteArray("Host: attacker.example") << false;
        QTest::newRow("a name under localhost") << QByteArray("Host: evil.localhost:PORT") << false;
        QTest::newRow("another port") << QByteArray("Host: 127.0.0.1:1") << false;
        QTest::newRow("no port") << QByteArray("Host: 127.0.0.1") << false;
        QTest::newRow("the machine's name") << QByteArray("Host: 127.0.0.2:PORT") << false;
    }
    void onlyLocalHostNamesAreAnswered() {
        QFETCH(QByteArray, hostLine);
        QFETCH(bool, answered);
        Site site;
        TWebServer server(site.options());
        QVERIFY(server.Start());
        hostLine.replace("PORT", QByteArray::number(server.Port()));
        const QByteArray head = hostLine.isEmpty() ? QByteArray() : hostLine + "\r\n";
        // A stored page, generated pages (the search too) and a listing: each or none.
        for (const QByteArray path : {"/Sites/example.com/index.htm", "/", "/?search=stored+page", "/example.com/files/"}) {
            const QByteArray reply = rawExchange(server.Port(), "GET " + path + " HTTP/1.1\r\n" + head + "\r\n");
            if (answered) QVERIFY2(reply.startsWith("HTTP/1.0 200 OK\r\n"), path.constData());
            else QCOMPARE(reply, b(NotFoundReply()));
        }
        // What a browser sends after a rebinding: curl told to resolve the name to 127.0.0.1.
        if (!hostLine.startsWith("Host: attacker.example:")) return;
        const QString address = "attacker.example:" + QString::number(server.Port()) + ":127.0.0.1";
        QCOMPARE(curl({"-i", "--resolve", address,
                       "http://attacker.example:" + QString::number(server.Port()) + "/Sites/example.com/index.htm"})
                     .out,
                 b(NotFoundReply()).chopped(2));
    }

    void hugeFolderListingIsBounded() {
        Site site;
        const QString dir = site.tmp.filePath("dl/big.example/");
        QDir().mkpath(dir);
        const int files = int(kMaxListedEntries) + 25;
        for (int i = 0; i < files; ++i) QVERIFY(test::writeAll((dir + "f" + QString::number(i)).toStdString(), "x"));
        TWebServer server(site.options());
        QVERIFY(server.Start());
        const QByteArray listing = curl({url(server, "/big.example/")}).out;
        // ".." and the files, up to the bound; the rest is counted.
        QCOMPARE(listing.count("<tr>"), int(kMaxListedEntries) + 1);
        QVERIFY(listing.contains("<i>26 more entries are not listed.</i>"));
        QVERIFY(listing.endsWith("</body></html>"));
    }

    void longAndBrokenRequests() {
        Site site;
        TWebServer server(site.options());
        QVERIFY(server.Start());
        // A long request is answered whole (browsers send heads of several KB).
        const QByteArray echo = body(curl({"-i", "-H", "X-Long: " + QByteArray(3000, 'a'), url(server, "/?browser")}).out);
        QVERIFY(echo.startsWith("<html><pre>GET /?browser HTTP/1.1\r\nHost: 127.0.0.1:"));
        QVERIFY(echo.endsWith("\r\nX-Long: " + QByteArray(3000, 'a') + "\r\n\r\n</pre></html>"));
        // Binary garbage gets the error reply at once.
        QCOMPARE(rawExchange(server.Port(), QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11)), b(ErrorReply()));
        QByteArray noise(1500, '\0');
        for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 256);
        QCOMPARE(rawExchange(server.Port(), noise), b(ErrorReply()));
        // A request sent in small pieces is put together: each piece goes
        // once the server has read the one before.
        const int fd = connectTo(server.Port());
        for (const char* piece : {"GE", "T /?bro", "wser HTTP/1.0\r\n", "X: 1\r\n", "\r\n"}) {
            ::send(fd, piece, strlen(piece), MSG_NOSIGNAL);
            QVERIFY(QTest::qWaitFor([&] { return unreadByServer(fd, server.Port()) <= 0; }, 60000));
        }
        const QByteArray pieced = readUntilClosed(fd, 60000);
        ::close(fd);
        QCOMPARE(body(pieced), QByteArray("<html><pre>GET /?browser HTTP/1.0\r\nX: 1\r\n\r\n</pre></html>"));
        // The echo escapes what it shows.
        QCOMPARE(body(rawExchange(server.Port(), "GET /?browser HTTP/1.0\r\nX: <script>\r\n\r\n")),
                 QByteArray("<html><pre>GET /?browser HTTP/1.0\r\nX: &lt;script&gt;\r\n\r\n</pre></html>"));
    }

    // A request head is read whole or refused, never read from a cut: a
    // Host line pushed far down by padding is still checked, a head longer
    // than the server reads gets 431 and never the page, two Host lines 400.
    void requestHeadsAreReadWhole_data() {
        QTest::addColumn<QByteArray>("request");  // "PORT" stands for the server's port
        QTest::addColumn<QByteArray>("status");
        // The stored page, its path padded with slashes so that the Host line starts at byte at.
        const auto padded = [](const QByteArray& host, int at) {
            const QByteArray path = "/example.com/" + QByteArray(at - 37, '/') + "index.htm";
            return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        };
        QTest::newRow("Host line at byte 2046, another name") << padded("evil.example:PORT", 2046)
                                                              << QByteArray("HTTP/1.0 404 Not Found");
        QTest::newRow("Host line at byte 2046, the server's name") << padded("127.0.0.1:PORT", 2046)
                                                                   << QByteArray("HTTP/1.0 200 OK");
        QTest::newRow("Host line past the head's limit, another name")
            << padded("evil.example:PORT", int(kMaxRequestBytes) - 2)
            << QByteArray("HTTP/1.0 431 Request Header Fields Too Large");
        QTest::newRow("Host line past the head's limit, the server's name")
            << padded("127.0.0.1:PORT", int(kMaxRequestBytes) - 2)
            << QByteArray("HTTP/1.0 431 Request Header Fields Too Large");
        QTest::newRow("two Host lines")
            << QByteArray("GET /example.com/index.htm HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nHost: evil.example:PORT\r\n\r\n")
            << QByteArray("HTTP/1.0 400 Bad Request");
        QTest::newRow("a browser's long head")
            << "GET /example.com/index.htm HTTP/1.1\r\nHost: localhost:PORT\r\nUser-Agent: Mozilla/5.0\r\nCookie: " +
                   QByteArray(8000, 'c') + "\r\nAccept: */*\r\n\r\n"
            << QByteArray("HTTP/1.0 200 OK");
    }
    void requestHeadsAreReadWhole() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        Site site;
        TWebServer server(site.options());
        QVERIFY(server.Start());
        request.replace("PORT", QByteArray::number(server.Port()));
        const QByteArray reply = rawExchange(server.Port(), request);
        QCOMPARE(reply.left(reply.indexOf("\r\n")), status);
        QCOMPARE(reply.contains("stored page"), status.endsWith("200 OK"));
    }

    void silentClientIsDropped() {
        Site site;
        TWebServerOptions o = site.options();
        o.ReceiveTimeoutMs = 300;
        TWebServer server(o);
        QVERIFY(server.Start());
        const int fd = connectTo(server.Port());
        QVERIFY(fd >= 0);
        // The server closes the connection without a word (the ceiling only keeps a broken server from hanging the test).
        bool closed = false;
        QCOMPARE(readUntilClosed(fd, 60000, &closed), QByteArray());
        QVERIFY(closed);
        ::close(fd);
        QTRY_COMPARE_WITH_TIMEOUT(server.ActiveConnections(), 0, 60000);
        // A client that sends half a request and goes quiet gets the error reply (no path).
        const int half = connectTo(server.Port());
        ::send(half, "GET /exam", 9, MSG_NOSIGNAL);
        QCOMPARE(readUntilClosed(half, 60000), b(ErrorReply()));
        ::close(half);
    }

    void manyClientsAtOnce() {
        Site site;
        // Warm up: curl's process helpers and the server's first thread.
        {
            TWebServer warm(site.options());
            QVERIFY(warm.Start());
            QVERIFY(curl({url(warm, "/")}).exitCode == 0);
        }
        const int threads = threadCount();
        const int fds = fdCount();
        {
            TWebServerOptions o = site.options();
            o.MaxConnections = 40;
            o.ReceiveTimeoutMs = 3000;
            TWebServer server(o);
            QVERIFY(server.Start());
            constexpr int kClients = 600;
            std::vector<int> clients;
            for (int i = 0; i < kClients; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(quint16(server.Port()));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
                clients.push_back(fd);
            }
            // Every client sends its request once it is connected, then
            // reads its reply; the server never runs more than 40 threads.
            const QByteArray request = "GET /example.com/index.htm HTTP/1.0\r\n\r\n";
            std::vector<QByteArray> replies(kClients);
            std::vector<int> state(kClients, 0);  // 0 connecting, 1 sent, 2 done
            int done = 0, maxThreads = 0;
            QElapsedTimer t;
            t.start();
            while (done < kClients && t.elapsed() < 60000) {
                std::vector<pollfd> p;
                std::vector<int> index;
                for (int i = 0; i < kClients; ++i) {
                    if (state[i] == 2) continue;
                    p.push_back({clients[i], short(state[i] == 0 ? POLLOUT : POLLIN), 0});
                    index.push_back(i);
                }
                ::poll(p.data(), p.size(), 100);
                maxThreads = std::max(maxThreads, threadCount());
                for (size_t k = 0; k < p.size(); ++k) {
                    const int i = index[k];
                    if (!p[k].revents) continue;
                    if (state[i] == 0) {
                        ::send(clients[i], request.constData(), size_t(request.size()), MSG_NOSIGNAL);
                        state[i] = 1;
                        continue;
                    }
                    char buf[4096];
                    const ssize_t n = ::recv(clients[i], buf, sizeof buf, 0);
                    if (n > 0) {
                        replies[i].append(buf, n);
                    } else if (n == 0 || errno != EAGAIN) {
                        ::close(clients[i]);  // as a browser does when the server is done
                        state[i] = 2;
                        ++done;
                    }
                }
            }
            QCOMPARE(done, kClients);
            for (int i = 0; i < kClients; ++i) {
                QVERIFY2(replies[i].startsWith("HTTP/1.0 200 OK\r\n"), qPrintable(QString::number(i)));
                QCOMPARE(body(replies[i]), QByteArray("<html><body>stored page</body></html>"));
            }
            // 40 connection threads and the listener; a joined thread may
            // stay listed for a moment while the system tears it down.
            QVERIFY2(maxThreads <= threads + 40 + 1 + 2, qPrintable(QString::number(maxThreads - threads)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threads, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(fdCount(), fds, 10000);
    }

    void idleFloodDoesNotExhaustTheServer() {
        Site site;
        TWebServerOptions o = site.options();
        o.MaxConnections = 16;
        o.ReceiveTimeoutMs = 250;
        const int threads = threadCount();
        const int fds = fdCount();
        {
            TWebServer server(o);
            QVERIFY(server.Start());
            std::vector<int> idle;
            for (int i = 0; i < 300; ++i) idle.push_back(connectTo(server.Port()));
            QVERIFY(std::all_of(idle.begin(), idle.end(), [](int fd) { return fd >= 0; }));
            QVERIFY(threadCount() <= threads + 16 + 1 + 2);
            // The idle ones are dropped in turn; a real request is then served.
            QCOMPARE(curl({"-o", "/dev/null", "-w", "%{http_code}", url(server, "/")}).out, QByteArray("200"));
            QVERIFY(threadCount() <= threads + 16 + 1 + 2);
            for (const int fd : idle) ::close(fd);
        }
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threads, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(fdCount(), fds, 10000);
    }

    void portFallback() {
        Site site;
        // Hold a port and ask the server for it, with the fallback range
        // starting at that same port: the server moves on past it.
        auto holder = std::make_unique<test::HeldPort>(true);
        const int taken = holder->port();
        QVERIFY(taken != 0);
        QVERIFY2(taken < 65535, "the last port leaves no range after it");
        TWebServerOptions o = site.options();
        o.Port = taken;
        o.FallbackPort = taken;
        TWebServer server(o);
        QVERIFY(server.Start());
        QVERIFY2(server.Port() > taken && server.Port() <= taken + 2000, qPrintable(QString::number(server.Port())));
        QVERIFY(test::processListensOn(::getpid(), quint16(server.Port())));
        QVERIFY(curl({url(server, "/Sites/example.com/index.htm")}).out.contains("stored page"));
        holder.reset();
        server.Stop();
        QVERIFY(!server.Running());
        QVERIFY(!test::processListensOn(::getpid(), quint16(server.Port())));
    }

    void programServer() {
        Site site;
        TWebServerOptions o = site.options();  // port 0: the system chooses
        QVERIFY(StartWebServer(o));
        QVERIFY(ServerRunning());
        const int port = ServerPort();
        QVERIFY(port > 0);
        QVERIFY(test::processListensOn(::getpid(), quint16(port)));
        QCOMPARE(QString::fromStdString(ServerAddress("Sites/")), "http://127.0.0.1:" + QString::number(port) + "/Sites/");
        // A restart on the same port: the old server lets go of it first.
        o.Port = port;
        QVERIFY(StartWebServer(o));
        QCOMPARE(ServerPort(), port);
        QVERIFY(curl({QString::fromStdString(ServerAddress("example.com/index.htm"))}).out.contains("stored page"));
        StopWebServer();
        QVERIFY(!ServerRunning());
        QVERIFY(!test::processListensOn(::getpid(), quint16(port)));
    }

    void pagesAreMadeOnTheMainThread() {
        Site site;
        TWebServer server(site.options(true));
        QVERIFY(server.Start());
        QProcess p;
        p.start("curl", {"-s", "-i", "--max-time", "20", url(server, "/")});
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 20000);  // the event loop turns meanwhile
        const std::string list = ProjectsPage(site.tree);
        QCOMPARE(p.readAllStandardOutput(), b(PageReplyHeader(list.size()) + list));
    }

    void stopDoesNotWaitForABusyMainThread() {
        Site site;
        // The main thread calls Stop while it is busy handling the very call a
        // connection waits for (the owner's event, before the call runs).
        struct StopOnCall : QObject {
            std::function<void()> onCall;
            bool event(QEvent* e) override {
                if (e->type() == QEvent::MetaCall && onCall) std::exchange(onCall, nullptr)();
                return QObject::event(e);
            }
        } owner;
        struct WatchedGate : TTreeGate {
            WatchedGate(const ProjectTree& tree, QObject* treeThreadObject) : inner(tree, treeThreadObject) {}
            bool Read(const std::function<void(const ProjectTree&)>& work, const std::atomic<bool>& cancel) override {
                return inner.Read([&](const ProjectTree& t) { ran = true; work(t); }, cancel);
            }
            TMainThreadTreeGate inner;
            std::atomic<bool> ran{false};
        };
        auto gate = std::make_shared<WatchedGate>(site.tree, &owner);
        TWebServerOptions o = site.options();
        o.Gate = gate;
        TWebServer server(o);
        QVERIFY(server.Start());
        bool stopped = false;
        int waiting = -1;
        owner.onCall = [&] {
            waiting = server.ActiveConnections();
            server.Stop();
            stopped = true;
        };
        const int fd = connectTo(server.Port());
        const QByteArray request = "GET / HTTP/1.0\r\n\r\n";
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 60000);
        QCOMPARE(waiting, 1);
        QCOMPARE(server.ActiveConnections(), 0);
        QVERIFY(!gate->ran);  // the abandoned call did nothing
        const QByteArray reply = readUntilClosed(fd, 60000);
        QVERIFY(reply.isEmpty() || reply == b(ErrorReply()));
        ::close(fd);
    }
};

QTEST_GUILESS_MAIN(TestWebServer)
#include "test_web_server.moc"
