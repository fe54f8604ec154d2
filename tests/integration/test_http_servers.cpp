// The HTTP client against real servers on loopback: nginx for files,
// conditional and ranged requests, redirects and Basic authentication;
// tinyproxy as the HTTP proxy; dante as the SOCKS4 proxy.
#include "net/http_client.h"
#include "net/resolver.h"
#include "config/settings.h"
#include "support/client_probe.h"
#include "support/gzip_data.h"
#include "support/servers.h"

#include <QtTest>

#include <algorithm>

using namespace quarrow;
using quarrow::test::ClientProbe;

namespace {

// Builds n bytes of test data where byte i is (i*7 + i/251) & 0xFF; for example i=1 gives 7 and
// i=251 gives 1758 & 0xFF = 222. The i/251 term shifts the sequence so it does not repeat every
// 256 bytes.
QByteArray content(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

// The value of a header line, or empty.
QByteArray headerValue(const std::string& header, const QByteArray& name) {
    // Splits on '\n' and matches "name:" at the start of a line without regard to case, so the
    // first matching line wins. mid() skips the name and its colon, and trimmed() drops the spaces
    // and any trailing '\r'.
    for (const QByteArray& line : QByteArray::fromStdString(header).split('\n'))
        if (line.toLower().startsWith(name.toLower() + ":")) return line.mid(name.size() + 1).trimmed();
    return {};
}

}  // namespace

// All test slots share one nginx instance, which initTestCase fills and starts once. Each slot
// builds its own client and probe.
class TestHttpServers : public QObject {
    Q_OBJECT

    test::NginxServer m_nginx;
    // 300000 bytes served as /files/data.bin. The plain, proxy and SOCKS tests compare the
    // received body with it.
    QByteArray m_file = content(300000);

    // The probe comes back through the reference and is owned by the caller. Each caller declares
    // its unique_ptr after the client, so the probe is destroyed before the client it was built
    // on.
    std::unique_ptr<THTTPClient> fetch(const QString& url, ClientProbe*& probe, int timeOut = 10000) {
        auto c = std::make_unique<THTTPClient>();
        c->SetURL(url.toStdString());
        c->TimeOut = timeOut;
        probe = new ClientProbe(*c);
        return c;
    }
    // nginx writes a request's line just after the reply went out.
    bool lastLogLineContains(const QString& text) const {
        // The check can fail if it runs before the entry is written, so callers poll it with
        // QTRY_VERIFY_WITH_TIMEOUT.
        const QStringList log = m_nginx.accessLog();
        return !log.isEmpty() && log.last().contains(text);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_nginx.writeFile("files/data.bin", m_file));
        QVERIFY(m_nginx.writeFile("files/page.htm", "<html>page</html>"));
        QVERIFY(m_nginx.writeFile("private/secret.txt", "the secret"));
        QVERIFY(m_nginx.writeFile("slow/data.bin", content(40000)));
        // The password contains a space.
        m_nginx.addBasicAuth("/private/", "user", "pass word");
        m_nginx.addRedirect("/old.htm", "/files/page.htm", 301);
        m_nginx.addRedirect("/moved.htm", "/files/page.htm", 302);
        // After the first 12 KiB of each reply it trickles, so a short time-out cuts it.
        m_nginx.addLocation("/slow/", "limit_rate_after 12k; limit_rate 1k;");
        // 32 MB of zeros that travel as 32 KB of gzip.
        QVERIFY(m_nginx.writeFile("bomb/zeros.htm", "<html>small</html>"));
        // 32 << 20 is 33554432 zero bytes, compressed at level 9. gzip_static makes nginx send
        // this .gz file in place of zeros.htm when the request accepts gzip.
        QVERIFY(m_nginx.writeFile("bomb/zeros.htm.gz", test::gzipped(QByteArray(32 << 20, '\0'), 9)));
        m_nginx.addLocation("/bomb/", "gzip_static on;");
        QVERIFY2(m_nginx.start(), qPrintable(m_nginx.errorString()));
    }
    // Shuts the resolver down once, after the last test.
    void cleanupTestCase() { ShutdownResolver(); }
    void plainFile() {
        ClientProbe* p;
        auto c = fetch(m_nginx.url("/files/data.bin"), p);
        std::unique_ptr<ClientProbe> owner(p);
        QVERIFY(c->Start());
        QVERIFY(p->waitDone());
        QCOMPARE(p->result(), int(drComplete));
        QCOMPARE(c->StatusCode, 200);
        QCOMPARE(c->ContentLength, m_file.size());
        QVERIFY(p->body == m_file);
        QVERIFY(c->Completed);
        // The status text for a 200 reply is only the completion message, with no status suffix.
        QCOMPARE(p->texts(2), QStringList({"Read Transaction complete."}));
    }

    void notModifiedSinceLastModified() {
        ClientProbe* p;
        auto c = fetch(m_nginx.url("/files/page.htm"), p);
        std::unique_ptr<ClientProbe> owner(p);
        QVERIFY(c->Start());
        QVERIFY(p->waitDone());
        const QByteArray lastModified = headerValue(c->Header, "Last-Modified");
        QVERIFY(!lastModified.isEmpty());
        // Sends the first reply's Last-Modified value back on a second Start of the same client.
        c->IfModifiedSince = lastModified.toStdString() + "\r\n";
        QVERIFY(c->Start());
        // The same probe sees a second completion here.
        QVERIFY(p->waitDone(10000, 2));
        QCOMPARE(p->result(), int(drComplete));
        QCOMPARE(c->StatusCode, 304);
        QCOMPARE(p->texts(2).last(), QString("Read Transaction complete. Status: 304 Not Modified."));
        // Looks for the quoted Last-Modified value in nginx's newest log line. This confirms the
        // conditional header reached the server.
        QTRY_VERIFY_WITH_TIMEOUT(lastLogLineContains("\"" + QString::fromLatin1(lastModified) + "\""), 60000);
    }

    void stalledTransferResumedWithRanges() {
        ClientProbe* p;
        // A 400 ms time-out against /slow/, which trickles at 1 KiB/s after 12 KiB. A full
        // 40000-byte reply would take about half a minute, so the transfer stalls and has to
        // resume. Each ranged reply again gets its first 12 KiB fast, so 40000 bytes needs roughly
        // four replies.
        auto c = fetch(m_nginx.url("/slow/data.bin"), p, 400);
        std::unique_ptr<ClientProbe> owner(p);
        QVERIFY(c->Start());
        QVERIFY(p->waitDone(30000));
        QCOMPARE(p->result(), int(drComplete));
        QVERIFY(p->body == content(40000));
        // StatusCode keeps the first reply's 200, while the resumed reply's 206 status line lands
        // in ResumeHeader.
        QCOMPARE(c->StatusCode, 200);
        QVERIFY(c->ResumeHeader.starts_with("HTTP/1.1 206"));
        QVERIFY(p->texts(2).contains("Connection Timed out."));
        // The header callback fires once, even though several replies arrive.
        QCOMPARE(p->headers, 1);
        const auto ranged = [&] {
            const QStringList log = m_nginx.accessLog();
            return std::any_of(log.begin(), log.end(), [](const QString& line) {
                // The Range header's "bytes=" value appears in the log line, so this proves the
                // server really answered a ranged request with 206.
                return line.contains("/slow/data.bin") && line.contains(" 206 ") && line.contains("\"bytes=");
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(ranged(), 60000);
    }

    void redirects_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Redirects are not followed: the client ends with the 3xx status and reports it as
        // "Object Moved".
        QTest::newRow("301") << "/old.htm" << 301 << "301 Object Moved";
        QTest::newRow("302") << "/moved.htm" << 302 << "302 Object Moved";
        QTest::newRow("404") << "/files/none.htm" << 404 << "404 Not Found";
    }
    void redirects() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, text);
        ClientProbe* p;
        auto c = fetch(m_nginx.url(path), p);
        std::unique_ptr<ClientProbe> owner(p);
        QVERIFY(c->Start());
        QVERIFY(p->waitDone());
        QCOMPARE(p->result(), int(drComplete));
        QCOMPARE(c->StatusCode, status);
        // A 3xx or 404 reply delivers no body data to the probe.
        QCOMPARE(p->dataEvents, 0);
        QCOMPARE(p->texts(2), QStringList({"Read Transaction complete. Status: " + text + "."}));
        if (status != 404) QVERIFY(headerValue(c->Header, "Location").endsWith("/files/page.htm"));
    }

    void basicAuthentication_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        // An empty user name sends no credentials at all.
        QTest::newRow("no login") << "" << "" << 401;
        QTest::newRow("wrong password") << "user" << "nope" << 401;
        QTest::newRow("right login") << "user" << "pass word" << 200;
    }
    void basicAuthentication() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, status);
        ClientProbe* p;
        auto c = fetch(m_nginx.url("/private/secret.txt"), p);
        std::unique_ptr<ClientProbe> owner(p);
        c->UserName = user.toStdString();
        c->Password = password.toStdString();
        QVERIFY(c->Start());
        QVERIFY(p->waitDone());
        QCOMPARE(c->StatusCode, status);
        QCOMPARE(p->body, status == 200 ? QByteArray("the secret") : QByteArray());
        // The password must never show up in any line the probe logged.
        if (!password.isEmpty()) QVERIFY(!p->lines.join('\n').contains(password));
    }

    void throughHttpProxy_data() {
        QTest::addColumn<bool>("proxyLogin");
        QTest::addColumn<int>("status");
        QTest::newRow("open proxy") << false << 200;
        QTest::newRow("proxy asking for a login, none given") << true << 407;
    }
    void throughHttpProxy() {
        QFETCH(bool, proxyLogin);
        QFETCH(int, status);
        // A fresh proxy per row, so a login set for one row does not carry over.
        test::HttpProxyServer proxy;
        if (proxyLogin) proxy.setBasicAuth("puser", "ppass");
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        ClientProbe* p;
        auto c = fetch(m_nginx.url("/files/data.bin"), p);
        std::unique_ptr<ClientProbe> owner(p);
        c->ProxyType = 1;
        c->ProxyHost = "127.0.0.1";
        c->ProxyPort = proxy.port();
        QVERIFY(c->Start());
        QVERIFY(p->waitDone());
        QCOMPARE(c->StatusCode, status);
        // The very first step reported is the connection to the proxy, not to nginx.
        QCOMPARE(p->steps().first(), QString("0|Connecting to Proxy server..."));
        if (status == 200) {
            QCOMPARE(p->result(), int(drComplete));
            QVERIFY(p->body == m_file);
        } else {
            QCOMPARE(p->texts(2).last(), QString("Read Transaction complete. Status: 407 Proxy Authentication Required."));
            // With the proxy login it passes.
            c->ProxyUser = "puser";
            c->ProxyPassword = "ppass";
            QVERIFY(c->Start());
            QVERIFY(p->waitDone(10000, 2));
            QCOMPARE(c->StatusCode, 200);
            QVERIFY(p->body == m_file);
            // The encoded proxy credentials must not appear in the logged lines.
            QVERIFY(!p->lines.join('\n').contains("cHVzZXI6cHBhc3M="));
        }
        // Whichever row ran, nginx's last request is the file fetch relayed by the proxy.
        QTRY_VERIFY_WITH_TIMEOUT(lastLogLineContains("GET /files/data.bin"), 60000);
    }

    // A compressed page that inflates a thousandfold is delivered a piece at
    // a time, and the limit ends it one piece past the limit at most.
    void compressedBombEndsAtTheLimit_data() {
        QTest::addColumn<int>("sizeLimitKB");
        QTest::addColumn<int>("unsizedLimit");
        QTest::addColumn<QString>("text");
        // Both rows set a 1 MiB limit, 1024 KB in one case and 1048576 bytes in the other. This
        // keeps the byte bounds checked at the end the same for each row.
        QTest::newRow("the Project's size limit") << 1024 << 0 << "File size limit exceed.";
        QTest::newRow("the bound for replies without a length")
            << 0 << (1 << 20) << "Reply of unknown length ended: it passed 1048576 bytes, the bound for replies without a length.";
    }
    void compressedBombEndsAtTheLimit() {
        QFETCH(int, sizeLimitKB);
        QFETCH(int, unsizedLimit);
        QFETCH(QString, text);
        ClientProbe* p;
        auto c = fetch(m_nginx.url("/bomb/zeros.htm"), p);
        std::unique_ptr<ClientProbe> owner(p);
        c->KeepAlive = true;  // asks for gzip
        c->SizeLimit = sizeLimitKB;
        c->UnsizedLimit = unsizedLimit;
        // largest records the biggest piece that one data callback added to the body.
        qsizetype largest = 0;
        qsizetype before = 0;
        p->afterData = [&](THTTPClient&) {
            largest = std::max(largest, p->body.size() - before);
            before = p->body.size();
        };
        QVERIFY(c->Start());
        QVERIFY(p->waitDone());
        // The Content-Encoding header proves the reply was the gzip file, not the small page.
        QVERIFY(c->Header.find("Content-Encoding: gzip") != std::string::npos);
        QCOMPARE(p->result(), int(drTooLarge));
        QCOMPARE(p->texts(2), QStringList({text}));
        // No single callback delivered more than one piece.
        QVERIFY2(largest <= qsizetype(THttpBody::kMaxPiece), qPrintable(QString::number(largest)));
        // The limit stops the transfer within one piece past 1048576 bytes. For example, with
        // pieces of kMaxPiece, Received can be at most 1048576 + kMaxPiece.
        QVERIFY2(c->Received <= (1 << 20) + int64_t(THttpBody::kMaxPiece), qPrintable(QString::number(c->Received)));
        QVERIFY(c->Received > (1 << 20));
    }

    void throughSocks4Proxy() {
        test::Socks4Server socks;
        QVERIFY2(socks.start(), qPrintable(socks.errorString()));
        ClientProbe* p;
        auto c = fetch(m_nginx.url("/files/data.bin"), p);
        std::unique_ptr<ClientProbe> owner(p);
        c->ProxyType = 2;
        c->ProxyHost = "127.0.0.1";
        c->ProxyPort = socks.port();
        QVERIFY(c->Start());
        QVERIFY(p->waitDone());
        QCOMPARE(p->result(), int(drComplete));
        // SocksGranted shows the SOCKS server accepted the connect request before any HTTP
        // traffic.
        QVERIFY(c->SocksGranted);
        QVERIFY(p->body == m_file);
        QVERIFY(p->steps().contains("0|Proxy server connected. Waiting for reply."));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestHttpServers)
#include "test_http_servers.moc"
