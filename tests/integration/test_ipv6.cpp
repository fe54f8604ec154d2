// IPv6 on the loopback address [::1]: nginx and the FTP server reached by
// bracketed addresses (the Host line, EPSV and EPRT), a host name whose first
// address fails (refused, or silent until the connect times out) reached at
// its next one, a SOCKS4 proxy that cannot carry a host with IPv6 addresses
// only, and a site on [::1] copied by quarrow-cli into the folder named from
// the literal with links that lead to the stored files.
#include "net/http_client.h"
#include "net/resolver.h"
#include "support/certificate_authority.h"
#include "support/cli_run.h"
#include "support/client_probe.h"
#include "support/servers.h"
#include "support/stored_links.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quarrow;
using quarrow::test::ClientProbe;

namespace {

QByteArray content(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * 13 + i / 241) & 0xFF);
    return b;
}

TAddressList addresses(const QStringList& texts) {
    TAddressList list;
    for (const QString& t : texts) list.push_back(TNetAddress::FromText(t.toStdString()));
    return list;
}

// A loopback address and port that let no connection through while the
// object lives: refused (a bound socket that does not listen), or silent (a
// listener whose queue is full, so the system drops every further SYN and a
// connect waits until it times out).
class BlockedPort {
public:
    BlockedPort(const char* address, quint16 port, bool silent) {
        const TNetAddress a = TNetAddress::FromText(address);
        sockaddr_storage storage{};
        const socklen_t length = a.ToSockaddr(port, storage);
        m_fd = ::socket(a.SystemFamily(), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) return;
        if (!silent) {
            m_ok = true;
            return;
        }
        if (::listen(m_fd, 0) != 0) return;
        // One connection fills a queue of length 0; it is never accepted.
        m_filler = ::socket(a.SystemFamily(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr*>(&storage), length);
        pollfd p{m_filler, POLLOUT, 0};
        m_ok = ::poll(&p, 1, 5000) == 1;
    }
    ~BlockedPort() {
        if (m_filler >= 0) ::close(m_filler);
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    int m_filler = -1;
    bool m_ok = false;
};

}  // namespace

class TestIpv6 : public QObject {
    Q_OBJECT

    test::NginxServer m_web;  // on [::1]; "/host" answers with the Host line it got
    test::FtpServer m_ftp;    // on [::1], alice with a password
    test::CertificateAuthority m_authority;
    QByteArray m_file = content(200000);
    std::unique_ptr<THTTPClient> m_client;

    THTTPClient& client(const QString& url, int timeOut = 10000) {
        m_client = std::make_unique<THTTPClient>();
        m_client->SetURL(url.toStdString());
        m_client->TimeOut = timeOut;
        return *m_client;
    }

private slots:
    void initTestCase() {
        if (!test::hasIpv6Loopback())
            QSKIP("this machine has no IPv6 loopback address ([::1] cannot be bound): nothing here can run");
        m_web.setIpv6(true);
        m_web.addLocation("= /host", "default_type text/plain; return 200 \"$http_host\";");
        QVERIFY(m_web.writeFile("index.html", "<p>six</p>"));
        QVERIFY2(m_web.start(), qPrintable(m_web.errorString()));
        m_ftp.setIpv6(true);
        m_ftp.setUser("alice", "pw");
        QVERIFY(m_ftp.writeFile("files/data.bin", m_file));
        QVERIFY2(m_ftp.start(), qPrintable(m_ftp.errorString()));
        QVERIFY2(m_authority.ok(), qPrintable(m_authority.error()));
        qputenv("SSL_CERT_FILE", m_authority.certificateFile().toUtf8());
    }
    void init() { ShutdownResolver(); }
    void cleanup() {
        m_client.reset();
        SetDnsLookup({});
        ShutdownResolver();
    }

    void bracketedLiteralSendsItsHostLine() {
        THTTPClient& c = client(m_web.url("/host"));
        QCOMPARE(QString::fromStdString(c.Host), QString("[::1]"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, "[::1]:" + QByteArray::number(m_web.port()));
        QCOMPARE(p.steps().first(), QString("0|Connecting to host [::1]..."));
    }

    // The certificate is checked for the literal as an IP address.
    void httpsByBracketedLiteral_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");  // the done line; empty: the reply arrives
        QTest::newRow("certificate for ::1") << int(test::CertificateAuthority::Valid) << QString();
        QTest::newRow("certificate for another host") << int(test::CertificateAuthority::OtherHost)
                                                      << "certificate verify failed: IP address mismatch for ::1";
    }
    void httpsByBracketedLiteral() {
        QFETCH(int, kind);
        QFETCH(QString, failure);
        const test::CertificateAuthority::Issued issued = m_authority.issue(test::CertificateAuthority::Kind(kind));
        QVERIFY2(!issued.Certificate.isEmpty(), qPrintable(m_authority.error()));
        test::NginxServer secure;
        secure.setIpv6(true);
        secure.useTls(issued.Certificate, issued.Key);
        secure.addLocation("= /host", "default_type text/plain; return 200 \"$http_host\";");
        QVERIFY2(secure.start(), qPrintable(secure.errorString()));
        THTTPClient& c = client(secure.url("/host"));
        QVERIFY(c.Secure);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        if (failure.isEmpty()) {
            QCOMPARE(p.result(), int(drComplete));
            QCOMPARE(p.body, "[::1]:" + QByteArray::number(secure.port()));
        } else {
            QCOMPARE(p.result(), int(drFailed));
            QCOMPARE(p.texts(skDone), QStringList{failure});
        }
    }

    // dual.test has 127.0.0.1 first, where nothing answers on the port, and ::1 second.
    void nextAddressAfterAFailedConnect_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("failure");
        QTest::newRow("refused") << false << "0|Connection to 127.0.0.1 failed: Connection refused.";
        QTest::newRow("timed out") << true << "0|Connection to 127.0.0.1 timed out.";
    }
    void nextAddressAfterAFailedConnect() {
        QFETCH(bool, silent);
        QFETCH(QString, failure);
        BlockedPort blocked("127.0.0.1", m_web.port(), silent);
        QVERIFY2(blocked.ok(), "127.0.0.1 with the port of nginx on [::1] could not be held");
        SetDnsLookup([](const std::string& name) {
            return name == "dual.test" ? addresses({"127.0.0.1", "::1"}) : TAddressList();
        });
        // A short time-out for the silent address; the test waits for the outcome, not for a time.
        THTTPClient& c = client("http://dual.test:" + QString::number(m_web.port()) + "/host", silent ? 1000 : 10000);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(30000));
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, "dual.test:" + QByteArray::number(m_web.port()));
        const QStringList steps = p.steps();
        QCOMPARE(steps.mid(0, 4), QStringList({"0|Looking up host dual.test...", "0|Connecting to host dual.test...",
                                               failure, "0|Connecting to [::1] (next address of dual.test)..."}));
    }

    // Only the failure of the last address ends the transfer, as a single failure always did.
    void everyAddressRefused() {
        test::RefusingPort refusing;  // 127.0.0.1
        QVERIFY(refusing.port() != 0);
        BlockedPort alsoRefusing("::1", refusing.port(), false);
        QVERIFY(alsoRefusing.ok());
        SetDnsLookup([](const std::string& name) {
            return name == "dual.test" ? addresses({"::1", "127.0.0.1"}) : TAddressList();
        });
        THTTPClient& c = client("http://dual.test:" + QString::number(refusing.port()) + "/");
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(30000));
        QCOMPARE(p.result(), int(drFailed));
        QCOMPARE(int(c.ConnectFailure), int(cfRefused));
        QCOMPARE(p.steps(), QStringList({"0|Looking up host dual.test...", "0|Connecting to host dual.test...",
                                         "0|Connection to [::1] failed: Connection refused.",
                                         "0|Connecting to 127.0.0.1 (next address of dual.test)...",
                                         "0|Connection to host dual.test failed."}));
    }

    // Over IPv6 the data connection is asked for with EPSV or offered with EPRT.
    void ftpOverIpv6_data() {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("result");  // a listing has no length: it ends with the close
        QTest::newRow("passive, file") << true << "/files/data.bin" << "EPSV" << int(drComplete);
        QTest::newRow("active, file") << false << "/files/data.bin" << "EPRT |2|::1|" << int(drComplete);
        QTest::newRow("passive, folder") << true << "/files/" << "EPSV" << int(drClosed);
        QTest::newRow("active, folder") << false << "/files/" << "EPRT |2|::1|" << int(drClosed);
    }
    void ftpOverIpv6() {
        QFETCH(bool, passive);
        QFETCH(QString, path);
        QFETCH(QString, command);
        QFETCH(int, result);
        const QString url = m_ftp.url(path, false);
        QVERIFY(url.startsWith("ftp://[::1]:"));
        THTTPClient& c = client(url);
        c.Passive = passive;
        c.UserName = "alice";
        c.Password = "pw";
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(30000));
        QCOMPARE(p.result(), result);
        if (path.endsWith('/')) QVERIFY2(p.body.contains("data.bin"), p.body.constData());
        else QVERIFY(p.body == m_file);
        const QStringList sent = p.texts(skDetail);
        QVERIFY2(sent.filter(QRegularExpression("^" + QRegularExpression::escape(command))).size() == 1,
                 qPrintable(sent.join('\n')));
        QVERIFY2(sent.filter(QRegularExpression("^(PASV|PORT)")).isEmpty(), qPrintable(sent.join('\n')));
    }

    // A SOCKS4 request names an IPv4 address: a host with IPv6 addresses only is
    // out of its reach and says so; one with both goes through on its IPv4 one.
    void socks4AndIpv6_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("failure");
        QTest::newRow("name with IPv6 addresses only")
            << "v6only.test" << "SOCKS4 proxy cannot reach v6only.test: it has only IPv6 addresses";
        QTest::newRow("bracketed literal") << "[::1]" << "SOCKS4 proxy cannot reach [::1]: it has only IPv6 addresses";
        QTest::newRow("IPv6 first, IPv4 after") << "dual.test" << "";
    }
    void socks4AndIpv6() {
        QFETCH(QString, host);
        QFETCH(QString, failure);
        test::NginxServer v4web;  // on 127.0.0.1
        v4web.addLocation("= /host", "default_type text/plain; return 200 \"$http_host\";");
        QVERIFY2(v4web.start(), qPrintable(v4web.errorString()));
        test::Socks4Server socks;
        QVERIFY2(socks.start(), qPrintable(socks.errorString()));
        SetDnsLookup([](const std::string& name) {
            if (name == "v6only.test") return addresses({"::1"});
            if (name == "dual.test") return addresses({"::1", "127.0.0.1"});
            return TAddressList();
        });
        THTTPClient& c = client("http://" + host + ":" + QString::number(v4web.port()) + "/host");
        c.ProxyType = 2;
        c.ProxyHost = "127.0.0.1";
        c.ProxyPort = socks.port();
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(30000));
        if (failure.isEmpty()) {
            QCOMPARE(p.result(), int(drComplete));
            QCOMPARE(p.body, host.toUtf8() + ":" + QByteArray::number(v4web.port()));
            return;
        }
        QCOMPARE(p.result(), int(drFailed));
        QCOMPARE(int(c.ConnectFailure), int(cfProxyFamily));
        QCOMPARE(QString::fromStdString(c.FailureText), failure);
        QVERIFY2(p.steps().contains("0|" + failure + "."), qPrintable(p.steps().join('\n')));
        QCOMPARE(v4web.accessLog().size(), 0);
    }

    // A site on [::1] copied into "[++1]+port", with relative, absolute and
    // bracketed links all leading to the stored files.
    void copiesASiteOnIpv6() {
        test::NginxServer web;
        web.setIpv6(true);
        QVERIFY2(web.start(), qPrintable(web.errorString()));
        const QString self = "[::1]:" + QString::number(web.port());
        QVERIFY(web.writeFile("index.html", ("<a href=\"page.html\">p</a> <a href=\"http://" + self +
                                             "/abs.html\">a</a> <a href=\"//" + self +
                                             "/dir/\">d</a> <img src=\"img/x.png\">")
                                                .toUtf8()));
        QVERIFY(web.writeFile("page.html", "<a href=\"index.html\">home</a>"));
        QVERIFY(web.writeFile("abs.html", ("<a href=\"http://" + self + "/\">home</a>").toUtf8()));
        QVERIFY(web.writeFile("dir/index.html", "<a href=\"../page.html\">up</a>"));
        QVERIFY(web.writeFile("img/x.png", QByteArray(3000, 'x')));

        QTemporaryDir home;
        QTemporaryDir out;
        const test::CliRun run =
            test::runCli({"--home", home.path(), "get", web.url("/index.html"), "-l", "3", "-o", out.path(), "-q"});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        const QString server = out.path() + "/[++1]+" + QString::number(web.port());
        QVERIFY2(QFileInfo(server).isDir(), qPrintable(QDir(out.path()).entryList().join(' ')));
        // Folders ("/", "dir/") are stored as the default document.
        const QStringList pages{"index.html", "page.html", "abs.html", "dir/default.htm", "default.htm"};
        for (const QString& name : pages + QStringList{"img/x.png"})
            QVERIFY2(QFileInfo(server + "/" + name).isFile(), qPrintable(name));
        for (const QString& page : pages) QCOMPARE(test::brokenLinks(server + "/" + page), QStringList{});
        QVERIFY2(!test::readStored(server + "/index.html").contains("[::1]"), test::readStored(server + "/index.html").constData());
        QVERIFY2(run.out.contains("Done: 6 files"), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestIpv6)
#include "test_ipv6.moc"
