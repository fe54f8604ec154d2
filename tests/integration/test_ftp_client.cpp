// The FTP side of the client against a real FTP server on loopback
// (pyftpdlib): files in passive and active mode, folder listings as HTML
// pages, the size probe of a server without SIZE, logins, the failures a
// real server produces, dante as the SOCKS4 proxy (relaying the data
// connection too), an "HTTP proxy" host that
// is itself the FTP server, and Abort closing every socket.
#include "net/http_client.h"
#include "net/resolver.h"
#include "support/client_probe.h"
#include "support/servers.h"

#include <QDir>
#include <QtTest>

#include <unistd.h>

using namespace quarrow;
using quarrow::test::ClientProbe;

namespace {

QByteArray content(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

// How many sockets this process holds open.
int openSockets() {
    int count = 0;
    for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        char target[64] = {};
        const QByteArray path = ("/proc/self/fd/" + fd).toLatin1();
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 && QByteArray(target).startsWith("socket:"))
            ++count;
    }
    return count;
}

const char* const kPassword = "s3cret pw";

}  // namespace

class TestFtpClient : public QObject {
    Q_OBJECT

    test::FtpServer m_ftp;     // alice with a password, and anonymous
    test::FtpServer m_noSize;  // the same files, SIZE answered with 500
    test::FtpServer m_sizeless;  // the same files, no SIZE and every listed size 0: lengths unknown
    QByteArray m_file = content(300000);
    std::unique_ptr<THTTPClient> m_client;

    THTTPClient& client(const QString& url, bool passive = true, const QString& user = "alice") {
        m_client = std::make_unique<THTTPClient>();
        m_client->SetURL(url.toStdString());
        m_client->TimeOut = 10000;
        m_client->Passive = passive;
        m_client->UserName = user.toStdString();
        m_client->Password = user.isEmpty() ? "" : kPassword;
        return *m_client;
    }

    static void addModes() {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }

    // Every line shown to the owner keeps the password out and shows "PASS ****" instead.
    static void verifyPasswordHidden(const ClientProbe& p) {
        QVERIFY(p.texts(3).contains("PASS ****"));
        QVERIFY(!p.lines.join('\n').contains(kPassword));
        QVERIFY(!p.lines.join('\n').contains("quarrow@example.org"));
    }

private slots:
    void initTestCase() {
        for (test::FtpServer* s : {&m_ftp, &m_noSize, &m_sizeless}) {
            s->setUser("alice", kPassword);
            s->setAnonymous(true);
            QVERIFY(s->writeFile("files/data.bin", m_file));
            QVERIFY(s->writeFile("files/page.htm", "<html>page</html>"));
            QVERIFY(s->writeFile("files/my file.txt", "spaced"));
            QVERIFY(s->writeFile("files/sub/inner.txt", "inner"));
        }
        m_noSize.disableCommand("SIZE");
        m_sizeless.disableCommand("SIZE");
        m_sizeless.setListedSizesHidden(true);
        QVERIFY2(m_ftp.start(), qPrintable(m_ftp.errorString()));
        QVERIFY2(m_noSize.start(), qPrintable(m_noSize.errorString()));
        QVERIFY2(m_sizeless.start(), qPrintable(m_sizeless.errorString()));
    }
    void cleanup() {
        m_client.reset();
        SetDnsLookup({});
    }
    void cleanupTestCase() { ShutdownResolver(); }

    void file_data() {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::newRow("passive binary") << true << "/files/data.bin" << "application/ftp-data";
        QTest::newRow("active binary") << false << "/files/data.bin" << "application/ftp-data";
        QTest::newRow("passive page") << true << "/files/page.htm" << "text/html";
        QTest::newRow("active page") << false << "/files/page.htm" << "text/html";
    }
    void file() {
        QFETCH(bool, passive);
        QFETCH(QString, path);
        QFETCH(QString, type);
        const QByteArray expected = path.endsWith(".bin") ? m_file : QByteArray("<html>page</html>");
        const QString url = m_ftp.url(path, false);
        THTTPClient& c = client(url, passive);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QVERIFY(p.body == expected);
        QCOMPARE(p.headers, 1);
        QCOMPARE(p.statusAtHeader, 200);
        const QByteArray length = QByteArray::number(expected.size());
        QCOMPARE(p.headerAtEvent, "HTTP/1.0 200 OK\r\nContent-Length: " + length + "\r\nContent-type: " +
                                      type.toLatin1() + "\r\n\r\n");
        QCOMPARE(c.ContentLength, expected.size());
        QCOMPARE(c.Received, expected.size());
        QVERIFY(c.Completed);
        QCOMPARE(c.FtpState, fsTransferring);
        QCOMPARE(p.steps(), QStringList({"0|Connecting to host 127.0.0.1...",
                                         "0|Host 127.0.0.1 connected. Waiting for " + url + ".", "0|Logging on...",
                                         "0|Sending password...", "0|Setting binary connection...",
                                         "0|Getting file length...", "0|Length=" + length + ".",
                                         passive ? "0|Requesting passive mode..." : "0|Setting port...",
                                         "0|Starting transfer...", "2|Read Transaction complete."}));
        QCOMPARE(p.texts(1).last(), "100% of " + length + " bytes of " + url + ".");
        const QStringList sent = p.texts(3);
        QVERIFY(sent.contains("USER alice"));
        QVERIFY(sent.contains("RETR " + path));
        if (passive) QVERIFY(sent.contains("PASV"));
        else QVERIFY(sent.filter(QRegularExpression("^PORT 127,0,0,1,\\d+,\\d+$")).size() == 1);
        verifyPasswordHidden(p);
    }

    void folderListing_data() { addModes(); }
    void folderListing() {
        QFETCH(bool, passive);
        THTTPClient& c = client(m_ftp.url("/files/", false), passive);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        // A listing has no length: it ends with the close of its data connection.
        QCOMPARE(p.result(), int(drClosed));
        QCOMPARE(p.headerAtEvent, QByteArray("HTTP/1.0 200 OK\r\nContent-type: text/html\r\n\r\n"));
        QVERIFY(p.body.startsWith("<HTML><PRE>\r\n"));
        QVERIFY2(p.body.contains("<a href=\"sub/\">sub</a>\r\n"), p.body.constData());
        QVERIFY(p.body.contains(" <a href=\"data.bin\">data.bin</a>\r\n"));
        QVERIFY(p.body.contains(" <a href=\"my file.txt\">my</a>\r\n"));
        QCOMPARE(p.body.count("<a href="), 4);
        QCOMPARE(p.texts(2), QStringList({"Connection Reset by Peer. Status: 200 OK."}));
        QVERIFY(p.steps().contains("0|Changing directory..."));
        QVERIFY(p.steps().contains("0|Setting ASCII mode..."));
        const QStringList sent = p.texts(3);
        QVERIFY(sent.contains("CWD /files/"));
        QVERIFY(sent.contains("TYPE A"));
        QVERIFY(sent.contains("LIST"));
        QVERIFY(!sent.contains("SIZE /files/"));
    }

    // Without SIZE the file's own listing tells its size; then the file is fetched with it.
    void sizeProbe_data() { addModes(); }
    void sizeProbe() {
        QFETCH(bool, passive);
        const QString url = m_noSize.url("/files/data.bin", false);
        THTTPClient& c = client(url, passive);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY2(p.waitDone(), qPrintable(p.lines.join('\n')));
        QCOMPARE(p.result(), int(drComplete));
        QVERIFY(p.body == m_file);
        QCOMPARE(p.headers, 1);
        QVERIFY(p.headerAtEvent.contains("\r\nContent-Length: 300000\r\n"));
        const QString mode = passive ? "0|Requesting passive mode..." : "0|Setting port...";
        QCOMPARE(p.steps().mid(5), QStringList({"0|Getting file length...", mode, "0|Starting transfer...",
                                                "0|Length=300000.", mode, "0|Starting transfer...",
                                                "2|Read Transaction complete."}));
        const QStringList sent = p.texts(3).filter(QRegularExpression("^(TYPE|SIZE|LIST|RETR)( |$)"));
        QCOMPARE(sent, QStringList({"TYPE I", "SIZE /files/data.bin", "TYPE A", "LIST /files/data.bin", "TYPE I",
                                    "RETR /files/data.bin"}));
    }

    void failures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password") << "/files/data.bin" << "alice" << "wrong" << "Logon failed.";
        QTest::newRow("unknown user") << "/files/data.bin" << "mallory" << kPassword << "Logon failed.";
        // The server's own words for a folder or file that is not there (550).
        QTest::newRow("missing folder") << "/nothing/" << "alice" << kPassword << "550 No such file or directory.";
        // SIZE fails, and so does the probe's listing of the missing file.
        QTest::newRow("missing file") << "/files/none.bin" << "alice" << kPassword << "550 No such file or directory.";
    }
    void failures() {
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, text);
        THTTPClient& c = client(m_ftp.url(path, false), true, user);
        c.Password = password.toStdString();
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(text.startsWith("550") ? drNotFound : drFailed));
        QCOMPARE(p.texts(2), QStringList({text}));
        QCOMPARE(p.headers, 0);
        QVERIFY(!c.Busy);
        QVERIFY(!p.lines.join('\n').contains(password));
    }

    void anonymousLogin() {
        THTTPClient& c = client(m_ftp.url("/files/page.htm", false), true, "");
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("<html>page</html>"));
        QVERIFY(p.texts(3).contains("USER anonymous"));
        verifyPasswordHidden(p);
    }

    void sizeLimitBeforeAnyDataConnection() {
        THTTPClient& c = client(m_ftp.url("/files/data.bin", false));
        c.SizeLimit = 100;  // kilobytes; the file has 300000 bytes
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drTooLarge));
        QCOMPARE(p.texts(2), QStringList({"File size limit exceed."}));
        QVERIFY(c.Completed);
        QCOMPARE(p.headers, 0);
        QVERIFY(!p.texts(3).contains("PASV"));
    }

    // A file whose length shows nowhere is judged by the Project's size
    // limit as it arrives, as an http reply without a length is: past the
    // limit it ends unfinished with the same text; under it, it is whole.
    void sizeLimitWithoutLength_data() {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<int>("limitKB");
        QTest::newRow("passive, past the limit") << true << 100;
        QTest::newRow("active, past the limit") << false << 100;
        QTest::newRow("passive, under the limit") << true << 300;
    }
    void sizeLimitWithoutLength() {
        QFETCH(bool, passive);
        QFETCH(int, limitKB);
        THTTPClient& c = client(m_sizeless.url("/files/data.bin", false), passive);
        c.SizeLimit = limitKB;  // the file has 300000 bytes
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY2(p.waitDone(), qPrintable(p.lines.join('\n')));
        QCOMPARE(p.headers, 1);
        QVERIFY2(!p.headerAtEvent.contains("Content-Length"), p.headerAtEvent.constData());
        QCOMPARE(p.body, m_file.left(p.body.size()));
        QCOMPARE(p.body.size(), c.Received);  // the read that passed the limit was still delivered
        if (limitKB * 1024 >= m_file.size()) {  // whole when the server closes the data connection
            QCOMPARE(p.result(), int(drClosed));
            QCOMPARE(p.body.size(), m_file.size());
            return;
        }
        QCOMPARE(p.result(), int(drTooLarge));
        QCOMPARE(p.texts(2), QStringList({"File size limit exceed."}));
        QVERIFY(c.Completed);
        QVERIFY(c.Received > limitKB * 1024);
        QVERIFY(c.Received <= limitKB * 1024 + static_cast<int64_t>(kClientReadSize));
        QVERIFY(!c.Busy);
    }

    void throughSocks4Proxy_data() { addModes(); }
    void throughSocks4Proxy() {
        QFETCH(bool, passive);
        test::Socks4Server socks;
        QVERIFY2(socks.start(), qPrintable(socks.errorString()));
        const QString url = m_ftp.url("/files/data.bin", false);
        THTTPClient& c = client(url, passive);
        c.ProxyType = 2;
        c.ProxyHost = "127.0.0.1";
        c.ProxyPort = socks.port();
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QVERIFY(c.SocksGranted);
        QVERIFY(p.body == m_file);
        QStringList steps{"0|Connecting to Proxy server...", "0|Proxy server connected. Waiting for reply."};
        // The proxy only connects outward: the data connection takes passive mode through it.
        if (!passive) steps << "0|The data connection goes through the SOCKS4 proxy: passive mode is used.";
        steps << "0|Host 127.0.0.1 connected. Waiting for " + url + "." << "0|Logging on...";
        QCOMPARE(p.steps().mid(0, steps.size()), steps);
        QVERIFY(p.texts(3).contains("PASV"));
        // The proxy relayed two connections: the control connection to the
        // server's port, then the data connection to the port PASV named.
        const QStringList connects = socks.log().split('\n').filter("tcp/connect [");
        const QString serverPort = " 127.0.0.1." + QString::number(m_ftp.port());
        QCOMPARE(connects.size(), 2);
        QVERIFY2(connects[0].endsWith(serverPort) && !connects[1].endsWith(serverPort), qPrintable(connects.join('\n')));
    }

    // A proxy of type 1 is spoken to like the server itself; the site's own name is never looked up.
    void httpProxyHostIsSpokenToAsAServer() {
        QStringList looked;
        SetDnsLookup([&looked](const std::string& name) {
            looked << QString::fromStdString(name);
            return TAddressList();
        });
        THTTPClient& c = client("ftp://files.example/files/page.htm");
        c.ProxyType = 1;
        c.ProxyHost = "127.0.0.1";
        c.ProxyPort = m_ftp.port();
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("<html>page</html>"));
        QVERIFY(looked.isEmpty());
        QCOMPARE(p.steps().mid(0, 2),
                 QStringList({"0|Connecting to Proxy server...",
                              "0|Host files.example connected. Waiting for ftp://files.example/files/page.htm."}));
        QVERIFY(p.texts(3).contains("USER alice"));
    }

    // Abort in the middle of the data closes the control connection, the
    // listening socket and the accepted data connection alike.
    void abortClosesEverySocket_data() { addModes(); }
    void abortClosesEverySocket() {
        QFETCH(bool, passive);
        const int before = openSockets();
        THTTPClient& c = client(m_ftp.url("/files/data.bin", false), passive);
        ClientProbe p(c);
        int during = 0;
        p.afterData = [&](THTTPClient& cl) {
            if (during == 0) during = openSockets();
            cl.Abort();
        };
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drAborted));
        QCOMPARE(p.texts(2), QStringList({"Aborted."}));
        QCOMPARE(p.dataEvents, 1);
        QCOMPARE(during, before + (passive ? 2 : 3));
        QCOMPARE(openSockets(), before);
        ClientProbe::spin(200);  // nothing more comes after the end
        QCOMPARE(p.results.size(), size_t(1));
    }

    // A client that fetched a folder fetches a file next, and the other way round.
    void reuseAcrossKinds() {
        THTTPClient& c = client(m_ftp.url("/files/", false), false);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drClosed));
        p.body.clear();
        c.SetURL(m_ftp.url("/files/sub/inner.txt", false).toStdString());
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(10000, 2));
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("inner"));
        QCOMPARE(p.headerAtEvent, QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-type: "
                                             "application/ftp-data\r\n\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "test_ftp_client.moc"
