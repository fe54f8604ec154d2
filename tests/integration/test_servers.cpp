// The test servers themselves, checked with plain tools (curl and raw sockets):
// what they serve, that a bad configuration fails with the server's own words,
// and that stopping one leaves no process and no listener behind.
#include "support/servers.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace quarrow::test;

namespace {

// Starts each test-support server (nginx, FTP, tinyproxy, dante and a scripted server) and checks
// it from outside, with curl run as a child process and a blocking raw loopback socket. One nginx,
// set up once in initTestCase with a file whose modification time is pinned, a login-protected
// folder and a redirect, is shared by the HTTP, logging and proxy tests. The other servers are
// built inside each test and torn down by their destructors when it ends. Data-driven tests pair a
// _data table of curl arguments with the status, body and header each row expects. Other tests
// check that a failed start reports the server's own message, that destruction leaves no process,
// listener or folder behind, that a busy port is skipped, and that scripted connections record
// what the client sent and report mismatches.
struct Tool {
    int exit = -1;
    QByteArray out, err;
};

// curl with no proxy from the environment; -sS and a time limit are added.
Tool curl(const QStringList& args) {
    // Proxy variables, in both lower and upper case, are removed so that curl connects straight to
    // the loopback servers instead of going through a proxy set in the environment.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy"}) {
        env.remove(v);
        env.remove(QString(v).toUpper());
    }
    p.setProcessEnvironment(env);
    // -sS hides the progress meter but keeps error messages. The caller's arguments come after the
    // fixed ones, so a later --max-time, like the 1 second in the stall test, takes precedence
    // over the 20 seconds.
    p.start("curl", QStringList{"-sS", "--max-time", "20"} + args);
    Tool t;
    // The 30 second wait is longer than curl's own 20 second limit, so it only runs out if curl
    // hangs. The process is then killed and reaped, and exit stays -1 so that any check on the
    // exit code fails and shows err.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        t.err = "curl did not finish";
        return t;
    }
    // A crash maps to -1, which never equals an expected curl code such as 0, 28, 56 or 67.
    t.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    t.out = p.readAllStandardOutput();
    t.err = p.readAllStandardError();
    return t;
}

// A blocking loopback client for the scripted server.
class RawClient {
public:
    explicit RawClient(quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is only recorded in m_ok. Callers check ok() before they send.
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    bool ok() const { return m_ok; }
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
    // which would end the whole test process. A short write fails the comparison.
    void send(const QByteArray& b) { QCOMPARE(::send(m_fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL), ssize_t(b.size())); }
    // Reads until `marker` has arrived (or the end of the stream, or a minute).
    QByteArray readUntil(const QByteArray& marker) {
        QElapsedTimer t;
        t.start();
        while (!m_in.contains(marker) && t.elapsed() < 60000) {
            pollfd p{m_fd, POLLIN, 0};
            // The 200 ms poll timeout lets the one-minute limit be checked even when nothing
            // arrives.
            if (::poll(&p, 1, 200) != 1) continue;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            // 0 means the peer closed and a negative value means an error. Both end the reading
            // and mark the stream as ended.
            if (n <= 0) {
                m_eof = true;
                break;
            }
            m_in.append(buf, int(n));
        }
        // The result is everything up to and including the marker, and the rest stays buffered for
        // the next call. If the marker never came, the whole buffer is returned. For example,
        // readUntil("never") after the peer closes returns an empty array and sets eof.
        const int at = m_in.indexOf(marker);
        const QByteArray out = at < 0 ? m_in : m_in.left(at + marker.size());
        m_in.remove(0, out.size());
        return out;
    }
    bool eof() const { return m_eof; }

private:
    int m_fd = -1;
    bool m_ok = false;
    bool m_eof = false;
    QByteArray m_in;
};

// 17 bytes, which matches "Content-Length: 17". Bytes 6 to 9 are "from", as the range row expects
// with "bytes 6-9/17".
const QByteArray kText = "hello from nginx\n";
// Set as a.txt's modification time. The not-modified row sends exactly this time, and the
// modified-since row sends an earlier one.
const QDateTime kStamp(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);

}  // namespace

class TestServers : public QObject {
    Q_OBJECT
    NginxServer m_nginx;

private slots:
    void initTestCase() {
        QVERIFY(m_nginx.writeFile("a.txt", kText));
        QVERIFY(m_nginx.writeFile("private/p.txt", "secret page\n"));
        QFile f(m_nginx.documentRoot() + "/a.txt");
        // setFileTime needs an open file. The time is set after writeFile, so the write does not
        // overwrite it.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(kStamp, QFileDevice::FileModificationTime));
        m_nginx.addBasicAuth("/private/", "joe", "s3cret");
        m_nginx.addRedirect("/old", "/a.txt");
        QVERIFY2(m_nginx.start(), qPrintable(m_nginx.errorString()));
    }

    void nginxAnswers_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("file") << QStringList{} << "/a.txt" << "200" << kText << QByteArray("Content-Length: 17");
        // A 304 carries no body but must still send Last-Modified.
        QTest::newRow("not modified") << QStringList{"-H", "If-Modified-Since: Thu, 02 Jan 2020 03:04:05 GMT"}
                                      << "/a.txt" << "304" << QByteArray() << QByteArray("Last-Modified: Thu, 02 Jan 2020");
        QTest::newRow("modified since") << QStringList{"-H", "If-Modified-Since: Wed, 01 Jan 2020 00:00:00 GMT"}
                                        << "/a.txt" << "200" << kText << QByteArray();
        QTest::newRow("range") << QStringList{"-r", "6-9"} << "/a.txt" << "206" << QByteArray("from")
                               << QByteArray("Content-Range: bytes 6-9/17");
        // Checks that the Location header ends with the target path.
        QTest::newRow("redirect") << QStringList{} << "/old" << "301" << QByteArray() << QByteArray("/a.txt\r\n");
        QTest::newRow("no login") << QStringList{} << "/private/p.txt" << "401" << QByteArray()
                                  << QByteArray("WWW-Authenticate: Basic realm=\"Restricted\"");
        // An empty header column always matches, so this row and the ones like it check only the
        // status and body.
        QTest::newRow("wrong login") << QStringList{"-u", "joe:nope"} << "/private/p.txt" << "401" << QByteArray()
                                     << QByteArray();
        QTest::newRow("login") << QStringList{"-u", "joe:s3cret"} << "/private/p.txt" << "200"
                               << QByteArray("secret page\n") << QByteArray();
        QTest::newRow("missing") << QStringList{} << "/nothing" << "404" << QByteArray() << QByteArray();
    }
    void nginxAnswers() {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QFETCH(QString, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, header);
        const QString headers = m_nginx.path("curl-headers.txt");
        // -D writes the headers to a file and -o - sends the body to stdout. -w then appends a
        // newline and the status, so out is the body, a newline and the code. For a 304, out is
        // just that newline and "304", and the body before the last newline is empty.
        const Tool t = curl(args + QStringList{"-D", headers, "-o", "-", "-w", "\n%{http_code}", m_nginx.url(path)});
        QCOMPARE(t.exit, 0);
        QVERIFY2(t.out.endsWith("\n" + status.toLatin1()), t.out.constData());
        // Only success statuses compare the body, because error replies carry nginx's own page.
        if (status == "200" || status == "206" || status == "304") QCOMPARE(t.out.left(t.out.lastIndexOf('\n')), body);
        QFile h(headers);
        QVERIFY(h.open(QIODevice::ReadOnly));
        const QByteArray got = h.readAll();
        QVERIFY2(got.contains(header), got.constData());
    }

    void nginxLogsRequests() {
        QCOMPARE(curl({"-r", "0-1", "-A", "probe-agent", "-o", "/dev/null", m_nginx.url("/a.txt")}).exit, 0);
        // nginx writes the line just after the reply went out.
        const QString expected = "\"GET /a.txt HTTP/1.1\" 206 2 \"bytes=0-1\" \"-\" \"probe-agent\"";
        // Polled, up to a minute, because the log line can appear after curl has already finished.
        // The expected line shows the status, the 2 bytes sent, the Range header, an empty referer
        // and the agent.
        QTRY_VERIFY_WITH_TIMEOUT(!m_nginx.accessLog().isEmpty() && m_nginx.accessLog().last().contains(expected), 60000);
    }

    void ftpServes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QByteArray>("expected");  // the output, or a piece of it for listings
        const QByteArray data = "0123456789abcdefghij";
        // The leading space and the newline make the name match as a whole field of the listing
        // line.
        QTest::newRow("passive list") << QStringList{"--disable-epsv"} << true << "/" << 0 << QByteArray(" f.bin\n");
        QTest::newRow("sub-folder") << QStringList{"--disable-epsv"} << true << "/" << 0 << QByteArray(" pub\n");
        QTest::newRow("passive file") << QStringList{"--disable-epsv"} << true << "/f.bin" << 0 << data;
        // --ftp-port makes curl use active mode, and --disable-eprt makes it send PORT. The
        // passive rows use --disable-epsv so that curl sends PASV.
        QTest::newRow("active file") << QStringList{"--ftp-port", "127.0.0.1", "--disable-eprt"} << true << "/f.bin"
                                     << 0 << data;
        QTest::newRow("active list") << QStringList{"--ftp-port", "127.0.0.1", "--disable-eprt"} << true
                                     << "/pub/" << 0 << QByteArray(" inner.txt\n");
        // Resuming at offset 15 of the 20 bytes should yield "fghij".
        QTest::newRow("resume") << QStringList{"-C", "15"} << true << "/f.bin" << 0 << data.mid(15);
        QTest::newRow("size") << QStringList{"-I"} << true << "/f.bin" << 0 << QByteArray("Content-Length: 20\n");
        QTest::newRow("anonymous") << QStringList{} << false << "/f.bin" << 0 << data;
        // curl's exit 67 means the login was denied. login is false so that the credentials given
        // with -u are the ones used.
        QTest::newRow("wrong password") << QStringList{"-u", "ann:wrong"} << false << "/f.bin" << 67 << QByteArray();
    }
    void ftpServes() {
        QFETCH(QStringList, args);
        QFETCH(bool, login);
        QFETCH(QString, path);
        QFETCH(int, exit);
        QFETCH(QByteArray, expected);
        // A new server for each row, so no row sees another row's state.
        FtpServer ftp;
        ftp.setUser("ann", "pw1");
        ftp.setAnonymous(true);
        QVERIFY(ftp.writeFile("f.bin", "0123456789abcdefghij"));
        QVERIFY(ftp.writeFile("pub/inner.txt", "inner\n"));
        QVERIFY2(ftp.start(), qPrintable(ftp.errorString()));
        const Tool t = curl(args + QStringList{ftp.url(path, login)});
        QVERIFY2(t.exit == exit, t.err.constData());
        // curl gives listings and headers with its own line ends.
        if (path.endsWith('/') || args.contains("-I"))
            QVERIFY2(QByteArray(t.out).replace("\r\n", "\n").contains(expected), t.out.constData());
        else QCOMPARE(t.out, expected);
    }

    void ftpWithoutSizeAndWithLongGreeting() {
        FtpServer ftp;
        ftp.setUser("ann", "pw1");
        // Without SIZE the server answers 500, and the download must still succeed. The three-line
        // banner must arrive as "220-" continuation lines followed by a final "220 ".
        ftp.disableCommand("SIZE");
        ftp.setBanner("Welcome.\nThis is line two.\nReady.");
        QVERIFY(ftp.writeFile("f.bin", "abc"));
        QVERIFY2(ftp.start(), qPrintable(ftp.errorString()));
        const Tool t = curl({"-v", ftp.url("/f.bin")});
        QCOMPARE(t.exit, 0);
        QCOMPARE(t.out, QByteArray("abc"));
        QVERIFY2(t.err.contains("< 220-Welcome.\r\n< 220-This is line two.\r\n< 220 Ready."), t.err.constData());
        QVERIFY2(t.err.contains("> SIZE f.bin\r\n< 500 "), t.err.constData());
    }

    void httpProxy() {
        HttpProxyServer proxy;
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        const Tool t = curl({"-i", "-x", proxy.proxyUrl(), m_nginx.url("/a.txt")});
        QCOMPARE(t.exit, 0);
        // -i puts the reply headers in out. The proxy's name must appear there, and the body must
        // still end the output.
        QVERIFY2(t.out.contains("tinyproxy") && t.out.endsWith(kText), t.out.constData());
        QVERIFY2(proxy.log().contains("GET " + m_nginx.url("/a.txt")), qPrintable(proxy.log()));
    }

    void httpProxyLogin() {
        HttpProxyServer proxy;
        proxy.setBasicAuth("pat", "pw2");
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        const QStringList common{"-o", "/dev/null", "-w", "%{http_code}", "-x", proxy.proxyUrl()};
        // Without credentials the proxy answers 407. -U passes the proxy login.
        QCOMPARE(curl(common + QStringList{m_nginx.url("/a.txt")}).out, QByteArray("407"));
        QCOMPARE(curl(common + QStringList{"-U", "pat:pw2", m_nginx.url("/a.txt")}).out, QByteArray("200"));
    }

    void socks4() {
        Socks4Server socks;
        QVERIFY2(socks.start(), qPrintable(socks.errorString()));
        const QString proxy = QString("127.0.0.1:%1").arg(socks.port());
        const Tool t = curl({"--socks4", proxy, m_nginx.url("/a.txt")});
        QVERIFY2(t.exit == 0, t.err.constData());
        QCOMPARE(t.out, kText);
        // Only 127.0.0.1 is reachable through it; the refusal comes from dante, not from the network.
        const Tool refused = curl({"--socks4", proxy, QString("http://127.0.0.2:%1/").arg(m_nginx.port())});
        QVERIFY(refused.exit != 0);
        QTRY_VERIFY_WITH_TIMEOUT(socks.log().contains("block("), 60000);
    }

    void badConfigurationFailsWithLog() {
        NginxServer nginx;
        // An unknown directive must make start() fail with nginx's own message. An FTP server with
        // neither a user nor anonymous access must refuse to start with "no login".
        nginx.addServerConfig("no_such_directive on;");
        QVERIFY(!nginx.start());
        QVERIFY2(nginx.errorString().contains("unknown directive \"no_such_directive\""), qPrintable(nginx.errorString()));
        FtpServer ftp;
        QVERIFY(!ftp.start());
        QVERIFY2(ftp.errorString().contains("no login"), qPrintable(ftp.errorString()));
    }

    void stopLeavesNothing_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("nginx") << 0;
        QTest::newRow("ftp") << 1;
        QTest::newRow("tinyproxy") << 2;
        QTest::newRow("dante") << 3;
    }
    void stopLeavesNothing() {
        QFETCH(int, kind);
        std::unique_ptr<ServerProcess> s;
        if (kind == 0) s = std::make_unique<NginxServer>();
        if (kind == 1) {
            auto ftp = std::make_unique<FtpServer>();
            ftp->setAnonymous(true);
            s = std::move(ftp);
        }
        if (kind == 2) s = std::make_unique<HttpProxyServer>();
        if (kind == 3) s = std::make_unique<Socks4Server>();
        QVERIFY2(s->start(), qPrintable(s->errorString()));
        // The pid is checked as a process group, so every process the server spawned counts. All
        // checks happen before reset, whose destructor must end the group, close the listener and
        // remove the folder.
        const pid_t group = s->pid();
        const quint16 port = s->port();
        QVERIFY(groupHasLiveProcess(group));
        QVERIFY(canConnect(port));
        // The server's own listening socket (another program may take the port once it is free).
        const QList<QByteArray> listeners = listeningSocketInodes(port);
        QVERIFY(!listeners.isEmpty());
        const QString folder = s->dir();
        s.reset();
        QVERIFY(!groupHasLiveProcess(group));
        for (const QByteArray& inode : listeners) QVERIFY(!listeningSocketInodes(port).contains(inode));
        QVERIFY(!QFile::exists(folder));
    }

    // A port another program holds makes the server's bind fail: start()
    // notices it from the server's own words and tries another port.
    void takenPortIsLeftForAnother_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("nginx") << 0;
        QTest::newRow("tinyproxy") << 2;
        QTest::newRow("dante") << 3;
    }
    void takenPortIsLeftForAnother() {
        QFETCH(int, kind);
        std::unique_ptr<ServerProcess> s;
        if (kind == 0) s = std::make_unique<NginxServer>();
        if (kind == 2) s = std::make_unique<HttpProxyServer>();
        if (kind == 3) s = std::make_unique<Socks4Server>();
        // HeldPort keeps the port busy until after start() returns, and setFirstPort makes the
        // server try it first. Success therefore shows that start() moved on, and groupListensOn
        // confirms that the new port belongs to the server's group.
        auto holder = std::make_unique<HeldPort>(true);
        const quint16 taken = holder->port();
        QVERIFY(taken != 0);
        s->setFirstPort(taken);
        const bool started = s->start();
        holder.reset();
        QVERIFY2(started, qPrintable(s->errorString()));
        QVERIFY(s->port() != taken);
        QVERIFY(groupListensOn(s->pid(), s->port()));
    }

    void scriptedHttp() {
        ScriptedServer s;
        // The three scripts added here serve connections 0, 1 and 2 in order. The setScript one
        // answers the fourth curl, for /slow.
        s.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi"));
        s.addConnectionScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\n\r\nposted"));
        // Content-Length promises 99 bytes, but only "part" arrives before the reset. curl reports
        // 56 (receive failure) or 18 (partial file), depending on what it notices first.
        s.addConnectionScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 99\r\n\r\npart").reset());
        s.setScript(ConnectionScript().readRequest().sendSlowly("HTTP/1.0 200 OK\r\n\r\nslow body", 5, 60));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const QString host = QString("Host: 127.0.0.1:%1\r\n").arg(s.port());

        Tool t = curl({"--http1.0", "-A", "agent/1", s.url("/x?y=1")});
        QCOMPARE(t.out, QByteArray("hi"));
        // Waiting until connection 0's script has finished makes received(0) complete before it is
        // compared.
        QVERIFY(s.waitForDone(0, 5000));
        QCOMPARE(s.received(0), "GET /x?y=1 HTTP/1.0\r\n" + host.toLatin1() + "User-Agent: agent/1\r\nAccept: */*\r\n\r\n");

        t = curl({"--http1.0", "-d", "a=1&b=2", s.url("/form")});
        QCOMPARE(t.out, QByteArray("posted"));
        QVERIFY(s.waitForDone(1, 5000));
        QVERIFY2(s.received(1).startsWith("POST /form HTTP/1.0\r\n") && s.received(1).endsWith("\r\n\r\na=1&b=2"),
                 s.received(1).constData());

        t = curl({s.url("/cut")});
        QCOMPARE(t.out, QByteArray("part"));
        QVERIFY2(t.exit == 56 || t.exit == 18, t.err.constData());

        QElapsedTimer timer;
        timer.start();
        t = curl({s.url("/slow")});
        QCOMPARE(t.out, QByteArray("slow body"));
        QVERIFY(timer.elapsed() >= 5 * 60);  // 29 bytes in chunks of 5: five pauses at least
        QVERIFY2(s.errors().isEmpty(), qPrintable(s.errors().join('\n')));
    }

    void scriptedStallAndMismatch() {
        ScriptedServer s;
        // Longer than curl waits, however slow the machine (stopping the server ends it).
        s.addConnectionScript(ConnectionScript().readRequest().stall(600000).send("HTTP/1.0 200 OK\r\n\r\nlate"));
        s.addConnectionScript(ConnectionScript().readLine("HELLO \\d+").send("ok\r\n"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        QCOMPARE(curl({"--max-time", "1", s.url("/")}).exit, 28);
        {
            RawClient c(s.port());
            QVERIFY(c.ok());
            // "there" does not match \d+. The reply still arrives, then the stream ends. The
            // mismatch is logged for connection 1, because the stalled curl used connection 0.
            c.send("HELLO there\r\n");
            QCOMPARE(c.readUntil("\n"), QByteArray("ok\r\n"));
            QCOMPARE(c.readUntil("never"), QByteArray());
            QVERIFY(c.eof());
        }
        QVERIFY(s.waitForDone(1, 5000));
        QCOMPARE(s.errors(), QStringList{"connection 1: expected a line matching \"HELLO \\d+\", got \"HELLO there\""});
    }

    void scriptedFtpDialogue() {
        ScriptedServer data;
        data.setScript(ConnectionScript().send("-rw-r--r-- 1 u g 5 Jan 1 2020 x.txt\r\n").close());
        QVERIFY2(data.start(), qPrintable(data.errorString()));
        // PASV gives the port as its high and low bytes. For example, 40000 becomes 156,64, and
        // 156*256+64 = 40000.
        const QByteArray pasv = QString("227 Entering Passive Mode (127,0,0,1,%1,%2).\r\n")
                                    .arg(data.port() / 256).arg(data.port() % 256).toLatin1();
        ScriptedServer control;
        control.setScript(ConnectionScript().send("220-Hello\r\n220 Ready\r\n").lines({
            {"USER .*", "331 Password please.\r\n"},
            {"PASS .*", "230 Logged in.\r\n"},
            {"PWD", "257 \"/\"\r\n"},
            {"PASV", pasv},
            {"TYPE A", "200 Type set.\r\n"},
            {"LIST", "150 Here it comes.\r\n226 Done.\r\n"},
            {"QUIT", "221 Bye.\r\n", true},
        }));
        QVERIFY2(control.start(), qPrintable(control.errorString()));
        // --disable-epsv makes curl send PASV, which the scripted control connection answers.
        const Tool t = curl({"--disable-epsv", QString("ftp://bob:pw@127.0.0.1:%1/").arg(control.port())});
        QVERIFY2(t.exit == 0, t.err.constData());
        // curl turns the line ends of an ASCII listing into its own.
        QCOMPARE(t.out.trimmed(), QByteArray("-rw-r--r-- 1 u g 5 Jan 1 2020 x.txt"));
        QVERIFY(control.waitForDone(0, 5000));
        const QByteArray sent = control.received(0);
        // startsWith leaves room for a QUIT that curl may send afterwards.
        QVERIFY2(sent.startsWith("USER bob\r\nPASS pw\r\nPWD\r\nPASV\r\nTYPE A\r\nLIST\r\n"), sent.constData());
        QVERIFY(control.errors().isEmpty() && data.errors().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServers)
#include "test_servers.moc"
