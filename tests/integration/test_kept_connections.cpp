// Kept connections of the HTTP client: one connection serving several
// requests (https always, http with KeepAlive), chunked and gzip replies from
// nginx checked byte for byte against the served files, servers that close a
// kept connection or leave bytes on it, and requests for another place that
// must not use it.
#include "support/gzip_data.h"
#include "net/http_client.h"
#include "support/certificate_authority.h"
#include "support/client_probe.h"
#include "support/scripted_server.h"
#include "support/servers.h"

#include <QtTest>

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

using namespace quarrow;
using quarrow::test::CertificateAuthority;
using quarrow::test::ClientProbe;
using quarrow::test::ConnectionScript;
using quarrow::test::NginxServer;
using quarrow::test::ScriptedServer;

namespace {

QByteArray content(int size, int seed = 0) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 13 + seed) % 26);
    return data;
}

// A text that compresses well, as pages and style sheets do.
QByteArray page(int size) {
    QByteArray data;
    for (int i = 0; data.size() < size; ++i) data += "<p class=\"item\">line " + QByteArray::number(i) + "</p>\n";
    return data.left(size);
}

// The connection number and the request number on it, the last two fields
// of each access-log line.
QList<QPair<int, int>> connections(const QStringList& log) {
    QList<QPair<int, int>> out;
    for (const QString& line : log) {
        const QStringList fields = line.split(' ');
        out.append({fields.at(fields.size() - 2).toInt(), fields.last().toInt()});
    }
    return out;
}

// The bytes waiting unread on this process's connection to 127.0.0.1:port;
// -1 when there is no such connection.
int unreadFrom(quint16 port) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET ||
            ntohs(peer.sin_port) != port)
            continue;
        int unread = 0;
        return ::ioctl(fd, FIONREAD, &unread) == 0 ? unread : -1;
    }
    return -1;
}

// Waits, without running the event loop (so the client cannot notice),
// until count bytes wait on the connection to port.
bool waitUnread(quint16 port, int count) {
    for (int i = 0; i < 10000; ++i) {
        if (unreadFrom(port) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

class TestKeptConnections : public QObject {
    Q_OBJECT

    CertificateAuthority m_authority;

    static std::unique_ptr<THTTPClient> client(bool keepAlive) {
        auto c = std::make_unique<THTTPClient>();
        c->TimeOut = 20000;
        c->KeepAlive = keepAlive;
        return c;
    }

    // Fetches url with the client; the probe records the reply.
    static void fetch(THTTPClient& c, ClientProbe& probe, const QString& url) {
        probe.body.clear();
        c.SetURL(url.toStdString());
        const size_t before = probe.results.size();
        QVERIFY(c.Start());
        QVERIFY(probe.waitDone(30000, before + 1));
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_authority.ok(), qPrintable(m_authority.error()));
        qputenv("SSL_CERT_FILE", m_authority.certificateFile().toUtf8());
    }

    // Several files one after another: one connection serves them all, or
    // with plain http as it always was, each its own HTTP/1.0 connection.
    void oneConnectionForSeveralFiles_data() {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("https") << true << false;
        QTest::newRow("http with KeepAlive") << false << true;
        QTest::newRow("http as it was") << false << false;
    }
    void oneConnectionForSeveralFiles() {
        QFETCH(bool, tls);
        QFETCH(bool, keepAlive);
        NginxServer nginx;
        if (tls) {
            const CertificateAuthority::Issued issued = m_authority.issue(CertificateAuthority::Valid);
            nginx.useTls(issued.Certificate, issued.Key);
        }
        nginx.addServerConfig("keepalive_requests 100;");
        const QList<QPair<QString, QByteArray>> files = {
            {"/a.htm", page(3000)}, {"/big.bin", content(300000)}, {"/b.css", page(200)}, {"/c.bin", content(1)}};
        for (const auto& [path, data] : files) QVERIFY(nginx.writeFile(path.mid(1), data));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

        auto c = client(keepAlive);
        ClientProbe probe(*c);
        for (const auto& [path, data] : files) {
            fetch(*c, probe, nginx.url(path));
            QCOMPARE(probe.result(), int(drComplete));
            QVERIFY2(probe.body == data, qPrintable(path));
        }
        const QStringList log = nginx.accessLog(files.size());
        QCOMPARE(log.size(), files.size());
        const bool kept = tls || keepAlive;
        const QList<QPair<int, int>> used = connections(log);
        for (int i = 0; i < used.size(); ++i) {
            QVERIFY2(log[i].contains(kept ? " HTTP/1.1\" 200 " : " HTTP/1.0\" 200 "), qPrintable(log[i]));
            QCOMPARE(used[i].first == used[0].first, kept || i == 0);
            QCOMPARE(used[i].second, kept ? i + 1 : 1);
        }
    }

    // Replies that travel in chunks or compressed (or both) are kept as the
    // files they are; a compressed reply that was not asked for is decoded
    // when it is a page, and an archive served that way stays the archive.
    void repliesAsTheFilesWere_data() {
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("headerLine");  // the reply shows what the case is about
        const QByteArray big = page(400000);
        QTest::newRow("gzip in chunks") << true << "gzip on; gzip_min_length 1; gzip_types text/css;"
                                        << "/site.css" << big << big << "Transfer-Encoding: chunked";
        QTest::newRow("chunks") << true << "location /ssi/ { ssi on; }" << "/ssi/page.htm" << big << big
                                << "Transfer-Encoding: chunked";
        QTest::newRow("gzip with a length") << true << "gzip_static on;" << "/static.htm" << big << big
                                            << "Content-Encoding: gzip";
        QTest::newRow("gzip not asked for, a page") << false << "gzip_static always;" << "/static.htm" << big
                                                    << big << "Content-Encoding: gzip";
        const QByteArray archive = content(50000);
        QTest::newRow("gzip not asked for, an archive") << false << "gzip_static always;" << "/data.tar" << archive
                                                        << test::gzipped(archive) << "Content-Encoding: gzip";
    }
    void repliesAsTheFilesWere() {
        QFETCH(bool, keepAlive);
        QFETCH(QString, config);
        QFETCH(QString, path);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        QFETCH(QString, headerLine);
        NginxServer nginx;
        nginx.addServerConfig(config);
        QVERIFY(nginx.writeFile(path.mid(1), file));
        QVERIFY(nginx.writeFile(path.mid(1) + ".gz", test::gzipped(file)));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

        auto c = client(keepAlive);
        ClientProbe probe(*c);
        fetch(*c, probe, nginx.url(path));
        QCOMPARE(probe.result(), int(drComplete));
        QVERIFY2(QByteArray::fromStdString(c->Header).contains(headerLine.toLatin1()), c->Header.c_str());
        QCOMPARE(probe.body.size(), expected.size());
        QVERIFY(probe.body == expected);
        QVERIFY(c->Completed);
        QCOMPARE(c->Received, int64_t(expected.size()));
        // A decoded reply has no announced length of the file it gives.
        const bool decoded = expected == file && c->Header.find("Content-Encoding: gzip") != std::string::npos;
        if (decoded) QCOMPARE(c->ContentLength, int64_t(0));
    }

    // A kept connection that the server closes, at once or as the next
    // request comes, is replaced by a new one, once; a decoded reply that is
    // cut short is not continued with a byte range; an interim reply is
    // passed over. Bytes the server leaves on the connection after a reply
    // are never taken for the next one: waiting there before the next
    // request, they keep it from using the connection; coming before its
    // reply, the request goes again on a new connection.
    void serverClosesTheConnection_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("result");       // of the second request
        QTest::addColumn<QByteArray>("body");  // of the second request, when it is whole
        QTest::addColumn<int>("connections");
        QTest::newRow("closed after the reply") << 0 << int(drComplete) << QByteArray("second") << 2;
        QTest::newRow("closed as the next request came") << 1 << int(drComplete) << QByteArray("second") << 2;
        QTest::newRow("reset as the next request came") << 2 << int(drComplete) << QByteArray("second") << 2;
        QTest::newRow("the new connection closed too") << 3 << int(drClosed) << QByteArray() << 2;
        QTest::newRow("gzip cut short") << 4 << int(drClosed) << QByteArray() << 2;
        QTest::newRow("an interim reply first") << 5 << int(drComplete) << QByteArray("second") << 1;
        QTest::newRow("bytes left after the reply") << 6 << int(drComplete) << QByteArray("second") << 2;
        QTest::newRow("bytes out of turn before the reply") << 7 << int(drComplete) << QByteArray("second") << 2;
    }
    void serverClosesTheConnection() {
        QFETCH(int, fault);
        QFETCH(int, result);
        QFETCH(QByteArray, body);
        QFETCH(int, connections);
        const QByteArray first = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst";
        const QByteArray second = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond";
        const QByteArray zipped = test::gzipped(page(20000));
        const QByteArray cut = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
                               "Content-Length: " + QByteArray::number(zipped.size()) + "\r\n\r\n" +
                               zipped.left(zipped.size() / 2);
        // Bytes the first reply's length does not cover.
        const QByteArray stray = QByteArray("<p>left over from another answer</p>\n").repeated(6).left(240);
        auto strayMayGo = std::make_shared<std::atomic<bool>>(false);
        ScriptedServer s;
        ConnectionScript kept = ConnectionScript().readRequest().send(first);
        if (fault == 0) kept.close();
        if (fault == 1 || fault == 3 || fault == 4) kept.readRequest().close();
        if (fault == 2) kept.readRequest().reset();
        if (fault == 5)
            kept.readRequest().send("HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n" + second);
        if (fault == 6) kept.waitUntil([strayMayGo] { return strayMayGo->load(); }).send(stray).readUntilClose();
        if (fault == 7) kept.readRequest().send(stray + second);
        s.addConnectionScript(kept);
        if (fault == 3) s.addConnectionScript(ConnectionScript().readRequest().close());
        else if (fault == 4) s.addConnectionScript(ConnectionScript().readRequest().send(cut).close());
        else s.addConnectionScript(ConnectionScript().readRequest().send(second));
        QVERIFY2(s.start(), qPrintable(s.errorString()));

        auto c = client(true);
        ClientProbe probe(*c);
        fetch(*c, probe, s.url("/1"));
        QCOMPARE(probe.result(), int(drComplete));
        QCOMPARE(probe.body, QByteArray("first"));
        if (fault == 6) {
            strayMayGo->store(true);
            QVERIFY(waitUnread(s.port(), int(stray.size())));
        }
        fetch(*c, probe, s.url("/2"));
        QCOMPARE(probe.result(), result);
        if (result == drComplete) QCOMPARE(probe.body, body);
        QCOMPARE(c->Completed, result == drComplete);
        QVERIFY(!c->Resuming);
        if (fault == 4) QVERIFY(c->EndKnown);  // the engine keeps nothing of it
        QCOMPARE(s.connectionCount(), connections);
        const QByteArray last = s.received(connections - 1);
        const QByteArray secondRequest = last.mid(last.indexOf("GET /2"));
        QVERIFY(secondRequest.startsWith("GET /2 HTTP/1.1\r\n"));
        QVERIFY(!secondRequest.contains("Range:"));
        if (fault == 6) {
            QVERIFY(s.waitForDone(0, 5000));
            QVERIFY(!s.received(0).contains("GET /2"));
        }
    }

    // A kept connection serves only requests for its own scheme, host and
    // port: one to another port goes to the server there, and an http
    // request to the port of an https server goes there as plain http (which
    // nginx answers with 400).
    void notUsedForAnotherPortOrScheme_data() {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("otherScheme");
        QTest::newRow("another port, http") << false << false;
        QTest::newRow("another port, https") << true << false;
        QTest::newRow("http to the port of https") << true << true;
    }
    void notUsedForAnotherPortOrScheme() {
        QFETCH(bool, tls);
        QFETCH(bool, otherScheme);
        NginxServer first, other;
        const CertificateAuthority::Issued issued = m_authority.issue(CertificateAuthority::Valid);
        for (NginxServer* nginx : {&first, &other}) {
            if (tls) nginx->useTls(issued.Certificate, issued.Key);
            QVERIFY(nginx->writeFile("f.txt", nginx == &first ? "the first server" : "the other server"));
            QVERIFY2(nginx->start(), qPrintable(nginx->errorString()));
        }
        auto c = client(true);
        ClientProbe probe(*c);
        fetch(*c, probe, first.url("/f.txt"));
        QCOMPARE(probe.result(), int(drComplete));
        QCOMPARE(probe.body, QByteArray("the first server"));
        if (otherScheme) {
            fetch(*c, probe, "http://127.0.0.1:" + QString::number(first.port()) + "/f.txt");
            QCOMPARE(c->StatusCode, 400);
            QVERIFY(!probe.body.contains("the first server"));
            QCOMPARE(first.accessLog(2).size(), 2);
            QCOMPARE(connections(first.accessLog(2)).at(1).second, 1);  // the first request of its connection
        } else {
            fetch(*c, probe, other.url("/f.txt"));
            QCOMPARE(probe.result(), int(drComplete));
            QCOMPARE(probe.body, QByteArray("the other server"));
            QCOMPARE(first.accessLog(1).size(), 1);
            QCOMPARE(other.accessLog(1).size(), 1);
        }
    }

    // Nor does it serve a request that goes through another proxy, or
    // through none, or that goes through a proxy where it went directly:
    // each request is answered by the server it goes to (scripted proxies
    // that would answer a second request on their connection, and nginx).
    void notUsedThroughAnotherProxy_data() {
        QTest::addColumn<int>("firstVia");   // 0 directly, 1 or 2 through that proxy
        QTest::addColumn<int>("secondVia");
        QTest::newRow("directly, then through a proxy") << 0 << 1;
        QTest::newRow("through a proxy, then directly") << 1 << 0;
        QTest::newRow("through one proxy, then another") << 1 << 2;
    }
    void notUsedThroughAnotherProxy() {
        QFETCH(int, firstVia);
        QFETCH(int, secondVia);
        NginxServer nginx;
        QVERIFY(nginx.writeFile("f.txt", "from the site"));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        ScriptedServer proxies[2];
        for (int i = 0; i < 2; ++i) {
            const QByteArray text = "from proxy " + QByteArray::number(i + 1);
            const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(text.size()) +
                                     "\r\n\r\n" + text;
            proxies[i].setScript(ConnectionScript().readRequest().send(reply).readRequest().send(reply));
            QVERIFY2(proxies[i].start(), qPrintable(proxies[i].errorString()));
        }
        const auto expected = [](int via) { return via == 0 ? QByteArray("from the site") : "from proxy " + QByteArray::number(via); };
        auto c = client(true);
        ClientProbe probe(*c);
        for (int via : {firstVia, secondVia}) {
            c->ProxyType = via == 0 ? 0 : 1;
            c->ProxyHost = "127.0.0.1";
            c->ProxyPort = via == 0 ? 0 : proxies[via - 1].port();
            fetch(*c, probe, nginx.url("/f.txt"));
            QCOMPARE(probe.result(), int(drComplete));
            QCOMPARE(probe.body, expected(via));
        }
        for (int i = 0; i < 2; ++i) QCOMPARE(proxies[i].connectionCount(), int(firstVia == i + 1 || secondVia == i + 1));
    }

    // A connection made while the host's certificate was trusted does not
    // serve a request that must verify it: that request makes a connection
    // of its own, whose verification fails.
    void notUsedWithoutTheTrust_data() {
        QTest::addColumn<int>("certificate");
        QTest::newRow("self-signed") << int(CertificateAuthority::SelfSigned);
        QTest::newRow("expired") << int(CertificateAuthority::Expired);
    }
    void notUsedWithoutTheTrust() {
        QFETCH(int, certificate);
        const CertificateAuthority::Issued issued = m_authority.issue(CertificateAuthority::Kind(certificate));
        NginxServer nginx;
        nginx.useTls(issued.Certificate, issued.Key);
        QVERIFY(nginx.writeFile("f.txt", "trusted"));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        auto c = client(false);
        ClientProbe probe(*c);
        c->AcceptAnyCertificate = true;
        fetch(*c, probe, nginx.url("/f.txt"));
        QCOMPARE(probe.result(), int(drComplete));
        QCOMPARE(probe.body, QByteArray("trusted"));
        c->AcceptAnyCertificate = false;
        fetch(*c, probe, nginx.url("/f.txt"));
        QCOMPARE(probe.result(), int(drFailed));
        QCOMPARE(c->ConnectFailure, cfCertificate);
        QVERIFY(probe.body.isEmpty());
        QCOMPARE(nginx.accessLog(1).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestKeptConnections)
#include "test_kept_connections.moc"
