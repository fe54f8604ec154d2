// Kept FTP sessions: a logged-in control connection serves the client's next
// transfers to the same server. Against vsftpd (a forking server, where every
// login costs processes): a tree copied by quarrow-cli with two connections
// logs in about once per connection and every file arrives intact, in active
// and passive mode; a session the server ended at its idle time-out, and one
// the client leaves idle, are replaced by a new login. A scripted server
// for what vsftpd will not do on demand: a session closed (with 421, or
// without a word) just as the next transfer's first command goes out.
#include "net/http_client.h"
#include "support/cli_run.h"
#include "support/client_probe.h"
#include "support/scripted_server.h"
#include "support/servers.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

using namespace quarrow;
using quarrow::test::ClientProbe;
using quarrow::test::CliRun;
using quarrow::test::ConnectionScript;
using quarrow::test::LineRule;

namespace {

// Distinct bytes for each file, so that two files mixed up would show.
QByteArray content(int seed, int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 31 + seed * 7 + i / 97) & 0xFF);
    return b;
}

// One transfer with the client as it is (kept session and all); the probe
// has its status lines and body, and no OnDone when it did not start.
std::unique_ptr<ClientProbe> fetch(THTTPClient& c, const QString& url) {
    auto p = std::make_unique<ClientProbe>(c);
    c.SetURL(url.toStdString());
    if (c.Start()) p->waitDone();
    return p;
}

// Waits until the server's log holds text, without running the event loop:
// the client learns nothing meanwhile.
bool logShowsWithoutEvents(const test::VsftpdServer& server, const QString& text) {
    QDeadlineTimer deadline(30000);
    while (!server.log().contains(text) && !deadline.hasExpired()) QThread::msleep(20);
    return server.log().contains(text);
}

}  // namespace

class TestFtpSessions : public QObject {
    Q_OBJECT

    test::VsftpdServer m_vsftpd;
    QMap<QString, QByteArray> m_files;  // path under the root -> content

private slots:
    void initTestCase() {
        int n = 0;
        for (const QString section : {"guide", "api", "faq"}) {
            for (int f = 0; f < 10; ++f, ++n) {
                const QString name = f == 3 ? "page 3.html" : "file-" + QString::number(f) + ".txt";
                const int size = n % 11 == 0 ? 0 : n % 13 == 1 ? 150000 : 100 + (n * 131) % 6000;
                m_files["docs/" + section + "/" + name] = content(n, size);
            }
        }
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) QVERIFY(m_vsftpd.writeFile(it.key(), it.value()));
        QVERIFY2(m_vsftpd.start(), qPrintable(m_vsftpd.errorString()));
    }

    // 30 files and 4 listings through two connections: a login per
    // connection (a session replaced now and then is no fault), where every
    // file used to log in again.
    void treeCopyLogsInOncePerConnection_data() {
        QTest::addColumn<bool>("passive");
        QTest::newRow("active") << false;
        QTest::newRow("passive") << true;
    }
    void treeCopyLogsInOncePerConnection() {
        QFETCH(bool, passive);
        const int loginsBefore = m_vsftpd.logins();
        test::TempHome home;
        QTemporaryDir dl, tmp;
        QVERIFY(test::writeSettings(home.path(), dl.path(),
                                    QString("\"FTPPasv\"=dword:0000000%1\r\n").arg(passive ? 1 : 0)));
        const CliRun r = test::runCli({"--home", QString::fromStdString(home.path()), "get", m_vsftpd.url("/docs/"),
                                       "-l", "10", "-c", "2", "-q", "-o", dl.path()},
                                      tmp.path(), 300000);
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        const QString site = dl.path() + "/ftp@127.0.0.1+" + QString::number(m_vsftpd.port()) + m_vsftpd.rootPath() + "/";
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            const QByteArray stored = test::readAll((site + it.key()).toStdString());
            QVERIFY2(stored == it.value(), qPrintable(it.key() + " differs or is missing"));
        }
        const int logins = m_vsftpd.logins() - loginsBefore;
        QVERIFY2(logins >= 1 && logins <= 3, qPrintable(QString::number(logins) + " logins"));
        // Every session set TYPE I once for all its files.
        const QStringList commands = m_vsftpd.commands();
        QVERIFY2(commands.filter(QRegularExpression(" TYPE I$")).size() <= 2 * logins + 4,
                 qPrintable(commands.join('\n')));
    }

    // The next file goes on the kept session; a session the server ended
    // meanwhile (its idle time-out), or that the client closed after its own
    // idle time, is replaced by a new login and the file still arrives.
    void endedSessionIsReplaced_data() {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("serverEnds");
        QTest::newRow("passive, server's idle time-out") << true << true;
        QTest::newRow("active, server's idle time-out") << false << true;
        QTest::newRow("passive, client's idle time") << true << false;
    }
    void endedSessionIsReplaced() {
        QFETCH(bool, passive);
        QFETCH(bool, serverEnds);
        test::VsftpdServer server;
        server.setIdleTimeout(serverEnds ? 1 : 0);
        QVERIFY(server.writeFile("a.txt", content(1, 3000)));
        QVERIFY(server.writeFile("b.txt", content(2, 70000)));
        QVERIFY(server.writeFile("c.txt", content(3, 500)));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        THTTPClient c;
        c.TimeOut = 10000;
        c.Passive = passive;
        if (!serverEnds) c.FtpSessionIdle = 100;
        auto a = fetch(c, server.url("/a.txt"));
        QCOMPARE(a->result(), int(drComplete));
        QCOMPARE(a->body, content(1, 3000));
        auto b = fetch(c, server.url("/b.txt"));
        QCOMPARE(b->result(), int(drComplete));
        QCOMPARE(b->body, content(2, 70000));
        QCOMPARE(server.logins(), 1);
        QVERIFY(b->steps().contains("0|Session with host 127.0.0.1 kept from the last transfer. Waiting for " +
                                    server.url("/b.txt") + "."));
        QVERIFY(!b->texts(3).contains("TYPE I"));  // in force since the first file
        if (serverEnds) {
            // The client does not look meanwhile: it finds the server's 421 (or
            // its close) only when the next transfer would use the session.
            QVERIFY(logShowsWithoutEvents(server, "421 Timeout."));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(server.commands().last().endsWith(" QUIT"), 30000);
            QCOMPARE(c.Receiving(), hrNone);
        }
        auto last = fetch(c, server.url("/c.txt"));
        QCOMPARE(last->result(), int(drComplete));
        QCOMPARE(last->body, content(3, 500));
        QCOMPARE(server.logins(), 2);
        QVERIFY(last->steps().contains("0|Logging on..."));
    }

    // The server closes the session just as the next transfer's first
    // command goes out: the transfer goes again, once, with a new login.
    void sessionClosedAsTheRequestGoes_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("421") << QByteArray("421 Timeout.\r\n");
        QTest::newRow("closed without a word") << QByteArray();
    }
    void sessionClosedAsTheRequestGoes() {
        QFETCH(QByteArray, answer);
        test::ScriptedServer control, data;
        data.addConnectionScript(ConnectionScript().send("first"));
        data.addConnectionScript(ConnectionScript().send("second"));
        QVERIFY(data.start());
        const QByteArray pasv = "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(data.port() / 256) +
                                "," + QByteArray::number(data.port() % 256) + ").\r\n";
        const QList<LineRule> login{{"USER .*", "331 Password required.\r\n"},
                                    {"PASS .*", "230 Logged in.\r\n"},
                                    {"TYPE I", "200 Type set.\r\n"},
                                    {"PASV", pasv},
                                    {"SIZE /one.txt", "213 5\r\n"},
                                    {"RETR /one.txt", "150 Here.\r\n226 Done.\r\n"},
                                    {"SIZE /two.txt", "213 6\r\n"},
                                    {"RETR /two.txt", "150 Here.\r\n226 Done.\r\n"}};
        // The first session ends at the second file's first command.
        control.addConnectionScript(
            ConnectionScript().send("220 Ready.\r\n").lines(QList<LineRule>{{"SIZE /two.txt", answer, true}} + login));
        control.setScript(ConnectionScript().send("220 Ready.\r\n").lines(login));
        QVERIFY(control.start());
        THTTPClient c;
        c.TimeOut = 10000;
        c.Passive = true;
        const QString base = "ftp://127.0.0.1:" + QString::number(control.port());
        auto one = fetch(c, base + "/one.txt");
        QCOMPARE(one->result(), int(drComplete));
        QCOMPARE(one->body, QByteArray("first"));
        auto p = fetch(c, base + "/two.txt");
        QCOMPARE(p->result(), int(drComplete));
        QCOMPARE(p->body, QByteArray("second"));
        QVERIFY(control.waitForDone(0, 5000));
        QVERIFY2(control.received(0).endsWith("RETR /one.txt\r\nSIZE /two.txt\r\n"), control.received(0).constData());
        QVERIFY(p->steps().contains("0|Host 127.0.0.1 closed the kept session. Connecting again."));
        QCOMPARE(control.connectionCount(), 2);
        c.CloseKeptConnection();
        QVERIFY(control.waitForDone(1, 5000));
        QVERIFY2(control.received(1).startsWith("USER anonymous\r\nPASS "), control.received(1).constData());
        QVERIFY(control.received(1).endsWith("RETR /two.txt\r\nQUIT\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestFtpSessions)
#include "test_ftp_sessions.moc"
