// The HTTP client over TLS against nginx serving certificates from a test
// authority made for the run: what is stored, and what each certificate
// fault says.
#include "net/http_client.h"
#include "support/client_probe.h"
#include "support/servers.h"
#include "support/certificate_authority.h"

#include <QtTest>

using namespace quarrow;
using quarrow::test::ClientProbe;
using quarrow::test::NginxServer;
using quarrow::test::CertificateAuthority;

namespace {

// Fills the buffer with lowercase letters from (i * 7 + i / 13) % 26: i = 0 gives 'a', i = 1 gives
// 'h', i = 13 gives (91 + 1) % 26 = 14, 'o'. The i / 13 term shifts the 26-byte cycle every 13
// bytes, so a chunk that is lost or put in the wrong place changes the bytes and fails the
// comparison with the stored copy.
QByteArray content(int size) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return data;
}

}  // namespace

// Every test issues its certificates from one CertificateAuthority. initTestCase makes that
// authority's certificate the trust root, so a Valid certificate passes verification and the other
// kinds fail it.
class TestHttpsClient : public QObject {
    Q_OBJECT

    CertificateAuthority m_authority;

    // The probe is made here on the new client and handed back through the reference, and the
    // caller owns it. Each test declares the client first and then the probe's unique_ptr, so the
    // probe is destroyed before the client it was built on.
    std::unique_ptr<THTTPClient> fetch(const QString& url, ClientProbe*& probe, bool acceptAny = false) {
        auto c = std::make_unique<THTTPClient>();
        c->SetURL(url.toStdString());
        c->TimeOut = 10000;
        c->AcceptAnyCertificate = acceptAny;
        probe = new ClientProbe(*c);
        return c;
    }

private slots:
    // SSL_CERT_FILE is set before any client exists, so the TLS verification of every test reads
    // the test authority's certificate. If the authority could not be made, the whole run stops
    // here with its error.
    void initTestCase() {
        QVERIFY2(m_authority.ok(), qPrintable(m_authority.error()));
        qputenv("SSL_CERT_FILE", m_authority.certificateFile().toUtf8());
    }

    // Each row gives the certificate kind, the client's AcceptAnyCertificate flag, and the done
    // line expected on failure. The last row repeats the self-signed kind with the flag on, so the
    // only difference between it and the failing row is that flag.
    void certificates_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("acceptAny");
        QTest::addColumn<QString>("failure");  // the done line; empty: the file arrives
        QTest::newRow("valid") << int(CertificateAuthority::Valid) << false << QString();
        QTest::newRow("expired") << int(CertificateAuthority::Expired) << false
                                 << "certificate verify failed: certificate has expired for 127.0.0.1";
        QTest::newRow("for another host") << int(CertificateAuthority::OtherHost) << false
                                          << "certificate verify failed: IP address mismatch for 127.0.0.1";
        QTest::newRow("self-signed") << int(CertificateAuthority::SelfSigned) << false
                                     << "certificate verify failed: self-signed certificate for 127.0.0.1";
        QTest::newRow("self-signed on a host the user trusts") << int(CertificateAuthority::SelfSigned) << true << QString();
    }
    void certificates() {
        QFETCH(int, kind);
        QFETCH(bool, acceptAny);
        QFETCH(QString, failure);
        // An empty Certificate means issuing failed, and error() then gives the reason.
        const CertificateAuthority::Issued issued = m_authority.issue(CertificateAuthority::Kind(kind));
        QVERIFY2(!issued.Certificate.isEmpty(), qPrintable(m_authority.error()));
        NginxServer nginx;
        nginx.useTls(issued.Certificate, issued.Key);
        const QByteArray file = content(300000);  // many TLS records, more than one read holds
        QVERIFY(nginx.writeFile("big.bin", file));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

        ClientProbe* probe = nullptr;
        auto client = fetch(nginx.url("/big.bin"), probe, acceptAny);
        // The probe is taken into owner before any QVERIFY can return early, so it is freed on
        // every path.
        std::unique_ptr<ClientProbe> owner(probe);
        QCOMPARE(QString::fromStdString(client->GetURL()), nginx.url("/big.bin"));
        QVERIFY(client->Start());
        // The wait is twice the client's TimeOut, so a hung handshake ends in the client's own
        // failure rather than in this wait.
        QVERIFY(probe->waitDone(20000));
        if (failure.isEmpty()) {
            // A single drComplete shows the transfer reported its end exactly once.
            QCOMPARE(probe->results, (std::vector<int>{drComplete}));
            QCOMPARE(client->StatusCode, 200);
            QVERIFY(probe->body == file);
            QVERIFY(nginx.accessLog(1).last().contains("\"GET /big.bin HTTP/1.1\" 200"));
        } else {
            QCOMPARE(probe->results, (std::vector<int>{drFailed}));
            QCOMPARE(int(client->ConnectFailure), int(cfCertificate));
            QVERIFY2(probe->lines.contains(QString::number(skDone) + "|" + failure), qPrintable(probe->lines.join('\n')));
            // The handshake fails before any reply, so no body bytes reach the probe.
            QVERIFY(probe->body.isEmpty());
        }
    }

    // The Host line leaves out the default port of https and keeps another.
    void requestToTheServer() {
        // nginx listens on a port of its own, not 443, so the echoed $http_host must keep ":port".
        // Port and Secure are read back from what SetURL parsed from the https URL.
        const CertificateAuthority::Issued issued = m_authority.issue(CertificateAuthority::Valid);
        NginxServer nginx;
        nginx.useTls(issued.Certificate, issued.Key);
        nginx.addLocation("= /host", "default_type text/plain; return 200 \"$http_host\";");
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        ClientProbe* probe = nullptr;
        auto client = fetch(nginx.url("/host"), probe);
        std::unique_ptr<ClientProbe> owner(probe);
        QVERIFY(client->Start());
        QVERIFY(probe->waitDone(20000));
        QCOMPARE(probe->body, "127.0.0.1:" + QByteArray::number(nginx.port()));
        QCOMPARE(client->Port, int(nginx.port()));
        QVERIFY(client->Secure);
    }

    // Through tinyproxy (a CONNECT tunnel, with and without the proxy's
    // login) and through dante (SOCKS4): the certificate is still the
    // server's, verified end to end.
    void throughProxies_data() {
        // The proxyType numbers are also written to ProxyType below: 1 picks the HTTP proxy server
        // and 2 the SOCKS4 one.
        QTest::addColumn<int>("proxyType");
        QTest::addColumn<bool>("proxyLogin");
        QTest::addColumn<bool>("valid");
        QTest::newRow("HTTP proxy") << 1 << false << true;
        QTest::newRow("HTTP proxy with a login") << 1 << true << true;
        // With a self-signed server, going through the tunnel must still end in cfCertificate: the
        // proxy does not stand in for the server's certificate.
        QTest::newRow("HTTP proxy, self-signed server") << 1 << false << false;
        QTest::newRow("SOCKS4") << 2 << false << true;
    }
    void throughProxies() {
        QFETCH(int, proxyType);
        QFETCH(bool, proxyLogin);
        QFETCH(bool, valid);
        const CertificateAuthority::Issued issued =
            m_authority.issue(valid ? CertificateAuthority::Valid : CertificateAuthority::SelfSigned);
        NginxServer nginx;
        nginx.useTls(issued.Certificate, issued.Key);
        const QByteArray file = content(100000);
        QVERIFY(nginx.writeFile("f.bin", file));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        // Both proxies are constructed but only the chosen one is started. The static_cast gives
        // the conditional operator a common ServerProcess& type.
        test::HttpProxyServer httpProxy;
        test::Socks4Server socks;
        if (proxyLogin) httpProxy.setBasicAuth("puser", "ppass");
        quarrow::test::ServerProcess& proxy = proxyType == 1 ? static_cast<quarrow::test::ServerProcess&>(httpProxy) : socks;
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));

        ClientProbe* probe = nullptr;
        auto client = fetch(nginx.url("/f.bin"), probe);
        std::unique_ptr<ClientProbe> owner(probe);
        client->ProxyType = proxyType;
        client->ProxyHost = "127.0.0.1";
        client->ProxyPort = proxy.port();
        if (proxyLogin) {
            client->ProxyUser = "puser";
            client->ProxyPassword = "ppass";
        }
        QVERIFY(client->Start());
        QVERIFY(probe->waitDone(20000));
        if (valid) {
            QCOMPARE(probe->results, (std::vector<int>{drComplete}));
            QVERIFY(probe->body == file);
        } else {
            QCOMPARE(probe->results, (std::vector<int>{drFailed}));
            QCOMPARE(int(client->ConnectFailure), int(cfCertificate));
        }
    }

    // A proxy that refuses the tunnel ends the transfer with its answer.
    void tunnelRefused() {
        // The proxy demands a login the client does not send, so it answers the CONNECT with 407.
        // Nothing has to listen at the target port, because no tunnel is opened.
        test::HttpProxyServer proxy;
        proxy.setBasicAuth("puser", "ppass");
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        ClientProbe* probe = nullptr;
        auto client = fetch("https://127.0.0.1:9/x", probe);
        std::unique_ptr<ClientProbe> owner(probe);
        client->ProxyType = 1;
        client->ProxyHost = "127.0.0.1";
        client->ProxyPort = proxy.port();
        QVERIFY(client->Start());
        QVERIFY(probe->waitDone(20000));
        QCOMPARE(probe->results, (std::vector<int>{drFailed}));
        // The refusal must be the last line, and startsWith leaves room for the rest of the
        // proxy's status line after "407".
        QVERIFY2(probe->lines.last().startsWith(QString::number(skDone) +
                                                "|Proxy server refused a tunnel to 127.0.0.1: HTTP/1.0 407"),
                 qPrintable(probe->lines.join('\n')));
    }
};

// This main creates no GUI application, since these tests only need the event loop.
QTEST_GUILESS_MAIN(TestHttpsClient)
#include "test_https_client.moc"
