// The HTTP client against scripted loopback servers: what it sends, how it
// reads every kind of reply, and how each fault ends the transfer.
#include "engine/queue/reply_header.h"
#include "net/http_client.h"
#include "net/net_clock.h"
#include "net/resolver.h"
#include "net/system_cookies.h"
#include "config/settings.h"
#include "support/client_probe.h"
#include "support/scripted_server.h"
#include "support/server_process.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>

#include <atomic>
#include <ctime>
#include <memory>

using namespace quarrow;
using quarrow::test::ClientProbe;
using quarrow::test::ConnectionScript;
using quarrow::test::ScriptedServer;

namespace {

QByteArray bytes(int n, char seed = 'a') {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>(seed + i % 23);
    return b;
}

QByteArray expectedRequest(const ScriptedServer& s, const QByteArray& path) {
    return "GET " + path + " HTTP/1.0\r\nAccept: */*\r\nUser-Agent: Quarrow/1.1\r\nHost: 127.0.0.1:" +
           QByteArray::number(s.port()) + "\r\nConnection: Keep-Alive\r\nPragma: no-cache\r\n\r\n";
}

}  // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

    std::unique_ptr<THTTPClient> m_client;

    THTTPClient& client(const QString& url, int timeOut = 5000) {
        m_client = std::make_unique<THTTPClient>();
        m_client->SetURL(url.toStdString());
        m_client->TimeOut = timeOut;
        return *m_client;
    }

private slots:
    void init() {
        SetNetClock({});
        SetDnsLookup([](const std::string& name) { return name == "site.test" ? TAddressList{TNetAddress::FromText("127.0.0.1")} : TAddressList(); });
        ShutdownResolver();
    }
    void cleanup() {
        m_client.reset();
        SetDnsLookup({});
        SetNetClock({});
        EnableSystemCookies(false);
    }

    void replyWithLength() {
        ScriptedServer s;
        s.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/dir/x.htm"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(c.Busy);
        QCOMPARE(c.StatusCode, 0);
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.headers, 1);
        QCOMPARE(p.statusAtHeader, 200);
        QCOMPARE(p.body, QByteArray("hello"));
        QVERIFY(c.Completed);
        QVERIFY(!c.Busy);
        QCOMPARE(c.ContentLength, 5);
        QCOMPARE(c.Received, 5);
        QCOMPARE(c.Remaining, 0);
        QCOMPARE(QByteArray::fromStdString(c.Header), QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n"));
        QVERIFY(s.waitForDone(0, 5000));
        QCOMPARE(s.received(0), expectedRequest(s, "/dir/x.htm"));
        const QString url = s.url("/dir/x.htm");
        QCOMPARE(p.steps(), QStringList({"0|Connecting to host 127.0.0.1...",
                                         "0|Host 127.0.0.1 connected. Waiting for " + url + ".",
                                         "2|Read Transaction complete."}));
        QCOMPARE(p.texts(1), QStringList({"Transferring data from " + url + ".", "100% of 5 bytes of " + url + "."}));
        QCOMPARE(p.texts(3), QStringList({"GET /dir/x.htm HTTP/1.0", "Accept: */*", "User-Agent: Quarrow/1.1",
                                          "Host: 127.0.0.1:" + QString::number(s.port()), "Connection: Keep-Alive",
                                          "Pragma: no-cache", "HTTP/1.0 200 OK", "Content-Length: 5"}));
    }

    void replyWithoutLengthEndsWithTheClose() {
        // Each piece of 1000 bytes goes out once the client has passed on the one before.
        auto delivered = std::make_shared<std::atomic<int>>(0);
        const QByteArray body = bytes(3000);
        ScriptedServer s;
        s.setScript(ConnectionScript()
                        .readRequest()
                        .send("HTTP/1.0 200 OK\r\n\r\n" + body.left(1000))
                        .waitUntil([delivered] { return *delivered >= 1000; })
                        .send(body.mid(1000, 1000))
                        .waitUntil([delivered] { return *delivered >= 2000; })
                        .send(body.mid(2000)));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/"));
        ClientProbe p(c);
        p.afterData = [&p, delivered](THTTPClient&) { *delivered = int(p.body.size()); };
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drClosed));
        QCOMPARE(p.headers, 1);
        QCOMPARE(p.body, body);
        QVERIFY(p.dataEvents >= 3);
        QVERIFY(!c.Completed);
        QCOMPARE(c.ContentLength, 0);
        QCOMPARE(c.Remaining, kUnknownRemaining);
        QCOMPARE(p.texts(2), QStringList({"Connection Reset by Peer. Status: 200 OK."}));
        QVERIFY(p.texts(1).contains("3000 bytes of " + s.url("/") + "."));
    }

    void cutReplyResumedWithRange_data() {
        QTest::addColumn<bool>("post");
        QTest::newRow("get") << false;
        QTest::newRow("post resumed as get") << true;
    }
    void cutReplyResumedWithRange() {
        QFETCH(bool, post);
        const QByteArray body = bytes(1000);
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" +
                                                                     body.left(400)));
        s.addConnectionScript(ConnectionScript::httpReply(
            "HTTP/1.0 206 Partial Content\r\nContent-Length: 600\r\nContent-Range: bytes 400-999/1000\r\n\r\n" +
            body.mid(400)));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/f.bin"));
        if (post) c.PostData = "a=1";
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, body);
        QCOMPARE(p.headers, 1);
        QCOMPARE(c.StatusCode, 200);
        QVERIFY(c.Completed);
        QCOMPARE(c.Received, 1000);
        QVERIFY(c.ResumeHeader.starts_with("HTTP/1.0 206"));
        QCOMPARE(p.texts(2), QStringList({"Connection Reset by Peer. Status: 200 OK.", "Read Transaction complete."}));
        QVERIFY(s.waitForDone(1, 5000));
        QCOMPARE(s.received(1), "GET /f.bin HTTP/1.0\r\nAccept: */*\r\nRange: bytes=400-\r\nUser-Agent: Quarrow/1.1\r\n"
                                "Host: 127.0.0.1:" + QByteArray::number(s.port()) +
                                    "\r\nConnection: Keep-Alive\r\nPragma: no-cache\r\n\r\n");
        QVERIFY(s.received(0).startsWith(post ? "POST /f.bin" : "GET /f.bin"));
        QVERIFY(c.PostData.empty());
    }

    // A server that ignores the range (or knows the file changed) answers the
    // resumed request with the whole file: the owner drops what it has and
    // keeps that reply instead.
    void resumeAnsweredWithTheWholeFile() {
        const QByteArray body = bytes(1000);
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" +
                                                                     body.left(400)));
        s.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + body));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/f.bin"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.restarts, 1);
        QCOMPARE(p.body, body);
        QCOMPARE(p.headers, 2);
        QVERIFY(c.Completed);
        QCOMPARE(c.Received, 1000);
        QVERIFY(p.texts(0).contains("Reget is not supported. The whole file is fetched again."));
        QCOMPARE(p.texts(2), QStringList({"Connection Reset by Peer. Status: 200 OK.", "Read Transaction complete."}));
        QCOMPARE(s.connectionCount(), 2);
    }

    // A hostile or muddled server answers the resumed request with a 206
    // whose range is not the rest of the file: its bytes never join the
    // ones received; the owner drops those and the whole file is asked for
    // again, without a range.
    void resumeWithAWrongRangeIsRefused_data() {
        QTest::addColumn<QByteArray>("rangeLine");
        QTest::newRow("starts at 0") << QByteArray("Content-Range: bytes 0-999/1000\r\n");
        QTest::newRow("starts later") << QByteArray("Content-Range: bytes 500-999/1000\r\n");
        QTest::newRow("another file's length") << QByteArray("Content-Range: bytes 400-1399/1400\r\n");
        QTest::newRow("ends past the file") << QByteArray("Content-Range: bytes 400-1999/*\r\n");
        QTest::newRow("no Content-Range") << QByteArray();
        QTest::newRow("malformed") << QByteArray("Content-Range: bytes 400-/1000\r\n");
        QTest::newRow("other unit") << QByteArray("Content-Range: items 400-999/1000\r\n");
    }
    void resumeWithAWrongRangeIsRefused() {
        QFETCH(QByteArray, rangeLine);
        const QByteArray body = bytes(1000);
        const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\nETag: \"v1\"\r\n"
                                "Last-Modified: Sat, 01 Jan 2000 00:00:00 GMT\r\n\r\n";
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript().readRequest().send(head + body.left(400)));
        s.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 206 Partial Content\r\nContent-Length: 600\r\n" +
                                                          rangeLine + "\r\n" + bytes(600, 'A')));
        s.addConnectionScript(ConnectionScript::httpReply(head + body));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/f.bin"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QVERIFY(c.Completed);
        QCOMPARE(p.restarts, 1);
        QCOMPARE(p.body, body);
        QVERIFY(p.texts(0).contains("Reget refused: the reply's range does not go on from byte 400 of 1000. "
                                    "The whole file is fetched again."));
        // The resumed request named the version it continues (a strong ETag
        // first); the one after the refusal asks for the whole file.
        QVERIFY(s.waitForDone(2, 5000));
        QVERIFY(s.received(1).contains("\r\nRange: bytes=400-\r\nIf-Range: \"v1\"\r\n"));
        QVERIFY(s.received(2).startsWith("GET /f.bin HTTP/1.0\r\n"));
        QVERIFY(!s.received(2).contains("Range:"));
    }

    // The whole file is fetched again once per transfer, and only for an
    // owner that can drop what it has: otherwise a refused resumption ends
    // the transfer unfinished, for the owner to deal with.
    void refusedResumptionThatCannotStartOver_data() {
        QTest::addColumn<bool>("ownerCanDrop");
        QTest::newRow("refused again after starting over") << true;
        QTest::newRow("owner cannot drop its bytes") << false;
    }
    void refusedResumptionThatCannotStartOver() {
        QFETCH(bool, ownerCanDrop);
        const QByteArray body = bytes(1000);
        const ConnectionScript cut =
            ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + body.left(400));
        const ConnectionScript wrongRange = ConnectionScript::httpReply(
            "HTTP/1.0 206 Partial Content\r\nContent-Length: 600\r\nContent-Range: bytes 0-599/1000\r\n\r\n" +
            body.left(600));
        ScriptedServer s;
        for (const ConnectionScript& script : {cut, wrongRange, cut, wrongRange}) s.addConnectionScript(script);
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/f.bin"));
        ClientProbe p(c);
        if (!ownerCanDrop) c.OnRestart = nullptr;
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drClosed));
        QVERIFY(!c.Completed);
        QCOMPARE(p.body, body.left(400));
        QCOMPARE(p.texts(2).last(), "Reget refused: the reply's range does not go on from byte 400 of 1000.");
        ClientProbe::spin(100);
        QCOMPARE(s.connectionCount(), ownerCanDrop ? 4 : 2);
    }

    // Interim replies (103 Early Hints, 100 Continue) come before the real
    // one on any request: over HTTP/1.0 too, and before the 206 of a
    // resumed transfer.
    void interimRepliesArePassedOver_data() {
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<bool>("resumed");
        QTest::newRow("first reply, HTTP/1.0") << false << false;
        QTest::newRow("resumed, HTTP/1.0") << false << true;
        QTest::newRow("resumed, kept connection") << true << true;
    }
    void interimRepliesArePassedOver() {
        QFETCH(bool, keepAlive);
        QFETCH(bool, resumed);
        const QByteArray body = bytes(1000);
        const QByteArray interim = "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
                                   "HTTP/1.1 100 Continue\r\n\r\n";
        const QByteArray whole = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
        ScriptedServer s;
        if (resumed) {
            s.addConnectionScript(ConnectionScript().readRequest().send(whole + body.left(400)));
            s.addConnectionScript(ConnectionScript::httpReply(
                interim + "HTTP/1.1 206 Partial Content\r\nContent-Length: 600\r\nContent-Range: bytes 400-999/1000"
                          "\r\n\r\n" + body.mid(400)));
        } else {
            s.addConnectionScript(ConnectionScript::httpReply(interim + whole + body));
        }
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/f.bin"));
        c.KeepAlive = keepAlive;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, body);
        QCOMPARE(p.restarts, 0);
        QCOMPARE(c.StatusCode, 200);
        QCOMPARE(p.statusAtHeader, 200);
        if (resumed) QVERIFY(c.ResumeHeader.starts_with("HTTP/1.1 206"));
        QCOMPARE(s.connectionCount(), resumed ? 2 : 1);
    }

    void resumeNamesTheLastModifiedDateWithoutAStrongETag() {
        const QByteArray body = bytes(100);
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript().readRequest().send(
            "HTTP/1.0 200 OK\r\nContent-Length: 100\r\nETag: W/\"weak\"\r\nLast-Modified: Sat, 01 Jan 2000 00:00:00 GMT"
            "\r\n\r\n" + body.left(40)));
        s.addConnectionScript(ConnectionScript::httpReply(
            "HTTP/1.0 206 Partial Content\r\nContent-Length: 60\r\nContent-Range: bytes 40-99/100\r\n\r\n" + body.mid(40)));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/f.bin"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, body);
        QVERIFY(s.waitForDone(1, 5000));
        QVERIFY(s.received(1).contains("\r\nIf-Range: Sat, 01 Jan 2000 00:00:00 GMT\r\n"));
    }

    // A server that trickles its body, a byte every 100 ms and never
    // quiet for the time-out, is ended by the transfer's deadline.
    void tricklingBodyEndsAtTheDeadline_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("length announced") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n");
        QTest::newRow("no length") << QByteArray("HTTP/1.0 200 OK\r\n\r\n");
        QTest::newRow("the header itself") << QByteArray("HTTP/1.0 200 OK\r\nX-Slow: ");
    }
    void tricklingBodyEndsAtTheDeadline() {
        QFETCH(QByteArray, head);
        ScriptedServer s;
        s.setScript(ConnectionScript().readRequest().send(head).sendSlowly(bytes(100000), 1, 100));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/slow"), 60000);
        c.Deadline = 2000;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(60000));
        QCOMPARE(p.result(), int(drTimeOut));
        QVERIFY(!c.Busy);
        QVERIFY(c.Received < 100000);
        QCOMPARE(p.texts(2), QStringList({"Transfer ended: it took longer than the deadline of 2 seconds (" +
                                          QString::number(c.Received) + " bytes received)."}));
        QVERIFY(s.waitForDone(0, 30000));  // the client closed the connection
    }

    // Without a length (and without a Project limit) a body ends at the
    // bound for such replies; a limit of the Project's own comes first.
    void endlessBodyWithoutLengthEndsAtTheBound() {
        ScriptedServer s;
        s.setScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\n\r\n").sendSlowly(bytes(1 << 20), 1000, 1));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/stream"));
        c.UnsizedLimit = 20000;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drTooLarge));
        QVERIFY(c.Received > 20000);
        QVERIFY(c.Received <= 20000 + static_cast<int64_t>(kClientReadSize));
        QCOMPARE(p.texts(2), QStringList({"Reply of unknown length ended: it passed 20000 bytes, the bound for replies "
                                          "without a length."}));
        // The same bound leaves an announced length alone.
        ScriptedServer sized;
        sized.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 50000\r\n\r\n" + bytes(50000)));
        QVERIFY2(sized.start(), qPrintable(sized.errorString()));
        THTTPClient& d = client(sized.url("/file"));
        d.UnsizedLimit = 20000;
        ClientProbe q(d);
        QVERIFY(d.Start());
        QVERIFY(q.waitDone());
        QCOMPARE(q.result(), int(drComplete));
        QCOMPARE(q.body.size(), 50000);
    }

    // No field may end a request line early: the request is not sent.
    void lineBreaksInRequestFieldsAreRefused_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("path, CR LF") << "path" << QByteArray("/a\r\nX-Injected: 1");
        QTest::newRow("path, bare LF") << "path" << QByteArray("/a\nX-Injected: 1");
        QTest::newRow("path, NUL") << "path" << QByteArray("/a\0b", 4);
        QTest::newRow("referrer") << "referer" << QByteArray("http://a/\r\nX-Injected: 1");
        QTest::newRow("user") << "user" << QByteArray("ann\rX-Injected: 1");
        QTest::newRow("password") << "password" << QByteArray("pw\nX-Injected: 1");
        QTest::newRow("user agent") << "agent" << QByteArray("Agent\r\nX-Injected: 1");
        QTest::newRow("date") << "date" << QByteArray("Sat, 01 Jan 2000\r\nX-Injected: 1");
        QTest::newRow("proxy user") << "proxyUser" << QByteArray("p\r\nX-Injected: 1");
    }
    void lineBreaksInRequestFieldsAreRefused() {
        QFETCH(QString, field);
        QFETCH(QByteArray, value);
        ScriptedServer s;
        s.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/"));
        const std::string v = value.toStdString();
        if (field == "path") c.Path = v;
        if (field == "referer") c.Referer = v;
        if (field == "user") c.UserName = v;
        if (field == "password") {
            c.UserName = "ann";
            c.Password = v;
        }
        if (field == "agent") c.UserAgent = v;
        if (field == "date") c.IfModifiedSince = v;
        if (field == "proxyUser") {
            c.ProxyType = 1;
            c.ProxyHost = "127.0.0.1";
            c.ProxyPort = s.port();
            c.ProxyUser = v;
        }
        ClientProbe p(c);
        QVERIFY(!c.Start());
        QVERIFY(!c.Busy);
        QVERIFY(p.results.empty());
        QCOMPARE(p.texts(2),
                 QStringList({"The address or a request field holds a line break or a zero byte; it is not fetched."}));
        ClientProbe::spin(200);
        QCOMPARE(s.connectionCount(), 0);
    }

    // A hostile server's redirect target holds a bare CR or a zero byte,
    // which the Location value keeps: following it (as the queue does)
    // sends nothing, instead of a request line that ends early.
    void redirectTargetWithALineBreakIsNotFetched_data() {
        QTest::addColumn<QByteArray>("location");  // "PORT" stands for the server's port
        QTest::newRow("bare CR") << QByteArray("/next\rX-Injected: 1");
        QTest::newRow("bare CR, absolute") << QByteArray("http://127.0.0.1:PORT/next\rX-Injected: 1");
        QTest::newRow("NUL") << QByteArray("/next\0X-Injected: 1", 20);
    }
    void redirectTargetWithALineBreakIsNotFetched() {
        QFETCH(QByteArray, location);
        ScriptedServer s;
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        location.replace("PORT", QByteArray::number(s.port()));
        s.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n"));
        s.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        THTTPClient& c = client(s.url("/start"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(c.StatusCode, 302);
        const std::string target = AbsoluteRedirectTarget(c.GetURL(), ReplyHeaderValue(c.Header, "location:", true));
        QVERIFY(target.find_first_of(std::string("\r\0", 2)) != std::string::npos);
        c.SetURL(target);
        QVERIFY(!c.Start());
        QCOMPARE(p.results.size(), size_t(1));
        QCOMPARE(p.texts(2).last(), "The address or a request field holds a line break or a zero byte; it is not fetched.");
        ClientProbe::spin(200);
        QCOMPARE(s.connectionCount(), 1);
    }

    void resumedConnectionWithoutProgressIsNotResumedAgain() {
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc"));
        s.setScript(ConnectionScript::httpReply(
            "HTTP/1.0 206 Partial Content\r\nContent-Length: 97\r\nContent-Range: bytes 3-99/100\r\n\r\n"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/f"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drClosed));
        QCOMPARE(p.body, QByteArray("abc"));
        ClientProbe::spin(100);
        QCOMPARE(s.connectionCount(), 2);
    }

    void headerSplitOverReadsAndEndedByBareLineFeeds() {
        // Three reads: each piece goes out once the client has taken the one
        // before; the blank line that ends the header is split between two.
        auto reads = std::make_shared<std::atomic<int>>(0);
        ScriptedServer s;
        s.setScript(ConnectionScript()
                        .readRequest()
                        .send("HTTP/1.0 200 OK\n")
                        .waitUntil([reads] { return *reads >= 1; })
                        .send("Content-Length: 3\n")
                        .waitUntil([reads] { return *reads >= 2; })
                        .send("\nabc"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/"));
        ClientProbe p(c);
        p.afterStatus = [reads](int kind) { *reads += kind == skProgress ? 1 : 0; };
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("abc"));
        QCOMPARE(QByteArray::fromStdString(c.Header), QByteArray("HTTP/1.0 200 OK\nContent-Length: 3\n\n"));
        QCOMPARE(p.texts(1).count("Transferring data from " + s.url("/") + "."), 3);
    }

    void multipartReply() {
        ScriptedServer s;
        s.setScript(ConnectionScript::httpReply(
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n"
            "--frame\r\nContent-Type: text/html\r\n\r\n<html>first</html>\r\n--frame--\r\n"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/cam"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drClosed));
        QVERIFY(p.headerAtEvent.contains("Content-Type= multipart/x-mixed-replace"));
        QVERIFY(p.headerAtEvent.contains("\r\nContent-Type: text/html\r\n\r\n"));
        QCOMPARE(p.body, QByteArray("<html>first</html>\r\n--frame--\r\n"));
    }

    void replyWithoutHeader_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("starts with a tag") << QByteArray("<html><body>no header</body></html>");
        QTest::newRow("starts with H but is no header") << QByteArray("Hello, this is no header\r\n\r\nat all");
        QTest::newRow("H arriving alone") << QByteArray("HTML text without header");
    }
    void replyWithoutHeader() {
        QFETCH(QByteArray, reply);
        // The first byte arrives alone: the rest goes out once the client has read it.
        auto reads = std::make_shared<std::atomic<int>>(0);
        ScriptedServer s;
        s.setScript(ConnectionScript()
                        .readRequest()
                        .send(reply.left(1))
                        .waitUntil([reads] { return *reads >= 1; })
                        .send(reply.mid(1)));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/"));
        ClientProbe p(c);
        p.afterStatus = [reads](int kind) { *reads += kind == skProgress ? 1 : 0; };
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drClosed));
        QCOMPARE(QByteArray::fromStdString(c.Header), QByteArray("HTTP/1.0 200 OK\r\n\r\n"));
        QCOMPARE(p.headers, 1);
        QCOMPARE(c.StatusCode, 200);
        QCOMPARE(p.body, reply);
    }

    void endlessHeaderIsCut() {
        ScriptedServer s;
        s.setScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\nX-Long: ").send(QByteArray(1 << 20, 'a')));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drTooLarge));
        QCOMPARE(p.texts(2), QStringList({"Reply header too long."}));
        QCOMPARE(p.headers, 0);
        QVERIFY(c.Header.size() <= kMaxHeaderBytes + kClientReadSize);
        QVERIFY(!c.Busy);
    }

    void sizeLimitByAnnouncedLength() {
        ScriptedServer s;
        s.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\n" + bytes(20000)));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/big"));
        c.SizeLimit = 10;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drTooLarge));
        QCOMPARE(p.headers, 0);
        QCOMPARE(p.dataEvents, 0);
        QCOMPARE(p.texts(2), QStringList({"File size limit exceed."}));
        QVERIFY(c.Completed);
    }

    void sizeLimitWithoutLengthOnAnEndlessBody() {
        ScriptedServer s;
        s.setScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\n\r\n").sendSlowly(bytes(1 << 20), 1000, 1));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/stream"));
        c.SizeLimit = 10;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drTooLarge));
        QCOMPARE(p.headers, 1);
        QVERIFY(c.Received > 10240);
        QVERIFY(c.Received <= 10240 + static_cast<int64_t>(kClientReadSize));
        QCOMPARE(p.body.size(), c.Received);  // the read that passed the limit was still delivered
        QCOMPARE(p.texts(2), QStringList({"File size limit exceed."}));
    }

    void statusAbove300ReadsNoBody_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("ending");
        QTest::newRow("404") << QByteArray("HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")
                             << "Read Transaction complete. Status: 404 Not Found.";
        QTest::newRow("301") << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: /new\r\n\r\n")
                             << "Read Transaction complete. Status: 301 Object Moved.";
        QTest::newRow("304") << QByteArray("HTTP/1.0 304 Not Modified\r\n\r\n")
                             << "Read Transaction complete. Status: 304 Not Modified.";
    }
    void statusAbove300ReadsNoBody() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, ending);
        ScriptedServer s;
        s.setScript(ConnectionScript::httpReply(reply));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/x"));
        c.IfModifiedSince = "Sat, 01 Jan 2000 00:00:00 GMT\r\n";
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.headers, 1);
        QCOMPARE(p.dataEvents, 0);
        QCOMPARE(p.texts(2), QStringList({ending}));
        QVERIFY(s.waitForDone(0, 5000));
        QVERIFY(s.received(0).contains("\r\nIf-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\nAccept"));
    }

    void stallPastTheTimeOut() {
        ScriptedServer s;
        s.setScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\n\r\nsome").holdUntilClosed());
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        // Long enough for "some" to arrive first on a busy machine.
        THTTPClient& c = client(s.url("/slow"), 2000);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drTimeOut));
        QCOMPARE(p.body, QByteArray("some"));
        QCOMPARE(p.texts(2), QStringList({"Connection Timed out."}));
        QVERIFY(s.waitForDone(0, 10000));  // the client closed its side
    }

    void stallWithKnownLengthResumes() {
        ScriptedServer s;
        s.addConnectionScript(
            ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nfour").holdUntilClosed());
        s.addConnectionScript(ConnectionScript::httpReply(
            "HTTP/1.0 206 Partial Content\r\nContent-Length: 4\r\nContent-Range: bytes 4-7/8\r\n\r\nmore"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        // The first connection is held until the client gives up; the resumed
        // one gets a time-out no busy machine runs into.
        THTTPClient& c = client(s.url("/slow"), 2000);
        ClientProbe p(c);
        p.afterStatus = [&c](int kind) {
            if (kind == skDone) c.TimeOut = 60000;
        };
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("fourmore"));
        QCOMPARE(p.texts(2), QStringList({"Connection Timed out.", "Read Transaction complete."}));
        QVERIFY(s.waitForDone(1, 5000));
        QVERIFY(s.received(1).contains("\r\nRange: bytes=4-\r\n"));
    }

    void noTimeOutAtAllWithZero() {
        ScriptedServer s;
        s.setScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nab").stall(400).send("cd"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/"), 0);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.body, QByteArray("abcd"));
    }

    void refusedConnectionIsReportedAfterOneSecond() {
        test::RefusingPort refusing;
        QVERIFY(refusing.port() != 0);
        THTTPClient& c = client("http://127.0.0.1:" + QString::number(refusing.port()) + "/");
        ClientProbe p(c);
        QElapsedTimer t;
        t.start();
        QVERIFY(c.Start());
        QTRY_COMPARE(c.Phase, phFailureWait);
        QVERIFY(p.results.empty());
        QVERIFY(p.waitDone());
        QVERIFY2(t.elapsed() >= 900, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(p.result(), int(drFailed));
        QCOMPARE(p.steps(), QStringList({"0|Connecting to host 127.0.0.1...", "0|Connection to host 127.0.0.1 failed."}));
    }

    void slowRefusalIsReportedAtOnce() {
        test::RefusingPort refusing;
        QVERIFY(refusing.port() != 0);
        TDateTime now = 45000.0;
        SetNetClock([&] { return now += 2.0 / 86400; });  // every reading is two seconds later
        THTTPClient& c = client("http://127.0.0.1:" + QString::number(refusing.port()) + "/");
        ClientProbe p(c);
        QVERIFY(c.Start());
        // The failure is reported with the refusal, without the wait of a quick one.
        bool waited = false;
        QDeadlineTimer deadline(10000);
        while (p.results.empty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            waited = waited || c.Phase == phFailureWait;
        }
        QCOMPARE(p.results, std::vector<int>({drFailed}));
        QVERIFY(!waited);
        QCOMPARE(p.steps(), QStringList({"0|Connecting to host 127.0.0.1...", "0|Connection to host 127.0.0.1 failed."}));
    }

    void lookups() {
        ScriptedServer s;
        s.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client("http://site.test:" + QString::number(s.port()) + "/a");
        ClientProbe p(c);
        QVERIFY(c.Start());
        QCOMPARE(c.Phase, phLookup);
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.steps().mid(0, 2), QStringList({"0|Looking up host site.test...", "0|Connecting to host site.test..."}));
        QVERIFY(s.waitForDone(0, 5000));
        QVERIFY(s.received(0).contains("\r\nHost: site.test:" + QByteArray::number(s.port()) + "\r\n"));

        THTTPClient& d = client("http://nowhere.test/");
        ClientProbe q(d);
        QVERIFY(d.Start());
        QVERIFY(q.waitDone());
        QCOMPARE(q.result(), int(drFailed));
        QCOMPARE(q.steps(), QStringList({"0|Looking up host nowhere.test...", "0|Host nowhere.test not found."}));
    }

    void lookupTimesOut() {
        // Shared with the look-up thread, which may outlive this function.
        auto release = std::make_shared<std::atomic<bool>>(false);
        SetDnsLookup([release](const std::string&) {
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return TAddressList{TNetAddress::FromText("127.0.0.1")};
        });
        THTTPClient& c = client("http://hang.test/", 200);
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drTimeOut));
        QCOMPARE(p.texts(2), QStringList({"Connection Timed out."}));
        *release = true;
        ClientProbe::spin(100);  // the late answer reaches nobody
        QCOMPARE(p.results.size(), size_t(1));
    }

    void userAtSiteProxyIsForFtpOnly() {
        ScriptedServer s;
        s.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/"));
        c.ProxyType = 3;
        c.ProxyHost = "proxy.invalid";
        ClientProbe p(c);
        QVERIFY(c.Start());
        QCOMPARE(c.ProxyType, 0);
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(p.steps().first(), QString("0|Connecting to host 127.0.0.1..."));
    }

    void abortDuringLookup() {
        // Shared with the look-up thread, which may outlive this function.
        auto release = std::make_shared<std::atomic<bool>>(false);
        SetDnsLookup([release](const std::string&) {
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return TAddressList{TNetAddress::FromText("127.0.0.1")};
        });
        THTTPClient& c = client("http://hang.test/", 0);
        ClientProbe p(c);
        QVERIFY(c.Start());
        c.Abort();
        QCOMPARE(p.results, std::vector<int>({drAborted}));
        QCOMPARE(p.texts(2), QStringList({"Aborted."}));
        *release = true;
        ClientProbe::spin(100);
        QCOMPARE(p.results.size(), size_t(1));
        QVERIFY(!c.Busy);
    }

    void startDelayAndAbortDuringIt() {
        ScriptedServer s;
        s.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/d"));
        c.StartDelay = 1;
        ClientProbe p(c);
        QElapsedTimer t;
        t.start();
        QVERIFY(c.Start());
        QCOMPARE(p.steps(), QStringList({"0|Delay 1 seconds before " + s.url("/d") + "."}));
        QVERIFY(p.waitDone());
        QVERIFY(t.elapsed() >= 900);
        QCOMPARE(p.result(), int(drComplete));
        QCOMPARE(c.StartDelay, 0);

        c.StartDelay = 5;
        QVERIFY(c.Start());
        c.Abort();
        QCOMPARE(p.results.size(), size_t(2));
        QCOMPARE(p.result(), int(drAborted));
        QCOMPARE(p.texts(2).last(), QString("Aborted."));
        ClientProbe::spin(100);
        QCOMPARE(s.connectionCount(), 1);
    }

    void abortInOnHeader() {
        ScriptedServer s;
        s.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/"));
        ClientProbe p(c);
        p.afterHeader = [](THTTPClient& cl) { cl.Abort(); };
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        ClientProbe::spin(50);
        QCOMPARE(p.results, std::vector<int>({drAborted}));
        QCOMPARE(p.dataEvents, 0);
        QCOMPARE(p.texts(2), QStringList({"Aborted."}));
    }

    void startedAgainInsideOnDone() {
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\none"));
        s.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\ntwo"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/1"));
        ClientProbe p(c);
        p.afterDone = [&](THTTPClient& cl, int) {
            if (p.results.size() == 1) {
                cl.SetURL(s.url("/2").toStdString());
                QVERIFY(cl.Start());
            }
        };
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(10000, 2));
        QCOMPARE(p.results, std::vector<int>({drComplete, drComplete}));
        QCOMPARE(p.body, QByteArray("onetwo"));
        QVERIFY(s.waitForDone(1, 5000));
        QVERIFY(s.received(1).startsWith("GET /2 "));
    }

    void socks4Proxy() {
        ScriptedServer proxy;
        proxy.setScript(ConnectionScript()
                            .readBytes(12)
                            .send(QByteArray("\x00\x5a\x00\x00\x00\x00\x00\x00", 8))
                            .readRequest()
                            .send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        THTTPClient& c = client("http://site.test:8081/s");
        c.ProxyType = 2;
        c.ProxyHost = "127.0.0.1";
        c.ProxyPort = proxy.port();
        ClientProbe p(c);
        QVERIFY(c.Start());
        QCOMPARE(c.Phase, phSocksLookup);
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QVERIFY(c.SocksGranted);
        QCOMPARE(p.steps(), QStringList({"0|Looking up host site.test...", "0|Connecting to Proxy server...",
                                         "0|Proxy server connected. Waiting for reply.",
                                         "0|Host site.test connected. Waiting for http://site.test:8081/s.",
                                         "2|Read Transaction complete."}));
        QVERIFY(proxy.waitForDone(0, 5000));
        const QByteArray sent = proxy.received(0);
        QCOMPARE(sent.left(12), QByteArray("\x04\x01\x1f\x91\x7f\x00\x00\x01SSL\x00", 12));
        QVERIFY(sent.mid(12).startsWith("GET /s HTTP/1.0\r\n"));
        QVERIFY(sent.contains("\r\nHost: site.test:8081\r\n"));
    }

    void socks4Refused() {
        ScriptedServer proxy;
        proxy.setScript(
            ConnectionScript().readBytes(12).send(QByteArray("\x00\x5b\x00\x00\x00\x00\x00\x00", 8)).holdUntilClosed());
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        THTTPClient& c = client("http://127.0.0.1:9/s", 0);
        c.ProxyType = 2;
        c.ProxyHost = "127.0.0.1";
        c.ProxyPort = proxy.port();
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drFailed));
        QCOMPARE(p.steps().last(), QString("0|Connection to host 127.0.0.1 failed."));
    }

    void httpProxyWithLoginKeepsSecretsOutOfTheLog() {
        ScriptedServer proxy;
        proxy.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        THTTPClient& c = client("http://site.test/p?q=1");
        c.ProxyUser = "puser";
        c.ProxyPassword = "proxy-secret";
        c.ProxyType = 1;
        c.ProxyHost = "127.0.0.1";
        c.ProxyPort = proxy.port();
        c.UserName = "suser";
        c.Password = "site-secret";
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QCOMPARE(p.result(), int(drComplete));
        QVERIFY(proxy.waitForDone(0, 5000));
        const QByteArray sent = proxy.received(0);
        QVERIFY(sent.startsWith("GET http://site.test/p?q=1 HTTP/1.0\r\n"));
        QVERIFY(sent.contains("\r\nProxy-Authorization: Basic cHVzZXI6cHJveHktc2VjcmV0\r\n"));
        QVERIFY(sent.contains("\r\nAuthorization: Basic c3VzZXI6c2l0ZS1zZWNyZXQ=\r\n"));
        QCOMPARE(p.steps().first(), QString("0|Connecting to Proxy server..."));
        const QString log = p.lines.join('\n');
        for (const char* secret : {"proxy-secret", "site-secret", "cHVzZXI6cHJveHktc2VjcmV0", "c3VzZXI6c2l0ZS1zZWNyZXQ="})
            QVERIFY2(!log.contains(secret), secret);
        QVERIFY(p.texts(3).contains("Proxy-Authorization: ****"));
    }

    void cookiesGoBackAndStayOutOfTheLog() {
        test::TempHome home;
        QVERIFY(EnableSystemCookies(true));
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript::httpReply(
            "HTTP/1.0 200 OK\r\nSet-Cookie: sid=cookie-secret; Path=/\r\nContent-Length: 2\r\n\r\nok"));
        s.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/login"));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        c.SetURL(s.url("/next").toStdString());
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(10000, 2));
        QVERIFY(s.waitForDone(1, 5000));
        QVERIFY(s.received(1).contains("\r\nCookie: sid=cookie-secret\r\n"));
        QVERIFY(!s.received(0).contains("Cookie:"));
        QVERIFY(!p.lines.join('\n').contains("cookie-secret"));
        QVERIFY(p.texts(3).contains("Cookie: ****"));
        QVERIFY(p.texts(3).contains("Set-Cookie: ****"));
        // A session cookie lives for the run only: never written.
        FlushSystemCookies();
        QVERIFY(!test::readAll(home.file("cookies.txt")).contains("cookie-secret"));
    }

    // A login session's cookies go ahead of the store's of the same name, and
    // the replies' cookies go into the session, not the store.
    void sessionCookiesGoAheadOfTheStore() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("cookies.txt"), "127.0.0.1\tFALSE\t/\tFALSE\t4000000000\tsid\tstored\n"
                                                          "127.0.0.1\tFALSE\t/\tFALSE\t4000000000\tlang\ten\n"));
        QVERIFY(EnableSystemCookies(true));
        TCookieJar session;
        session.Parse("#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tlogged-in\n");
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript::httpReply(
            "HTTP/1.0 200 OK\r\nSet-Cookie: renewed=1; Path=/; Max-Age=3600\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        THTTPClient& c = client(s.url("/page"));
        c.SessionCookies = &session;
        ClientProbe p(c);
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        QVERIFY(s.waitForDone(0, 5000));
        QVERIFY2(s.received(0).contains("\r\nCookie: sid=logged-in; lang=en\r\n"), s.received(0).constData());
        QCOMPARE(session.CookiesFor("127.0.0.1", "/", std::time(nullptr)), std::string("sid=logged-in; renewed=1"));
        FlushSystemCookies();
        QVERIFY(!test::readAll(home.file("cookies.txt")).contains("renewed"));
        c.SessionCookies = nullptr;
    }

    // A server sets a cookie for a whole registry (a public suffix): it is
    // refused, and another site under that suffix never gets it; a cookie
    // for the site's own domain is kept.
    void cookiesForAPublicSuffixAreRefused_data() {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("sibling");
        QTest::addColumn<bool>("shared");
        QTest::newRow("co.uk") << "shop.example.co.uk" << "co.uk" << "www.victim.co.uk" << false;
        QTest::newRow(".co.uk") << "shop.example.co.uk" << ".co.uk" << "www.victim.co.uk" << false;
        QTest::newRow("uk") << "shop.example.co.uk" << "uk" << "www.victim.co.uk" << false;
        QTest::newRow("github.io (a private suffix)") << "evil.github.io" << "github.io" << "victim.github.io" << false;
        QTest::newRow("the site's own domain") << "shop.example.co.uk" << "example.co.uk" << "www.example.co.uk" << true;
    }
    void cookiesForAPublicSuffixAreRefused() {
        QFETCH(QString, setter);
        QFETCH(QString, domain);
        QFETCH(QString, sibling);
        QFETCH(bool, shared);
        test::TempHome home;
        QVERIFY(EnableSystemCookies(true));
        SetDnsLookup([](const std::string& name) {
            return name.ends_with(".co.uk") || name.ends_with(".github.io") ? TAddressList{TNetAddress::FromText("127.0.0.1")}
                                                                            : TAddressList();
        });
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nSet-Cookie: k=1; Domain=" + domain.toUtf8() +
                                                          "; Path=/; Max-Age=3600\r\nContent-Length: 2\r\n\r\nok"));
        s.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        const auto address = [&](const QString& host) {
            return ("http://" + host + ":" + QString::number(s.port()) + "/").toStdString();
        };
        THTTPClient& c = client(s.url("/"));
        ClientProbe p(c);
        c.SetURL(address(setter));
        QVERIFY(c.Start());
        QVERIFY(p.waitDone());
        c.SetURL(address(sibling));
        QVERIFY(c.Start());
        QVERIFY(p.waitDone(10000, 2));
        QVERIFY(s.waitForDone(1, 5000));
        QCOMPARE(s.received(1).contains("\r\nCookie: k=1\r\n"), shared);
        FlushSystemCookies();
        QCOMPARE(test::readAll(home.file("cookies.txt")).contains("\tk\t1\n"), shared);
    }

    void localFiles() {
        test::TempHome home;
        const QByteArray content = bytes(5000);
        QVERIFY(test::writeAll(home.file("page.htm"), content));
        THTTPClient& c = client(QString::fromStdString("file://" + home.file("page.htm")));
        QCOMPARE(c.Protocol, int(prFile));
        ClientProbe p(c);
        QVERIFY(c.Start());
        QCOMPARE(p.results, std::vector<int>({drComplete}));  // done inside Start
        QCOMPARE(p.body, content);
        QCOMPARE(p.dataEvents, 3);  // blocks of 2048 bytes
        QCOMPARE(QByteArray::fromStdString(c.Header), QByteArray("Content-type: text/html\r\n"));
        QCOMPARE(c.StatusCode, 200);
        QVERIFY(!c.Busy);
        QCOMPARE(p.steps(), QStringList({"0|Local file " + QString::fromStdString(home.file("page.htm")) + " found.",
                                         "2|Read Transaction complete."}));

        c.SetURL("file://" + home.file("missing.htm"));
        QVERIFY(!c.Start());
        QCOMPARE(p.results.size(), size_t(1));
        QCOMPARE(c.StatusCode, 404);
        QVERIFY(!c.Busy);
        QCOMPARE(p.steps().last(), "0|Local file " + QString::fromStdString(home.file("missing.htm")) + " not found.");
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
