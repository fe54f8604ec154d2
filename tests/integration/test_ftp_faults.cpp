// The FTP side of the client against scripted loopback servers, for what a
// real server will not do on demand: greetings in pieces, a login without a
// password, refusals at every step, broken passive replies, a listing line of
// 100 KB, a data connection cut in the middle (and the resumption with
// REST), the "USER User@Site" proxy, stalls, endless replies, addresses that
// try to smuggle commands, and strangers on the active-mode listening port.
#include "net/http_client.h"
#include "net/resolver.h"
#include "support/client_probe.h"
#include "support/scripted_server.h"

#include <QRegularExpression>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quarrow;
using quarrow::test::ClientProbe;
using quarrow::test::ConnectionScript;
using quarrow::test::LineRule;
using quarrow::test::ScriptedServer;

namespace {

const QByteArray kGreeting = "220 Fake FTP server ready.\r\n";

QByteArray bytes(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>('a' + i % 23);
    return b;
}

// A fake FTP server: the control connection is answered line by line (the
// first rule a command matches wins; the login and TYPE rules come last),
// and the data connections that "{PASV}" leads to follow their own scripts
// in the order the client makes them.
struct FakeFtp {
    ScriptedServer control;
    ScriptedServer data;

    bool start(QList<LineRule> rules, const QList<ConnectionScript>& dataScripts = {},
               ConnectionScript opening = ConnectionScript().send(kGreeting)) {
        for (const ConnectionScript& s : dataScripts) data.addConnectionScript(s);
        if (!data.start()) return false;
        const QByteArray pasv = "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(data.port() / 256) + "," +
                                QByteArray::number(data.port() % 256) + ").\r\n";
        rules << LineRule{"USER .*", "331 Password required.\r\n"} << LineRule{"PASS .*", "230 Logged in.\r\n"}
              << LineRule{"TYPE [AI]", "200 Type set.\r\n"} << LineRule{"CWD .*", "250 Okay.\r\n"};
        // The same reply naming another host (the data server listens on 127.0.0.1 only).
        const QByteArray elsewhere = QByteArray(pasv).replace("(127,0,0,1,", "(127,0,0,2,");
        for (LineRule& r : rules) r.reply.replace("{PASV-ELSEWHERE}", elsewhere).replace("{PASV}", pasv);
        control.setScript(opening.lines(rules));
        return control.start();
    }
    QString url(const QString& path) const { return "ftp://127.0.0.1:" + QString::number(control.port()) + path; }
    // The commands of one control connection, once the client has closed it.
    QByteArray commands(int connection) const {
        return control.waitForDone(connection, 5000) ? control.received(connection) : QByteArray("(still open)");
    }
};

// The rules that fetch /f.txt ("hello") with SIZE, PASV or PORT and RETR.
QList<LineRule> fileRules() {
    return {{"SIZE /f.txt", "213 5\r\n"}, {"PASV", "{PASV}"}, {"PORT .*", "200 PORT command successful.\r\n"},
            {"RETR /f.txt", "150 Opening data connection.\r\n"}};
}

}  // namespace

class TestFtpFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<THTTPClient> m_client;

    THTTPClient& client(const QString& url, int timeOut = 5000) {
        m_client = std::make_unique<THTTPClient>();
        m_client->SetURL(url.toStdString());
        m_client->TimeOut = timeOut;
        m_client->Passive = true;
        // The scripted server gives a connection's commands once it closed:
        // every transfer here ends its session (kept ones: test_ftp_sessions).
        m_client->FtpSessionIdle = 0;
        return *m_client;
    }

private slots:
    void cleanup() {
        m_client.reset();
        SetDnsLookup({});
    }
    void cleanupTestCase() { ShutdownResolver(); }

    void multiLineGreetingInPieces() {
        FakeFtp s;
        const QByteArray greeting = "220-Welcome\r\n220-to the fake\r\n220 server.\r\n";
        QVERIFY(s.start({{"USER .*", "530 Not today.\r\n"}}, {}, ConnectionScript().sendSlowly(greeting, 5, 30)));
        THTTPClient& c = client(s.url("/f.txt"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drFailed));
        QCOMPARE(p.texts(2), QStringList({"User access denied."}));
        // USER went out once, after the final line of the greeting.
        QCOMPARE(s.commands(0), QByteArray("USER anonymous\r\n"));
        QCOMPARE(p.texts(3).mid(0, 4),
                 QStringList({"220-Welcome", "220-to the fake", "220 server.", "USER anonymous"}));
    }

    void userAcceptedWithoutPassword() {
        FakeFtp s;
        QVERIFY(s.start(QList<LineRule>{{"USER .*", "230 Come in, no password needed.\r\n"}} + fileRules(),
                        {ConnectionScript().send("hello")}));
        THTTPClient& c = client(s.url("/f.txt"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("hello"));
        QCOMPARE(s.commands(0),
                 QByteArray("USER anonymous\r\nTYPE I\r\nSIZE /f.txt\r\nTYPE I\r\nPASV\r\nRETR /f.txt\r\n"));
        QVERIFY(!p.steps().contains("0|Sending password..."));
    }

    void refusals_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("command");  // "greeting" replaces the greeting
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("greeting 421") << "/f.txt" << true << "greeting" << QByteArray("421 Too many users.\r\n")
                                      << "FTP server access denied.";
        QTest::newRow("USER") << "/f.txt" << true << "USER .*" << QByteArray("530 No.\r\n") << "User access denied.";
        QTest::newRow("PASS") << "/f.txt" << true << "PASS .*" << QByteArray("530 Login incorrect.\r\n")
                              << "Logon failed.";
        QTest::newRow("TYPE I") << "/f.txt" << true << "TYPE I" << QByteArray("504 No.\r\n") << "Binary mode failed.";
        QTest::newRow("CWD") << "/d/" << true << "CWD .*" << QByteArray("530 Not for you.\r\n")
                             << "Change directory failed.";
        QTest::newRow("CWD, no such folder") << "/d/" << true << "CWD .*" << QByteArray("550 No such folder.\r\n")
                                             << "550 No such folder.";
        QTest::newRow("TYPE A") << "/d/" << true << "TYPE A" << QByteArray("504 No.\r\n") << "ASCII mode failed.";
        QTest::newRow("PASV refused") << "/f.txt" << true << "PASV" << QByteArray("500 No.\r\n")
                                      << "Passive mode failed.";
        QTest::newRow("PASV garbage") << "/f.txt" << true << "PASV"
                                      << QByteArray("227 Entering Passive Mode (127,0,0,x,1,2).\r\n")
                                      << "Passive mode failed.";
        QTest::newRow("PASV without address") << "/f.txt" << true << "PASV"
                                              << QByteArray("227 Entering Passive Mode 127,0,0,1,4,1\r\n")
                                              << "Passive mode failed.";
        QTest::newRow("PASV port 0") << "/f.txt" << true << "PASV"
                                     << QByteArray("227 Entering Passive Mode (127,0,0,1,0,0).\r\n")
                                     << "Passive mode failed.";
        QTest::newRow("PORT") << "/f.txt" << false << "PORT .*" << QByteArray("500 No.\r\n") << "Port setting failed.";
        QTest::newRow("RETR") << "/f.txt" << true << "RETR .*" << QByteArray("450 Busy.\r\n")
                              << "Data receive failed.";
        QTest::newRow("RETR, no such file") << "/f.txt" << true << "RETR .*" << QByteArray("550 No such file.\r\n")
                                            << "550 No such file.";
        QTest::newRow("RETR, no such file, active") << "/f.txt" << false << "RETR .*"
                                                    << QByteArray("550 No such file.\r\n") << "550 No such file.";
        QTest::newRow("LIST") << "/d/" << true << "LIST" << QByteArray("450 Busy.\r\n") << "Data receive failed.";
    }
    void refusals() {
        QFETCH(QString, path);
        QFETCH(bool, passive);
        QFETCH(QString, command);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        FakeFtp s;
        const bool greeting = command == "greeting";
        QList<LineRule> rules = fileRules() << LineRule{"LIST", "150 Here it comes.\r\n"};
        if (!greeting) rules.prepend({command, reply});
        QVERIFY(s.start(rules, {ConnectionScript().send("hello")},
                        ConnectionScript().send(greeting ? reply : kGreeting)));
        THTTPClient& c = client(s.url(path));
        c.Passive = passive;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        // A file or folder that is not there is said in the server's words, nothing added.
        const bool notThere = text.startsWith("550");
        QCOMPARE(p.result(), int(notThere ? drNotFound : drFailed));
        QCOMPARE(p.texts(2), QStringList({text}));
        if (notThere) QCOMPARE(QString::fromStdString(c.EndReason), text);
        QCOMPARE(p.headers, 0);
        QVERIFY(!c.Busy);
        ClientProbe::spin(100);
        QCOMPARE(p.results.size(), size_t(1));
    }

    // A name of 100 KB cannot be carried from read to read: it passes
    // unconverted, and the lines around it are still linked, the last one
    // (without a line break) too.
    void listingWithAHugeLine() {
        const QByteArray huge = "-rwxrwxrwx 1 u g 5 Jan 1 00:00 " + QByteArray(100 * 1024, 'x');
        const QByteArray listing = "drwxr-xr-x 1 u g 0 Jan 1 00:00 pub\r\n" + huge + "\r\n" +
                                   "-rw-r--r-- 1 u g 5 Jan 1 00:00 last.txt";
        FakeFtp s;
        QVERIFY(s.start({{"PASV", "{PASV}"}, {"LIST", "150 Here it comes.\r\n226 Done.\r\n"}},
                        {ConnectionScript().sendSlowly(listing, 7000, 5)}));
        THTTPClient& c = client(s.url("/pub/"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drClosed));
        QCOMPARE(c.Received, listing.size());
        QCOMPARE(p.body, "<HTML><PRE>\r\ndrwxr-xr-x 1 u g 0 Jan 1 00:00 <a href=\"pub/\">pub</a>\r\n" + huge +
                             "\r\n-rw-r--r-- 1 u g 5 Jan 1 00:00 <a href=\"last.txt\">last.txt</a>");
        QCOMPARE(c.Carry, 0);
    }

    // A Windows server lists folders in the DOS format; its entries become links too.
    void dosListing() {
        const QByteArray listing = "12-13-26  04:25PM       <DIR>          docs\r\n"
                                   "12-13-26  04:26PM                 1234 read me.txt\r\n";
        FakeFtp s;
        QVERIFY(s.start({{"PASV", "{PASV}"}, {"LIST", "150 Here it comes.\r\n226 Done.\r\n"}},
                        {ConnectionScript().send(listing)}));
        THTTPClient& c = client(s.url("/pub/"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.body, QByteArray("<HTML><PRE>\r\n"
                                    "12-13-26  04:25PM       &lt;DIR&gt;          <a href=\"docs/\">docs</a>\r\n"
                                    "12-13-26  04:26PM                 1234 <a href=\"read me.txt\">read</a>\r\n"));
    }

    // A passive reply naming another host is not followed: the data
    // connection goes to the server's own address (the fake's data server
    // listens on 127.0.0.1 only, so 127.0.0.2 would not answer).
    void passiveReplyNamingAnotherHost() {
        FakeFtp s;
        QList<LineRule> rules = fileRules();
        rules[1] = {"PASV", "{PASV-ELSEWHERE}"};
        QVERIFY(s.start(rules, {ConnectionScript().send("hello")}));
        THTTPClient& c = client(s.url("/f.txt"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("hello"));
        QVERIFY(p.steps().contains(
            "0|The server named 127.0.0.2 for the data connection; its own address 127.0.0.1 is used."));
    }

    // The data connection is closed, or goes quiet past the time-out, after 400 of 1000 bytes.
    void cutTransferResumes_data() {
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QByteArray>("restReply");
        QTest::addColumn<int>("result");
        QTest::newRow("closed, REST accepted") << false << QByteArray("350 Restarting at 400.\r\n") << int(drComplete);
        QTest::newRow("closed, REST refused") << false << QByteArray("502 REST not implemented.\r\n") << int(drClosed);
        QTest::newRow("stalled, REST accepted") << true << QByteArray("350 Restarting at 400.\r\n") << int(drComplete);
    }
    void cutTransferResumes() {
        QFETCH(bool, stall);
        QFETCH(QByteArray, restReply);
        QFETCH(int, result);
        const QByteArray file = bytes(1000);
        FakeFtp s;
        ConnectionScript first = ConnectionScript().send(file.left(400));
        QVERIFY(s.start({{"SIZE /f.bin", "213 1000\r\n"}, {"PASV", "{PASV}"}, {"REST 400", restReply},
                         {"RETR /f.bin", "150 Opening data connection.\r\n"}},
                        {stall ? first.holdUntilClosed() : first.close(), ConnectionScript().send(file.mid(400))}));
        // The stalled connection is held until the client gives up; the resumed
        // transfer gets a time-out no busy machine runs into.
        THTTPClient& c = client(s.url("/f.bin"), stall ? 3000 : 5000);
        ClientProbe p(c);
        p.afterStatus = [&c](int kind) {
            if (kind == skDone) c.TimeOut = 60000;
        };
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), result);
        QCOMPARE(s.commands(1), QByteArray("USER anonymous\r\nPASS quarrow@example.org\r\nTYPE I\r\nPASV\r\n"
                                           "REST 400\r\n") +
                                    (result == drComplete ? "RETR /f.bin\r\n" : ""));
        QCOMPARE(p.texts(2).first(), stall ? QString("Connection Timed out.")
                                           : QString("Connection Reset by Peer. Status: 200 OK."));
        if (result == drComplete) {
            QVERIFY(p.body == file);
            QCOMPARE(p.headers, 2);
            QCOMPARE(p.statusAtHeader, 206);
            QCOMPARE(p.headerAtEvent, QByteArray("HTTP/1.0 206 OK\r\nContent-Length: 600\r\nContent-type: "
                                                 "application/ftp-data\r\nContent-Range: bytes 400-999/1000\r\n\r\n"));
            QVERIFY(p.steps().contains("0|Restarting from 400."));
            QCOMPARE(p.texts(2).last(), QString("Read Transaction complete."));
        } else {
            QVERIFY(p.body == file.left(400));
            QCOMPARE(p.headers, 1);
            QCOMPARE(p.texts(2).last(), QString("Reget is not supported."));
            QVERIFY(!p.completedAtDone);
        }
    }

    // SIZE fails, the probe's listing tells nothing, and the transfer reply
    // names the length; the final reply to LIST comes before the listing ends.
    void lengthFromTheTransferReply() {
        FakeFtp s;
        QVERIFY(s.start({{"SIZE /f.bin", "550 Could not get file size.\r\n"},
                         {"PASV", "{PASV}"},
                         {"LIST /f.bin", "150 Here comes the listing.\r\n226 Done.\r\n"},
                         {"RETR /f.bin", "150 Opening data connection for f.bin (10 bytes).\r\n"}},
                        {ConnectionScript().stall(100).send("total 0\r\n"), ConnectionScript().send("0123456789")}));
        THTTPClient& c = client(s.url("/f.bin"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("0123456789"));
        QVERIFY(p.headerAtEvent.contains("\r\nContent-Length: 10\r\n"));
        QVERIFY(p.steps().contains("0|Length=10."));
        QCOMPARE(s.commands(0), QByteArray("USER anonymous\r\nPASS quarrow@example.org\r\nTYPE I\r\nSIZE /f.bin\r\n"
                                           "TYPE A\r\nPASV\r\nLIST /f.bin\r\nTYPE I\r\nPASV\r\nRETR /f.bin\r\n"));
    }

    void userAtSiteProxy_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("login");
        QTest::newRow("port 2121") << "ftp://files.example:2121/f.txt" << "bob" << "bob@files.example:2121";
        QTest::newRow("port 21") << "ftp://files.example/f.txt" << "bob" << "bob@files.example";
        QTest::newRow("anonymous") << "ftp://files.example/f.txt" << "" << "anonymous@files.example";
    }
    void userAtSiteProxy() {
        QFETCH(QString, url);
        QFETCH(QString, user);
        QFETCH(QString, login);
        QStringList looked;
        SetDnsLookup([&looked](const std::string& name) {
            looked << QString::fromStdString(name);
            return TAddressList();
        });
        FakeFtp s;
        QVERIFY(s.start(QList<LineRule>{{"USER " + QRegularExpression::escape(login), "331 Send password.\r\n"},
                                        {"USER .*", "530 Log in as user@site.\r\n"}} +
                            fileRules(),
                        {ConnectionScript().send("hello")}));
        THTTPClient& c = client(url);
        c.UserName = user.toStdString();
        c.Password = "pw";
        c.ProxyType = 3;
        c.ProxyHost = "127.0.0.1";
        c.ProxyPort = s.control.port();
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("hello"));
        QVERIFY(looked.isEmpty());
        QCOMPARE(p.steps().mid(0, 3), QStringList({"0|Connecting to Proxy server...",
                                                   "0|Proxy server connected. Waiting for " + url + ".",
                                                   "0|Logging on..."}));
        QVERIFY(s.commands(0).startsWith("USER " + login.toLatin1() + "\r\nPASS pw\r\n"));
    }

    void stallsAndCloses_data() {
        QTest::addColumn<QByteArray>("userReply");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::newRow("no answer") << QByteArray() << false << "Connection Timed out." << int(drTimeOut);
        QTest::newRow("closed") << QByteArray() << true << "Connection Reset by Peer. Status: 0 Unknown."
                                << int(drClosed);
        QTest::newRow("half a reply, then closed") << QByteArray("331-Password\r\n331-") << true
                                                   << "Connection Reset by Peer. Status: 0 Unknown." << int(drClosed);
    }
    void stallsAndCloses() {
        QFETCH(QByteArray, userReply);
        QFETCH(bool, close);
        QFETCH(QString, text);
        QFETCH(int, result);
        FakeFtp s;
        QVERIFY(s.start({{"USER .*", userReply, close}}));
        // Only the silent server is to meet the time-out.
        THTTPClient& c = client(s.url("/f.txt"), close ? 60000 : 300);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), result);
        QCOMPARE(p.texts(2), QStringList({text}));
    }

    // Data that arrives before the transfer reply waits in its connection;
    // the client sleeps meanwhile instead of spinning on it.
    void dataWaitsForTheHeaderWithoutSpinning() {
        FakeFtp s;
        QVERIFY(s.start(QList<LineRule>{{"RETR /f.txt", ""}} + fileRules(), {ConnectionScript().send("hello")}));
        THTTPClient& c = client(s.url("/f.txt"), 1500);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QDeadlineTimer deadline(5000);
        while (!s.control.received(0).contains("RETR") && !deadline.hasExpired()) ClientProbe::spin(10);
        QEventLoop loop;  // sleeps between events, unlike a polling wait
        p.afterDone = [&loop](THTTPClient&, int) { loop.quit(); };
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        loop.exec();
        ::getrusage(RUSAGE_SELF, &after);
        QCOMPARE(p.results.size(), size_t(1));
        const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                           (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 +
                           (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                           (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
        QVERIFY2(cpu < 0.1, qPrintable(QString("%1 s of CPU while waiting").arg(cpu)));
        QCOMPARE(p.result(), int(drTimeOut));
        QCOMPARE(p.headers, 0);
        QVERIFY(p.body.isEmpty());
    }

    // Replies that never end are held within bounds until the server closes.
    void endlessReplies_data() {
        QTest::addColumn<QByteArray>("greeting");
        QTest::newRow("no line break") << QByteArray(1 << 20, 'x');
        QTest::newRow("endless multi-line reply") << QByteArray("220-More to come\r\n").repeated(60000);
    }
    void endlessReplies() {
        QFETCH(QByteArray, greeting);
        FakeFtp s;
        QVERIFY(s.start({}, {}, ConnectionScript().send(greeting).close()));
        THTTPClient& c = client(s.url("/f.txt"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(20000));
        QCOMPARE(p.result(), int(drClosed));
        QVERIFY(p.texts(3).isEmpty());
        QCOMPARE(c.FtpState, fsGreeting);
    }

    // A data connection that trickles a byte every 100 ms never goes quiet
    // for the time-out: the size probe's listing and a file alike end at
    // the transfer's deadline.
    void tricklingDataEndsAtTheDeadline_data() {
        QTest::addColumn<bool>("probe");
        QTest::newRow("size probe") << true;
        QTest::newRow("file") << false;
    }
    void tricklingDataEndsAtTheDeadline() {
        QFETCH(bool, probe);
        FakeFtp s;
        QList<LineRule> rules{{"PASV", "{PASV}"}};
        if (probe) rules << LineRule{"SIZE /f.txt", "550 No sizes here.\r\n"} << LineRule{"LIST /f.txt", "150 Here it comes.\r\n"};
        else rules << LineRule{"SIZE /f.txt", "213 100000\r\n"} << LineRule{"RETR /f.txt", "150 Opening data connection.\r\n"};
        QVERIFY(s.start(rules, {ConnectionScript().sendSlowly(bytes(100000), 1, 100)}));
        THTTPClient& c = client(s.url("/f.txt"), 60000);
        c.Deadline = 2000;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(60000));
        QCOMPARE(p.result(), int(drTimeOut));
        QCOMPARE(p.headers, probe ? 0 : 1);
        QCOMPARE(p.texts(2), QStringList({"Transfer ended: it took longer than the deadline of 2 seconds (" +
                                          QString::number(c.Received) + " bytes received)."}));
    }

    // A listing (of unknown length by nature) that never ends is cut at the
    // bound for replies without a length.
    void endlessListingEndsAtTheBound() {
        QByteArray listing;
        for (int i = 0; listing.size() < (1 << 20); ++i)
            listing += "-rw-r--r--   1 ftp ftp  5 Jan  1 00:00 f" + QByteArray::number(i) + ".txt\r\n";
        FakeFtp s;
        QVERIFY(s.start({{"PASV", "{PASV}"}, {"LIST.*", "150 Here it comes.\r\n"}},
                        {ConnectionScript().sendSlowly(listing, 1000, 1)}));
        THTTPClient& c = client(s.url("/dir/"));
        c.UnsizedLimit = 20000;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(30000));
        QCOMPARE(p.result(), int(drTooLarge));
        QVERIFY(c.Received > 20000 && c.Received < listing.size());
        QCOMPARE(p.texts(2), QStringList({"Reply of unknown length ended: it passed 20000 bytes, the bound for replies "
                                          "without a length."}));
    }

    // CR or LF would end the command line early and start one of the address's own.
    void lineBreaksNeverReachACommand_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("path") << "/a%0D%0ADELE%20b" << "" << "";
        QTest::newRow("path LF") << "/a%0aRMD%20x/" << "" << "";
        QTest::newRow("user") << "/f.txt" << "bob\r\nDELE f.txt" << "";
        QTest::newRow("password") << "/f.txt" << "bob" << "pw\nDELE f.txt";
    }
    void lineBreaksNeverReachACommand() {
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QString, password);
        FakeFtp s;
        QVERIFY(s.start({}));
        THTTPClient& c = client(s.url(path));
        c.UserName = user.toStdString();
        c.Password = password.toStdString();
        ClientProbe p(c);
        QVERIFY(!c.Start());
        QVERIFY(!c.Busy);
        QCOMPARE(p.texts(2), QStringList({"The FTP address or login holds a line break; it is not fetched."}));
        ClientProbe::spin(200);
        QCOMPARE(s.control.connectionCount(), 0);
        QVERIFY(p.results.empty());
    }

    // Active mode: the test plays the server's side of the data connection.
    // The connection PORT asked for is taken; a second one is turned away.
    void activeModeTakesOnlyTheConnectionItAskedFor() {
        FakeFtp s;
        QVERIFY(s.start(fileRules()));
        THTTPClient& c = client(s.url("/f.txt"));
        c.Passive = false;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QDeadlineTimer deadline(5000);
        while (!s.control.received(0).contains("RETR") && !deadline.hasExpired()) ClientProbe::spin(10);
        const QRegularExpressionMatch m =
            QRegularExpression("PORT 127,0,0,1,(\\d+),(\\d+)\r\n").match(QString::fromLatin1(s.control.received(0)));
        QVERIFY(m.hasMatch());
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(m.captured(1).toInt() * 256 + m.captured(2).toInt()));
        const int asked = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int stranger = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int elsewhere = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Another host (127.0.0.2) comes first: it is not the server, and it is turned away.
        sockaddr_in other{};
        other.sin_family = AF_INET;
        other.sin_addr.s_addr = htonl(0x7F000002);
        QCOMPARE(::bind(elsewhere, reinterpret_cast<sockaddr*>(&other), sizeof other), 0);
        QCOMPARE(::connect(elsewhere, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        QCOMPARE(::send(elsewhere, "evil", 4, MSG_NOSIGNAL), ssize_t(4));
        QCOMPARE(::connect(asked, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        QCOMPARE(::connect(stranger, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        QCOMPARE(::send(asked, "hel", 3, MSG_NOSIGNAL), ssize_t(3));
        QCOMPARE(::send(stranger, "junk", 4, MSG_NOSIGNAL), ssize_t(4));
        ClientProbe::spin(100);
        QCOMPARE(::send(asked, "lo", 2, MSG_NOSIGNAL), ssize_t(2));
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("hello"));
        char b[8];
        QVERIFY(::recv(stranger, b, sizeof b, 0) <= 0);  // closed by the client, unread
        QVERIFY(::recv(elsewhere, b, sizeof b, 0) <= 0);
        ::close(asked);
        ::close(stranger);
        ::close(elsewhere);
    }

    // Active mode: a server that takes PORT and RETR but never connects ends
    // the transfer at the client's time-out, and the reason says what was missing.
    void activeDataConnectionNeverOpened() {
        FakeFtp s;
        QVERIFY(s.start(fileRules()));
        THTTPClient& c = client(s.url("/f.txt"), 300);
        c.Passive = false;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drTimeOut));
        QCOMPARE(p.texts(2), QStringList({"Connection Timed out."}));
        QCOMPARE(QString::fromStdString(c.EndReason),
                 "Connection Timed out. (the server did not open the data connection; last reply: 150 Opening data "
                 "connection.)");
    }
};

QTEST_GUILESS_MAIN(TestFtpFaults)
#include "test_ftp_faults.moc"
