// The queue file: suspending the queue into it and resuming from it, with
// the record of each item, pages waiting for the parser, running transfers,
// and damaged or foreign files.
#include "engine/queue/parse_file.h"
#include "projects/object_stream.h"
#include "support/engine_fixture.h"
#include "support/scripted_server.h"

#include <QtTest>

using namespace quarrow;
using quarrow::test::ConnectionScript;
using quarrow::test::EngineFixture;
using quarrow::test::ScriptedServer;

namespace {

// An address nobody answers: resumed items that start fail without traffic.
const std::string kDead = "http://127.0.0.1:1";

// Collects the URL of each queued item in queue order, so a test can compare the whole queue with
// one QStringList.
QStringList queuedUrls(const TQueueManager& engine) {
    QStringList out;
    for (const auto& item : engine.Queue()) out << QString::fromStdString(item->URL);
    return out;
}

// The key names of the first object of a stream text.
QStringList firstObjectKeys(const QByteArray& text) {
    // Splits on '\n' and trims each line, which also drops the '\r' of the CRLF lines; a key is
    // the text before the line's first '='.
    QStringList keys;
    bool inObject = false;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l == "[Object]") {
            // A second "[Object]" header ends the first object, so the keys of later objects are
            // never mixed in.
            if (inObject) break;
            inObject = true;
            continue;
        }
        // Lines before the first header, such as the stream line and "Count=", are skipped because
        // inObject is still false.
        if (inObject && l.contains('=')) keys << QString::fromLatin1(l.left(l.indexOf('=')));
    }
    return keys;
}

}  // namespace

// Each slot builds its own EngineFixture, so projects, the project tree and the temporary folder
// are fresh for every test.
class TestQueueFile : public QObject {
    Q_OBJECT

private slots:
    // Suspends a queue of two items to a file and checks the exact header and key order of the
    // text. It then resumes the file in a new manager and compares each restored field with a copy
    // of the item taken before it was queued.
    void roundTrip() {
        EngineFixture f;
        TDClass& project = f.addProject(kDead + "/");
        const std::string file = f.tempDir() + "/queue.dvq";
        // AddItem takes ownership of the items, so whole-record copies are kept here to check the
        // resumed records against.
        std::vector<std::unique_ptr<TGetRec>> originals;
        {
            TQueueManager engine(1);
            // Suspended first, so neither item starts and both are still queued when the file is
            // written.
            engine.SetSuspended(true);
            // The user:password part of this address ends up in URLPsw (checked below), so the
            // file has to carry that field across.
            auto a = EngineFixture::item(project, "http://joe:pw@127.0.0.1:1/a/pic.gif", 2);
            // Every optional field gets a non-default value, so a field the file drops shows up as
            // a mismatch after resuming.
            a->IsImage = a->JavaClass = true;
            a->Referer = kDead + "/index.html";
            a->PostData = "x=1&y=2";
            a->InitWay = "w";
            auto b = EngineFixture::item(project, kDead + "/b.html", 1);
            for (auto* i : {a.get(), b.get()}) {
                auto copy = std::make_unique<TGetRec>();
                *copy = *i;
                originals.push_back(std::move(copy));
            }
            engine.AddItem(std::move(a), true, false);
            engine.AddItem(std::move(b), true, false);
            // Writes both items to the file; the checks below show the manager is left empty and
            // no longer suspended.
            engine.SuspendToFile(file);
            // Suspending ends with an empty queue and a running manager.
            QVERIFY(engine.Idle());
            QVERIFY(!engine.Suspended());
            // The written items no longer count as queued for their project.
            QCOMPARE(project.QueuedCount, 0);
        }
        // The first manager was destroyed at the end of the block, so the file is read with no
        // engine holding it.
        const QByteArray text = test::readAll(file);
        // The header is exact: the stream line, the object count, then the first object whose Type
        // line comes first.
        QVERIFY(text.startsWith("Stream 1.1 File\r\nCount=2\r\n[Object]\r\nType=2\r\n"));
        // The key order is fixed, and PostData comes last, which matches the end-of-object rule
        // used in damagedFiles_data.
        QCOMPARE(firstObjectKeys(text), (QStringList{"Type", "IID", "URL", "Img", "Lev", "Srv", "FName", "Temp", "Path",
                                                     "RFile", "Base", "InitWay", "JavaClass", "Depth", "IsImage",
                                                     "URLPsw", "Referer", "PostData"}));
        // The project is written as its IID, which is how resuming finds it again in the project
        // tree.
        QVERIFY(text.contains("\r\nIID=" + QByteArray::number(project.IID) + "\r\n"));

        // Set before resuming: every restored item must have RetriesLeft 5, so the retry count
        // comes from the current setting and not from the file.
        Params.ConnRetries = 5;
        TQueueManager engine(1);
        // Resuming maps each IID back to a project through this tree; an IID it cannot find is
        // dropped, as the "deleted Project" row shows.
        engine.SetProjectTree(&f.tree);
        int restored = 0;
        // One pnRestored notification is expected per restored item, two here.
        project.OnNotify = [&](TDClass*, int code, int64_t) { restored += code == pnRestored; };
        engine.SetSuspended(true);  // nothing may start before the look
        // ResumeFromFile returns a list of problems; empty means the whole file was read without
        // any.
        QVERIFY(engine.ResumeFromFile(file).empty());
        QCOMPARE(restored, 2);
        // Resuming also ends the suspension that was set just before.
        QVERIFY(!engine.Suspended());
        QCOMPARE(int(engine.Queue().size()), 2);
        // Items come back in the order they were written, so the queue is walked in step with the
        // originals.
        auto it = engine.Queue().begin();
        for (const auto& original : originals) {
            const TGetRec& r = **it++;
            QCOMPARE(r.Project, &project);
            QCOMPARE(r.URL, original->URL);
            QCOMPARE(r.Img, original->Img);
            QCOMPARE(r.Lev, original->Lev);
            QCOMPARE(r.Srv, original->Srv);
            QCOMPARE(r.FName, original->FName);
            QCOMPARE(r.Path, original->Path);
            QCOMPARE(r.RFile, original->RFile);
            QCOMPARE(r.Depth, original->Depth);
            QCOMPARE(r.InitWay, original->InitWay);
            QCOMPARE(r.JavaClass, original->JavaClass);
            QCOMPARE(r.IsImage, original->IsImage);
            QCOMPARE(r.URLPsw, original->URLPsw);
            QCOMPARE(r.Referer, original->Referer);
            QCOMPARE(r.PostData, original->PostData);
            // Not compared with the original: a restored item's retry count is taken from
            // Params.ConnRetries.
            QCOMPARE(r.RetriesLeft, 5);
        }
        QCOMPARE(originals[0]->URLPsw, std::string("joe:pw"));
        // Resuming records each restored address in its project's Visited set.
        QVERIFY(project.Visited.Contains(originals[1]->URL));
        // The file is unchanged and can be resumed again: its items are queued twice.
        QVERIFY(engine.ResumeFromFile(file).empty());
        QCOMPARE(int(engine.Queue().size()), 4);
        // Resuming neither deletes nor rewrites the file.
        QCOMPARE(test::readAll(file), text);
        // Stops the four queued items before the manager is destroyed.
        engine.StopAll();
    }

    // A queue with no items writes only the header with Count=0, and reading that file back
    // reports no problems and leaves the manager idle and running.
    void emptyQueue() {
        EngineFixture f;
        const std::string file = f.tempDir() + "/empty.dvq";
        TQueueManager engine(2);
        engine.SetProjectTree(&f.tree);
        engine.SuspendToFile(file);
        QCOMPARE(test::readAll(file), QByteArray("Stream 1.1 File\r\nCount=0\r\n"));
        QVERIFY(engine.ResumeFromFile(file).empty());
        QVERIFY(engine.Idle());
        QVERIFY(!engine.Suspended());
    }

    // Pages held by the parser, one being parsed and one waiting, are written as the links they
    // contain: the file holds four objects, the two links of each page, and the project's counters
    // end at zero.
    void pagesWaitingForTheParserGoFirst() {
        EngineFixture f;
        TDClass& project = f.addProject(kDead + "/", 5);
        TQueueManager engine(1);
        engine.MaxParsers = 1;  // one page is parsed at a time, so that the second waits
        const std::string file = f.tempDir() + "/pages.dvq";
        // Each page n links to "link{n}a.html" and "link{n}b.html", so four distinct links are
        // expected in all.
        for (int n = 1; n <= 2; ++n) {
            const std::string source = f.tempDir() + "/page" + std::to_string(n) + ".src";
            QVERIFY(test::writeAll(source, QByteArray("<a href=\"link") + QByteArray::number(n) + "a.html\">x</a>"
                                                  "<a href=\"link" + QByteArray::number(n) + "b.html\">y</a>"));
            auto page = EngineFixture::item(project, kDead + "/page" + std::to_string(n) + ".html", 5);
            page->ParseSource = source;
            page->ParseTarget = page->FName;
            page->ParseWrite = false;
            ++project.ActiveCount;  // as when its transfer ended
            engine.AddToParseQueue(std::move(page));
        }
        // The parse queue holds only the waiting page; the page being parsed is no longer in it.
        QVERIFY(engine.ParserRunning());  // the first page is being parsed, the second waits
        QCOMPARE(int(engine.ParseQueue().size()), 1);
        engine.SuspendToFile(file);
        const QByteArray text = test::readAll(file);
        // Count=4 means the links of both pages, the running one and the waiting one, were
        // written; on failure the whole text is printed.
        QVERIFY2(text.contains("Count=4\r\n"), text.constData());
        for (const char* link : {"link1a.html", "link1b.html", "link2a.html", "link2b.html"})
            QVERIFY2(text.contains(QByteArray("URL=") + kDead.c_str() + "/" + link + "\r\n"), link);
        QVERIFY(engine.Idle());
        // Both ActiveCount increments made above are given back by the time SuspendToFile returns.
        QCOMPARE(project.ActiveCount, 0);
        QCOMPARE(project.QueuedCount, 0);
    }

    // A transfer that is running when the queue is suspended is written with its temporary file.
    // After resuming it is fetched again on a second connection, without a Range header, and
    // stored in full.
    void runningTransferIsFetchedAgain() {
        EngineFixture f;
        ScriptedServer server;
        const QByteArray body(20000, 'r');
        const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 20000\r\n\r\n";
        // The header promises 20000 bytes but only 100 are sent, and the connection is held open,
        // so the transfer is still running when the queue is suspended.
        server.addConnectionScript(ConnectionScript().readRequest().send(head + body.left(100)).holdUntilClosed());
        // The second connection, made after resuming, gets the whole reply.
        server.addConnectionScript(ConnectionScript::httpReply(head + body));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(server.url("/big.bin").toStdString());
        const std::string file = f.tempDir() + "/running.dvq";
        {
            TQueueManager engine(1);
            QVERIFY(engine.StartProject(project));
            // Waits until the first 100 body bytes have arrived, so the item is mid-transfer when
            // it is suspended.
            QVERIFY(test::waitFor([&] { return project.BytesLoaded >= 100; }));
            engine.SuspendToFile(file);
        }
        const QByteArray text = test::readAll(file);
        // The Temp line names a file in some folder whose name starts with "htt" and ends with
        // ".tmp".
        QVERIFY2(QRegularExpression("\r\nTemp=[^\r]*/htt[^\r]*\\.tmp\r\n").match(QString::fromLatin1(text)).hasMatch(),
                 text.constData());
        TQueueManager engine(1);
        engine.SetProjectTree(&f.tree);
        QVERIFY(engine.ResumeFromFile(file).empty());
        QVERIFY(test::waitIdle(engine));
        // Exactly two connections: the cut one and the one made after resuming.
        QCOMPARE(server.connectionCount(), 2);
        QVERIFY(!server.received(1).contains("Range:"));  // from the beginning, into a new file
        // The stored file holds the full body, with nothing kept from the partial transfer.
        QCOMPARE(test::readAll(f.localName(project.URL)), body);
        // Across both connections, only one S200 is counted.
        QCOMPARE(project.S200, 1);
    }

    // Each row gives the text that follows a header claiming Count=2, the URLs expected in the
    // queue afterwards, and whether ResumeFromFile reports any problem.
    void damagedFiles_data() {
        QTest::addColumn<QString>("objects");  // after the header; %IID% is the Project's identifier
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<bool>("problems");
        // Queue files end each object with its PostData line.
        const QString a = "[Object]\r\nType=2\r\nIID=%IID%\r\nURL=http://127.0.0.1:1/a.html\r\nLev=1\r\nPostData=\r\n";
        const QString b = "[Object]\r\nType=2\r\nIID=%IID%\r\nURL=http://127.0.0.1:1/b.html\r\nPostData=\r\n";
        // An IID that is not in the tree drops its item without a problem report, and the next
        // object is still read.
        QTest::newRow("deleted Project") << "[Object]\r\nType=2\r\nIID=999\r\nURL=http://127.0.0.1:1/x\r\n" + b
                                         << QStringList{"http://127.0.0.1:1/b.html"} << false;
        // Unlike a missing project, a bad number is reported as a problem, yet both items are
        // queued.
        QTest::newRow("garbage in Lev: read as 0, reading goes on")
            << "[Object]\r\nType=2\r\nIID=%IID%\r\nURL=http://127.0.0.1:1/a.html\r\nLev=x7\r\n" + b
            << QStringList{"http://127.0.0.1:1/a.html", "http://127.0.0.1:1/b.html"} << true;
        // A non-numeric IID is reported and drops its item, while b is still read.
        QTest::newRow("garbage in IID: no Project")
            << "[Object]\r\nType=2\r\nIID=abc\r\nURL=http://127.0.0.1:1/x\r\n" + b
            << QStringList{"http://127.0.0.1:1/b.html"} << true;
        // An object of an unknown Type is skipped with a problem report, and the object after it
        // is read.
        QTest::newRow("unknown object skipped") << "[Object]\r\nType=77\r\nURL=x\r\n" + a
                                                << QStringList{"http://127.0.0.1:1/a.html"} << true;
        // An address the engine cannot fetch is left out and reported, while the valid object
        // after it is queued.
        QTest::newRow("address that cannot be downloaded") << "[Object]\r\nType=2\r\nIID=%IID%\r\nURL=gopher://x/\r\n" + a
                                                           << QStringList{"http://127.0.0.1:1/a.html"} << true;
        // A cut last object may hold half an address: it is left out.
        QTest::newRow("file cut inside a line of its last object")
            << a + "[Object]\r\nType=2\r\nIID=%IID%\r\nURL=http://127.0.0.1:1/c" << QStringList{"http://127.0.0.1:1/a.html"}
            << true;
        // The URL line here is complete, but the object has no PostData line, so it is still
        // treated as cut and left out.
        QTest::newRow("file cut between the lines of its last object")
            << a + "[Object]\r\nType=2\r\nIID=%IID%\r\nURL=http://127.0.0.1:1/cut.html\r\nLev=1\r\n"
            << QStringList{"http://127.0.0.1:1/a.html"} << true;
        // After the valid header, text with no "[Object]" line gives no items and no problem
        // report, although the header claims two objects.
        QTest::newRow("not a queue file at all") << QString("just some text\r\n") << QStringList{} << false;
    }
    // Writes the header and the row's text, resumes with the manager suspended, and compares the
    // queued URLs and whether the problem list is empty.
    void damagedFiles() {
        QFETCH(QString, objects);
        QFETCH(QStringList, queued);
        QFETCH(bool, problems);
        EngineFixture f;
        TDClass& project = f.addProject(kDead + "/");
        const std::string file = f.tempDir() + "/damaged.dvq";
        // The placeholder becomes the fixture project's real IID, so valid objects can find their
        // project.
        objects.replace("%IID%", QString::number(project.IID));
        QVERIFY(test::writeAll(file, ("Stream 1.1 File\r\nCount=2\r\n" + objects).toUtf8()));
        TQueueManager engine(1);
        engine.SetProjectTree(&f.tree);
        // Suspended so resumed items stay in the queue for inspection instead of starting against
        // the dead address.
        engine.SetSuspended(true);
        const std::vector<std::string> found = engine.ResumeFromFile(file);
        QCOMPARE(queuedUrls(engine), queued);
        // Only whether problems were found is compared, not their text.
        QCOMPARE(!found.empty(), problems);
        // Every item that survives must belong to the fixture's one project.
        for (const auto& item : engine.Queue()) QVERIFY(item->Project == &project);
        engine.StopAll();
    }

    // A queue file that sets FName outside the fixture root, Path, RFile, a negative Depth and
    // Temp to an existing file is resumed. FName is rebuilt from the URL under the root, Temp is
    // not taken from the file, and neither named file is touched.
    void foreignLocalNamesAreNotTrusted() {
        EngineFixture f;
        TDClass& project = f.addProject(kDead + "/");
        const std::string file = f.tempDir() + "/foreign.dvq";
        const std::string outside = f.tempDir() + "/outside.html";
        const std::string bait = f.tempDir() + "/bait.txt";
        // The bait file has known content, so any write to it or deletion of it shows up at the
        // end.
        QVERIFY(test::writeAll(bait, "keep me"));
        QVERIFY(test::writeAll(file, QByteArray("Stream 1.1 File\r\nCount=1\r\n[Object]\r\nType=2\r\nIID=") +
                                         QByteArray::number(project.IID) +
                                         "\r\nURL=http://127.0.0.1:1/a.html\r\nFName=" + outside.c_str() +
                                         "\r\nPath=" + f.tempDir().c_str() + "\r\nRFile=outside.html\r\nDepth=-3\r\n"
                                         "Temp=" + bait.c_str() + "\r\nPostData=\r\n"));
        TQueueManager engine(1);
        engine.SetProjectTree(&f.tree);
        // These values are replaced rather than rejected: no problem is reported and the item is
        // queued.
        QVERIFY(engine.ResumeFromFile(file).empty());
        QCOMPARE(int(engine.Queue().size()), 1);
        const TGetRec& item = *engine.Queue().front();
        // FName equals what the fixture derives from the URL, not the path written in the file.
        QCOMPARE(item.FName, f.localName("http://127.0.0.1:1/a.html"));
        QVERIFY(item.FName.starts_with(f.root()));
        QVERIFY(item.Temp != bait);
        engine.StopAll();
        // StopAll cleared the item's temporary file, and the bait that the file named as Temp is
        // untouched.
        QCOMPARE(test::readAll(bait), QByteArray("keep me"));
        // Nothing was ever written to the FName given in the file.
        QVERIFY(!QFile::exists(QString::fromStdString(outside)));
    }

    // A missing file makes ResumeFromFile throw EInOutError and leaves the manager running. A
    // target in a folder that does not exist makes SuspendToFile throw and leaves the queue as it
    // was.
    void fileErrors() {
        EngineFixture f;
        TDClass& project = f.addProject(kDead + "/");
        TQueueManager engine(1);
        engine.SetProjectTree(&f.tree);
        QVERIFY_THROWS_EXCEPTION(EInOutError, engine.ResumeFromFile(f.tempDir() + "/missing.dvq"));
        QVERIFY(!engine.Suspended());
        // The item is added while suspended, then the manager is set running again before the
        // failing suspend.
        engine.SetSuspended(true);
        engine.AddItem(EngineFixture::item(project, kDead + "/q.html"), true, false);
        engine.SetSuspended(false);
        // A file that cannot be created leaves the queue as it was, and running.
        QVERIFY_THROWS_EXCEPTION(EInOutError, engine.SuspendToFile(f.tempDir() + "/no/such/dir/q.dvq"));
        QCOMPARE(int(engine.Queue().size()), 1);
        QVERIFY(!engine.Suspended());
        engine.StopAll();
    }
};

// QTEST_GUILESS_MAIN runs every private slot without a GUI application; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestQueueFile)
#include "test_queue_file.moc"
