// The queue manager and item processing against scripted loopback servers:
// retries, the client pool, stopping, suspending, reply rules, the
// existing-file rules and the built-in site login.
#include "store/descr_file.h"
#include "store/local_store.h"
#include "net/http_client.h"
#include "net/resolver.h"
#include "support/engine_fixture.h"
#include "support/scripted_server.h"
#include "support/server_process.h"

#include <QtTest>

#include <arpa/inet.h>
#include <filesystem>

using namespace quarrow;
using quarrow::test::ConnectionScript;
using quarrow::test::EngineFixture;
using quarrow::test::ScriptedServer;

namespace {

// Builds an HTTP/1.0 reply with the reason phrase "X". Content-Type is left out when type is
// empty, and Content-Length is the body's size unless withLength is false; for example, reply(404,
// "", "") gives "HTTP/1.0 404 X\r\nContent-Length: 0\r\n\r\n".
QByteArray reply(int status, const QByteArray& type, const QByteArray& body, bool withLength = true) {
    QByteArray r = "HTTP/1.0 " + QByteArray::number(status) + " X\r\n";
    if (!type.isEmpty()) r += "Content-Type: " + type + "\r\n";
    if (withLength) r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

// A reply sent only after ms milliseconds, to keep a client busy.
ConnectionScript lateReply(int ms, const QByteArray& response) {
    // Reads the request, waits ms milliseconds, sends the whole reply, then closes the connection.
    return ConnectionScript().readRequest().stall(ms).send(response).close();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// The server's address for path, as the std::string that project and item URLs take.
std::string url(const ScriptedServer& s, const char* path) { return s.url(path).toStdString(); }

}  // namespace

class TestQueueManager : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the retry limit, one scripted connection per list entry, the expected number
    // of connections and the expected counters. For example, three 500 replies with ConnRetries 3
    // give three connections and a single S400.
    void retries_data() {
        QTest::addColumn<int>("connRetries");
        QTest::addColumn<QList<QByteArray>>("replies");  // per connection; empty: closed without a reply
        QTest::addColumn<int>("connections");
        QTest::addColumn<QList<int>>("stats");  // S200, S400, SErr, DoneCount
        // A 500 reply with an empty body, so its Content-Length is 0.
        const QByteArray e500 = reply(500, "text/plain", "");
        const QByteArray ok = reply(200, "application/octet-stream", "hello");
        QTest::newRow("500 with ConnRetries 3: three tries, one S400")
            << 3 << QList<QByteArray>{e500, e500, e500} << 3 << QList<int>{0, 1, 0, 0};
        QTest::newRow("500 then 200") << 3 << QList<QByteArray>{e500, ok} << 2 << QList<int>{1, 0, 0, 1};
        QTest::newRow("400 not retried") << 2 << QList<QByteArray>{reply(400, "", "")} << 1
                                         << QList<int>{0, 1, 0, 0};
        // Each empty entry stands for a connection that reads the request and closes without a
        // reply.
        QTest::newRow("cut connections retried until the limit") << 3 << QList<QByteArray>{{}, {}, {}} << 3
                                                                 << QList<int>{0, 0, 1, 0};
        QTest::newRow("closed without reply: SErr") << 2 << QList<QByteArray>{{}, {}} << 2 << QList<int>{0, 0, 1, 0};
        QTest::newRow("404 counts as done, not retried") << 3 << QList<QByteArray>{reply(404, "", "")} << 1
                                                         << QList<int>{0, 1, 0, 1};
        QTest::newRow("403 not retried") << 3 << QList<QByteArray>{reply(403, "", "")} << 1 << QList<int>{0, 1, 0, 0};
    }
    // Runs one project against the scripted connections and checks the counters, the stored file,
    // the OnItemDone calls and the emptied temporary folder.
    void retries() {
        QFETCH(int, connRetries);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(int, connections);
        QFETCH(QList<int>, stats);
        EngineFixture f;
        Params.ConnRetries = connRetries;
        ScriptedServer server;
        // Each entry becomes its own connection; an empty one closes after reading the request,
        // which the client sees as a cut connection.
        for (const QByteArray& r : replies)
            server.addConnectionScript(r.isEmpty() ? ConnectionScript().readRequest().close()
                                                   : ConnectionScript::httpReply(r));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(url(server, "/file.bin"));
        TQueueManager engine(2);
        // A 1 ms delay lets retries follow almost at once.
        engine.RetryDelayMs = 1;
        int finished = 0;
        project.OnNotify = [&](TDClass*, int code, int64_t) { finished += code == pnFinished; };
        QStringList done;
        engine.OnItemDone = [&](TGetRec& item) { done << QString::fromStdString(item.FName); };
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));
        // OnItemDone fires only when the file is stored: the 404 row counts in DoneCount but gives
        // no callback.
        QCOMPARE(done, stats[0] == 1 ? QStringList{QString::fromStdString(f.localName(project.URL))} : QStringList{});
        QCOMPARE(server.connectionCount(), connections);
        // Order as in the stats column: S200, S400, SErr, DoneCount.
        QCOMPARE((QList<int>{project.S200, project.S400, project.SErr, project.DoneCount}), stats);
        QCOMPARE(project.QueuedCount, 0);
        QCOMPARE(project.ActiveCount, 0);
        // At least one pnFinished notification; more than one is accepted.
        QVERIFY(finished >= 1);
        // The local file exists only in rows that ended with a 200.
        QCOMPARE(fileExists(f.localName(project.URL)), stats[0] == 1);
        // No temporary file is left behind.
        QCOMPARE(QDir(QString::fromStdString(f.tempDir())).entryList(QDir::Files).size(), 0);
    }

    // With no retry limit a run still ends: a host that does not resolve is
    // not asked again, and a host that refuses twice is taken to be down.
    void connectFailuresEndTheRun() {
        EngineFixture f;
        Params.ConnRetries = 0;
        // nowhere.test resolves to no address; any other name is parsed as a literal address.
        SetDnsLookup([](const std::string& name) { return name == "nowhere.test" ? TAddressList() : TAddressList{TNetAddress::FromText(name)}; });
        // A port that refuses connections; a port of 0 would mean it could not be set up.
        test::RefusingPort refusingPort;
        QVERIFY(refusingPort.port() != 0);
        const std::string refusing = "http://127.0.0.1:" + std::to_string(refusingPort.port());

        TDClass& unknown = f.addProject("http://nowhere.test/a.htm");
        TDClass& down = f.addProject(refusing + "/b.htm");
        TQueueManager engine(2);
        engine.RetryDelayMs = 1;
        QVERIFY(engine.StartProject(unknown));
        QVERIFY(engine.StartProject(down));
        // A second address on the refusing host fails at once: it refused before.
        engine.AddItem(EngineFixture::item(down, refusing + "/c.htm"), true, false);
        QVERIFY(test::waitIdle(engine));
        // Restored before the checks, because a failing QCOMPARE returns from the slot and would
        // leave the replaced lookup in place.
        SetDnsLookup({});
        // One SErr for the unknown host, and nothing left queued or active, although ConnRetries 0
        // sets no retry limit.
        QCOMPARE((QList<int>{unknown.SErr, unknown.QueuedCount, unknown.ActiveCount}), (QList<int>{1, 0, 0}));
        // Two SErr for the refusing host: b.htm and c.htm.
        QCOMPARE((QList<int>{down.SErr, down.QueuedCount, down.ActiveCount}), (QList<int>{2, 0, 0}));
    }

    // Every reply is held back for 3 s, so both clients stay busy for the whole test while the
    // queue and delays are checked.
    void queueOrderAndPause() {
        EngineFixture f;
        Params.Pause = 7;  // a later start waits this long
        ScriptedServer server;
        server.setScript(lateReply(3000, reply(200, "text/plain", "x")));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(url(server, "/0.txt"));
        TQueueManager engine(2);
        QVERIFY(engine.StartProject(project));
        QCOMPARE(engine.Client(0).StartDelay, 0);  // the start item goes at once
        // Adds x.txt1 to x.txt4; the number is appended after ".txt", so the addresses end in
        // "/x.txt1" and so on.
        for (int i = 1; i < 5; ++i) engine.AddItem(EngineFixture::item(project, url(server, "/x.txt") + std::to_string(i)), true, true);
        // Two clients and five items: two run, in queue order.
        QCOMPARE(int(engine.Queue().size()), 5);
        QCOMPARE(project.QueuedCount, 5);
        // The progress text reads "done / queued", 0 of 5 here.
        QCOMPARE(project.ProgressText, std::string("0 / 5"));
        QVERIFY(engine.ClientBusy(0) && engine.ClientBusy(1));
        QCOMPARE(engine.ClientItem(0), engine.Queue().front().get());
        QCOMPARE(engine.ClientItem(1)->URL, url(server, "/x.txt1"));
        // Every start after the first waits Params.Pause, 7 here.
        QCOMPARE(engine.Client(1).StartDelay, 7);
        // An address queued again in the same run is not queued.
        engine.AddItem(EngineFixture::item(project, url(server, "/x.txt2")), true, true);
        QCOMPARE(int(engine.Queue().size()), 5);
        // When the first one ends, the next waiting item goes to the idle client.
        engine.Client(0).Abort();
        QCOMPARE(int(engine.Queue().size()), 4);
        QCOMPARE(engine.ClientItem(0)->URL, url(server, "/x.txt2"));
        QCOMPARE(engine.Client(0).StartDelay, 7);
        // The abort is counted in SAbr.
        QCOMPARE(project.SAbr, 1);
        engine.StopAll();
        QVERIFY(engine.Idle());
        QCOMPARE(project.QueuedCount, 0);
    }

    // Counts of 0 and 101 are refused without any OnClientsChanged call. Growing adds clients that
    // take waiting items at once; shrinking keeps busy clients until their transfers end.
    void clientCount() {
        EngineFixture f;
        ScriptedServer server;
        // Each reply is delayed 400 ms, so the clients are still busy when the count changes.
        server.setScript(lateReply(400, reply(200, "text/plain", "x")));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(url(server, "/a"));
        TQueueManager engine(1);
        QList<QPair<int, int>> changes;
        // Records the index and kind of each change: here an added client reports 1 and a removed
        // one reports 2.
        engine.OnClientsChanged = [&](int index, int change) { changes.append({index, change}); };

        engine.SetClientCount(0);
        engine.SetClientCount(101);
        QCOMPARE(engine.ClientCount(), 1);
        QVERIFY(changes.isEmpty());

        // Growing fills the new clients at once.
        engine.SetSuspended(true);
        // Suspended, so the four items wait in the queue instead of being taken one by one by the
        // only client.
        for (int i = 0; i < 4; ++i) engine.AddItem(EngineFixture::item(project, url(server, "/f") + std::to_string(i)), true, false);
        engine.SetSuspended(false);
        QCOMPARE(engine.ClientBusy(0), true);
        engine.SetClientCount(4);
        // The three new clients report, in index order, and each takes a waiting item.
        QCOMPARE(changes, (QList<QPair<int, int>>{{1, 1}, {2, 1}, {3, 1}}));
        for (int i = 0; i < 4; ++i) QVERIFY(engine.ClientBusy(i));

        // Shrinking keeps busy clients until their transfers end.
        changes.clear();
        // All four clients are busy, so none is removed yet: the count stays 4 and two removals
        // are pending.
        engine.SetClientCount(2);
        QCOMPARE(engine.ClientCount(), 4);
        QCOMPARE(engine.PendingClients(), 2);
        QVERIFY(test::waitIdle(engine));
        QCOMPARE(engine.ClientCount(), 2);
        QCOMPARE(engine.PendingClients(), 0);
        // Removals come from the highest index down: 3, then 2.
        QCOMPARE(changes, (QList<QPair<int, int>>{{3, 2}, {2, 2}}));
        QCOMPARE(project.S200, 4);
        // The pool still works after clients were removed inside their own events.
        engine.AddItem(EngineFixture::item(project, url(server, "/again")), true, false);
        QVERIFY(test::waitIdle(engine));
        QCOMPARE(project.S200, 5);
    }

    // Stopping one project drops its queued items and aborts its running transfer, while the other
    // project's items go on and take the freed client.
    void stopProjectLeavesOthers() {
        EngineFixture f;
        ScriptedServer server;
        // A 600 ms delay keeps both first transfers running while the projects are stopped and
        // checked.
        server.setScript(lateReply(600, reply(200, "text/plain", "x")));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& a = f.addProject(url(server, "/a0"));
        TDClass& b = f.addProject(url(server, "/b0"));
        TQueueManager engine(2);
        int aFinished = 0;
        a.OnNotify = [&](TDClass*, int code, int64_t) { aFinished += code == pnFinished; };
        QVERIFY(engine.StartProject(a));
        QVERIFY(engine.StartProject(b));
        for (int i = 1; i < 3; ++i) {
            engine.AddItem(EngineFixture::item(a, url(server, "/a") + std::to_string(i)), true, true);
            engine.AddItem(EngineFixture::item(b, url(server, "/b") + std::to_string(i)), true, true);
        }
        // Three items per project, the running ones included.
        QCOMPARE(int(engine.Queue().size()), 6);
        engine.StopProject(a);
        QCOMPARE(a.QueuedCount, 0);
        QCOMPARE(a.SAbr, 1);  // its running transfer was aborted
        QVERIFY(aFinished >= 1);
        for (const auto& item : engine.Queue()) QCOMPARE(item->Project, &b);
        QCOMPARE(int(engine.Queue().size()), 3);
        QVERIFY(engine.ClientBusy(0) && engine.ClientBusy(1));  // the freed client took an item of b
        QVERIFY(test::waitIdle(engine));
        // All three of b's items are stored, including the one moved to a's freed client.
        QCOMPARE(b.S200, 3);
        QCOMPARE(a.S200, 0);
    }

    // While suspended, new items wait and the running transfer finishes. Resuming fills every idle
    // client that has an item, and OnStatus reports one state text for each change.
    void suspendAndResume() {
        EngineFixture f;
        ScriptedServer server;
        server.setScript(lateReply(300, reply(200, "text/plain", "x")));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(url(server, "/s0"));
        TQueueManager engine(3);
        QStringList states;
        // Only manager-wide status lines (no client) of the suspend-state kind are recorded.
        engine.OnStatus = [&](THTTPClient* client, const std::string& text, int kind) {
            if (!client && kind == skSuspendState) states << QString::fromStdString(text);
        };
        // s0 starts on client 0 before the suspension.
        QVERIFY(engine.StartProject(project));
        engine.SetSuspended(true);
        engine.AddItem(EngineFixture::item(project, url(server, "/s1")), true, true);
        engine.AddItem(EngineFixture::item(project, url(server, "/s2")), true, true);
        QVERIFY(engine.ClientBusy(0));  // the running transfer goes on
        QVERIFY(!engine.ClientBusy(1) && !engine.ClientBusy(2));
        // Waits for s0 to finish; s1 and s2 are still queued and client 0 has gone idle.
        QVERIFY(test::waitFor([&] { return project.S200 == 1; }));
        QCOMPARE(int(engine.Queue().size()), 2);
        QVERIFY(!engine.ClientBusy(0));
        QCOMPARE(engine.StateText(), std::string("Suspend"));
        engine.SetSuspended(false);
        // s1 and s2 take two clients; the third stays idle with nothing left to run.
        QVERIFY(engine.ClientBusy(0) && engine.ClientBusy(1));  // every idle client is filled
        QCOMPARE(states, (QStringList{"Suspend", "Download"}));
        QVERIFY(test::waitIdle(engine));
        QCOMPARE(project.S200, 3);
        // After the queue empties, the state text is "Ready".
        QCOMPARE(engine.StateText(), std::string("Ready"));
    }

    // ClearTempFiles, run as another copy of the program would, leaves the temporary file of a
    // running transfer in place; StopAll then removes it.
    void runningTransferKeepsItsTemporaryFile() {
        EngineFixture f;
        ScriptedServer server;
        server.setScript(
            ConnectionScript().readRequest().send(reply(200, "text/plain", QByteArray(5000, 't')).left(500)).holdUntilClosed());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(url(server, "/t.txt"));
        TQueueManager engine(1);
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitFor([&] { return project.BytesLoaded > 0; }));
        const std::string temp = engine.ClientItem(0)->Temp;
        // Temporary file names start with "htt", the same prefix checked in the queue file tests.
        QVERIFY(QFileInfo(QString::fromStdString(temp)).fileName().startsWith("htt"));
        // Another running copy clearing its leftovers passes over it.
        ClearTempFiles();
        QVERIFY(fileExists(temp));
        engine.StopAll();
        QVERIFY(!fileExists(temp));
    }

    // A page that waits for the parser keeps its temporary file locked, so
    // another running copy clearing its leftovers cannot take it away.
    void pageWaitingForTheParserKeepsItsTemporaryFile() {
        EngineFixture f;
        Params.LowMemory = true;  // a long queue holds the parse back
        // pages answers with one link; slow stalls 20 s, so items sent to it keep the queue long.
        ScriptedServer pages, slow;
        pages.setScript(ConnectionScript().readRequest().send(reply(200, "text/html", "<a href=\"next.html\">n</a>")).close());
        slow.setScript(ConnectionScript().readRequest().stall(20000).close());
        QVERIFY2(pages.start(), qPrintable(pages.errorString()));
        QVERIFY2(slow.start(), qPrintable(slow.errorString()));
        TDClass& site = f.addProject(url(pages, "/index.html"), 1);
        TDClass& busy = f.addProject(url(slow, "/"));
        TQueueManager engine(2);
        QVERIFY(engine.StartProject(site));
        // kLowMemoryQueueLimit + 10 items push the queue past the low-memory limit, so the site's
        // page stays in the parse queue.
        for (int i = 0; i < int(kLowMemoryQueueLimit) + 10; ++i)
            engine.AddItem(EngineFixture::item(busy, url(slow, "/") + std::to_string(i)), false, false);
        // The page has reached the parse queue, but the parser is not running.
        QVERIFY(test::waitFor([&] { return engine.ParseQueue().size() == 1; }));
        QVERIFY(!engine.ParserRunning());
        const std::string temp = engine.ParseQueue().front()->Temp;
        QVERIFY(QFileInfo(QString::fromStdString(temp)).fileName().startsWith("htt"));

        ClearTempFiles();
        QVERIFY(fileExists(temp));

        // Parsed at last, the page is stored and its temporary file goes.
        Params.LowMemory = false;
        // The parser is started explicitly, and WaitForParser blocks until the parse has ended.
        engine.StartParser();
        engine.WaitForParser();
        QVERIFY(!fileExists(temp));
        // The stored page still holds its link.
        QVERIFY(test::readAll(f.localName(site.URL)).contains("next.html"));
        engine.StopAll();
    }

    // Params.DiskSpace is set above any disk's free space. The first start writes one log line
    // naming the first project's file and stops the whole queue, the other project's item
    // included.
    void diskSpaceStopsEverything() {
        EngineFixture f;
        Params.DiskSpace = 2000000000;  // megabytes no disk has free
        TDClass& project = f.addProject("http://127.0.0.1:1/a.html");
        TDClass& other = f.addProject("http://127.0.0.1:1/b.html");
        TQueueManager engine(1);
        QStringList log;
        engine.OnStatus = [&](THTTPClient* client, const std::string& text, int kind) {
            if (!client && kind == skLogLine) log << QString::fromStdString(text);
        };
        // Both projects are started while suspended, so both have items queued when the manager is
        // set running.
        engine.SetSuspended(true);
        QVERIFY(engine.StartProject(project));
        QVERIFY(engine.StartProject(other));
        engine.SetSuspended(false);
        QVERIFY(engine.Idle());  // the whole queue is stopped
        QCOMPARE(log, QStringList{"Not enough disk space: " + QString::fromStdString(f.localName(project.URL))});
        QCOMPARE(other.QueuedCount, 0);
        // Nothing is counted as done, failed or aborted for the project.
        QCOMPARE(project.DoneCount + project.SErr + project.SAbr, 0);
    }

    // The disk fills up while a page's links are queued: the first start
    // that finds it full stops everything, and the rest are not queued.
    void diskFullWhileLinksAreQueuedStopsOnce() {
        EngineFixture f;
        ScriptedServer server;
        QByteArray page;
        // Six links, p0.html to p5.html.
        for (int i = 0; i < 6; ++i) page += "<a href=\"p" + QByteArray::number(i) + ".html\">x</a>";
        server.setScript(ConnectionScript::httpReply(reply(200, "text/html", page)));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(url(server, "/a.html"), 2);
        const std::string stored = f.localName(project.URL);
        TQueueManager engine(2);
        QStringList log;
        engine.OnStatus = [&](THTTPClient* client, const std::string& text, int kind) {
            if (!client && kind == skLogLine) log << QString::fromStdString(text);
        };
        // Once the page is stored, any later queue change finds the disk full, so the check fails
        // while its links are being queued.
        engine.OnQueueChanged = [&] {
            if (fileExists(stored)) Params.DiskSpace = 2000000000;  // megabytes no disk has free
        };
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));
        // One log line for the six links: the first failed start stops everything, and the other
        // links are not queued.
        QCOMPARE(log.size(), 1);
        QVERIFY2(log[0].startsWith("Not enough disk space: "), qPrintable(log[0]));
        // Only the page was fetched; no link got a connection.
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(project.QueuedCount, 0);
    }

    // 1000 queued items keep the page from being parsed. Once LowMemory is off and StartParser is
    // called, the parse runs, gives back the page's ActiveCount and counts one SPar.
    void lowMemoryHoldsParsing() {
        EngineFixture f;
        TDClass& project = f.addProject("http://127.0.0.1:1/");
        TQueueManager engine(1);
        engine.SetSuspended(true);
        // Suspended, so the 1000 items stay in the queue.
        for (int i = 0; i < 1000; ++i) engine.AddItem(EngineFixture::item(project, "http://127.0.0.1:1/" + std::to_string(i)), true, false);
        const std::string source = f.tempDir() + "/page.src";
        QVERIFY(test::writeAll(source, "<p>no links</p>"));
        auto page = EngineFixture::item(project, "http://127.0.0.1:1/page.html");
        page->ParseSource = source;
        page->ParseTarget = page->FName;
        // Mirrors the count a finished transfer would leave, which the parse gives back.
        ++project.ActiveCount;
        engine.AddToParseQueue(std::move(page));
        QVERIFY(!engine.ParserRunning());  // 1000 queued items hold the parse back
        Params.LowMemory = false;
        engine.StartParser();
        QVERIFY(engine.ParserRunning());
        engine.WaitForParser();
        QVERIFY(!engine.ParserRunning());
        QCOMPARE(project.ActiveCount, 0);
        QCOMPARE(project.SPar, 1);
        engine.StopAll();
    }

    // A start address that the project's own filter refuses makes StartProject return false,
    // leaves the manager idle and keeps LastStart at zero. A mailto address is refused as well.
    void startRefusedByOwnFilter() {
        EngineFixture f;
        TDClass& project = f.addProject("http://127.0.0.1:9/a/../pic.gif");  // not canonical: the filter asks
        project.FileTypes[ftImages].Exclude = true;
        TQueueManager engine(1);
        QVERIFY(!engine.StartProject(project));
        QVERIFY(engine.Idle());
        QCOMPARE(project.LastStart, TDateTime(0));
        TDClass& bad = f.addProject("mailto:someone@example.com");
        QVERIFY(!engine.StartProject(bad));
    }

    // The rule column picks a setting on the images file type or on the item. Stats are S200,
    // SAbr, SErr and SPar, and stored tells whether the local file must exist.
    void replyRules_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QList<int>>("stats");  // S200, SAbr, SErr, SPar
        QTest::addColumn<bool>("stored");
        const QByteArray gif = reply(200, "image/gif", QByteArray(100, 'g'));
        QTest::newRow("no images: non-HTML answer aborted") << "noimg" << gif << QList<int>{0, 1, 0, 0} << false;
        QTest::newRow("no images: HTML answer kept")
            << "noimg" << reply(200, "text/html", "<p>x</p>") << QList<int>{1, 0, 0, 1} << true;
        // 100 bytes fall below MinKB 2, and the announced length lets the transfer be aborted at
        // the header.
        QTest::newRow("below MinKB aborted at the header") << "min2" << gif << QList<int>{0, 1, 0, 0} << false;
        // The client's size limit (MaxKB) refuses an announced length before the header event.
        QTest::newRow("above MaxKB announced: too large")
            << "max1" << reply(200, "image/gif", QByteArray(3000, 'g')) << QList<int>{0, 0, 1, 0} << false;
        // With no length announced, the limit is met while reading, and the result is still
        // counted in SErr.
        QTest::newRow("above MaxKB without a length: too large")
            << "max1" << reply(200, "image/gif", QByteArray(3000, 'g'), false) << QList<int>{0, 0, 1, 0} << false;
        QTest::newRow("text excluded: non-HTML aborted") << "textex" << gif << QList<int>{0, 1, 0, 0} << false;
        // The HTML page is counted in S200 and parsed (SPar 1) but not written.
        QTest::newRow("text excluded: HTML parsed, not stored")
            << "textex" << reply(200, "text/html", "<p>x</p>") << QList<int>{1, 0, 0, 1} << false;
    }
    void replyRules() {
        QFETCH(QString, rule);
        QFETCH(QByteArray, response);
        QFETCH(QList<int>, stats);
        QFETCH(bool, stored);
        EngineFixture f;
        ScriptedServer server;
        server.setScript(ConnectionScript::httpReply(response));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(url(server, "/"));
        TFTRec& images = project.FileTypes[ftImages];
        // The comma operator sets the flags and the limit in one statement.
        if (rule == "min2") images.SizeFilter = images.MinOn = true, images.MinKB = 2;
        if (rule == "max1") images.SizeFilter = images.MaxOn = true, images.MaxKB = 1;
        if (rule == "textex") images.Exclude = project.FileTypes[ftText].Exclude = true;
        auto item = EngineFixture::item(project, url(server, "/pic.gif"));
        QVERIFY(item);
        // noimg clears the item's Img flag instead of changing the project.
        if (rule == "noimg") item->Img = false;
        const std::string fname = item->FName;
        TQueueManager engine(1);
        engine.AddItem(std::move(item), true, false);
        QVERIFY(test::waitIdle(engine));
        QCOMPARE(server.connectionCount(), 1);  // none of these is retried
        QCOMPARE((QList<int>{project.S200, project.SAbr, project.SErr, project.SPar}), stats);
        QCOMPARE(fileExists(fname), stored);
        // Every path, aborted, failed or stored, leaves the temporary folder empty.
        QCOMPARE(QDir(QString::fromStdString(f.tempDir())).entryList(QDir::Files).size(), 0);
    }

    // Rows give FMGroup, FM3Lev, the stored content type, the Unchanged flag and whether a
    // ".primary" copy exists, with the expected request: 0 none, 1 with If-Modified-Since, 2
    // without it.
    void existingFiles_data() {
        QTest::addColumn<int>("fmGroup");
        QTest::addColumn<int>("fm3Lev");
        QTest::addColumn<QString>("storedType");
        QTest::addColumn<int>("unchanged");
        QTest::addColumn<bool>("primary");
        QTest::addColumn<int>("expected");  // 0 no request, 1 request with the stored date, 2 request without
        const QString gif = "image/gif", html = "text/html";
        QTest::newRow("0: stored image asked with its date") << 0 << 0 << gif << 0 << false << 1;
        QTest::newRow("0: rewritten page without .primary asked in full") << 0 << 0 << html << 0 << false << 2;
        QTest::newRow("0: page with .primary asked with its date") << 0 << 0 << html << 0 << true << 1;
        QTest::newRow("0: unchanged page asked with its date") << 0 << 0 << html << 1 << false << 1;
        QTest::newRow("1: fetched in full") << 1 << 0 << gif << 0 << false << 2;
        QTest::newRow("2: not fetched") << 2 << 0 << gif << 0 << false << 0;
        QTest::newRow("3: deeper than FM3Lev not fetched") << 3 << 0 << gif << 0 << false << 0;
        QTest::newRow("3: within FM3Lev as 0") << 3 << 1 << gif << 0 << false << 1;
    }
    // Writes a stored copy of the file and its description entry, then runs the item. The server
    // answers 304 when a dated request is expected and a full 200 otherwise.
    void existingFiles() {
        QFETCH(int, fmGroup);
        QFETCH(int, fm3Lev);
        QFETCH(QString, storedType);
        QFETCH(int, unchanged);
        QFETCH(bool, primary);
        QFETCH(int, expected);
        EngineFixture f;
        ScriptedServer server;
        const QByteArray body = storedType == "text/html" ? "<p>page</p>" : "GIF89a";
        server.setScript(ConnectionScript::httpReply(expected == 1 ? QByteArray("HTTP/1.0 304 Not Modified\r\n\r\n")
                                                                    : reply(200, storedType.toUtf8(), body)));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(url(server, "/"), 3);
        project.FMGroup = fmGroup;
        project.FM3Lev = fm3Lev;
        project.Lev = 3;
        auto item = EngineFixture::item(project, url(server, "/file"), 2);  // depth 1
        QVERIFY(item);
        // The item's folder must exist before the stored file and its description are written
        // there.
        EnsureFolders(item->Path);
        QVERIFY(test::writeAll(item->FName, body));
        if (primary) QVERIFY(test::writeAll(item->FName + ".primary", body));
        TDescr3Rec entry;
        entry.Name = item->RFile;
        // The date keeps its leading space; the request check below expects two spaces after
        // "If-Modified-Since:", so the stored text is sent unchanged.
        entry.LastModified = " Sat, 01 Jan 2000 00:00:00 GMT";
        entry.ContentType = storedType.toStdString();
        entry.Unchanged = static_cast<uint8_t>(unchanged);
        WriteDescr(item->Path, entry);

        TQueueManager engine(1);
        engine.AddItem(std::move(item), true, false);
        QVERIFY(test::waitIdle(engine));
        // With no request at all, the item is still counted in S304 and DoneCount.
        if (expected == 0) {
            QCOMPARE(server.connectionCount(), 0);
            QCOMPARE(project.S304, 1);
            QCOMPARE(project.DoneCount, 1);
            return;
        }
        QVERIFY(server.connectionCount() >= 1);
        const QByteArray request = server.received(0);
        QVERIFY2(request.startsWith("GET /file HTTP/1.0"), request.constData());
        // The date header is present only for dated requests.
        QCOMPARE(request.contains("If-Modified-Since:  Sat, 01 Jan 2000 00:00:00 GMT\r\n"), expected == 1);
        // A dated request ends in S304; a full one ends in S200.
        QCOMPARE(expected == 1 ? project.S304 : project.S200, 1);
    }

    void siteLogin_data() {
        QTest::addColumn<bool>("configured");
        QTest::newRow("login address set: POST to the authentication address") << true;
        QTest::newRow("no login address: plain redirect") << false;
    }
    // The first reply redirects to /login. With LoginURL and AuthURL set, the second connection is
    // a POST to the authentication address carrying the project's user and password; otherwise it
    // is a plain GET of /login.
    void siteLogin() {
        QFETCH(bool, configured);
        EngineFixture f;
        ScriptedServer server;
        server.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 302 Found\r\nLocation: /login\r\n\r\n"));
        server.addConnectionScript(ConnectionScript::httpReply(reply(200, "text/plain", "welcome")));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        if (configured) {
            Params.LoginURL = url(server, "/login");
            Params.AuthURL = url(server, "/auth");
        }
        TDClass& project = f.addProject(url(server, "/private.txt"));
        project.User = "joe";
        project.Psw = "s3cret";
        TQueueManager engine(1);
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));
        QCOMPARE(server.connectionCount(), 2);
        const QByteArray second = server.received(1);
        if (configured) {
            QVERIFY2(second.startsWith("POST /auth HTTP/1.0\r\n"), second.constData());
            // The Referer of the POST is the configured login address.
            QVERIFY(second.contains("Referer: " + QByteArray::fromStdString(Params.LoginURL) + "\r\n"));
            // The form body follows the blank line; CPUserGroup is sent empty.
            QVERIFY(second.endsWith("\r\n\r\nCPUserGroup=&user=joe&pwd=s3cret&action=Login"));
        } else {
            QVERIFY2(second.startsWith("GET /login HTTP/1.0\r\n"), second.constData());
        }
        // The one 200 reply, on the second connection, is the only S200.
        QCOMPARE(project.S200, 1);
    }
};

// Runs every private slot without a GUI application; the .moc include builds this file's Q_OBJECT
// class.
QTEST_GUILESS_MAIN(TestQueueManager)
#include "test_queue_manager.moc"
