// The download engine as its front ends use it: the byte counts of the bytes
// notification, the kind of each failed transfer, what a run came to (the
// outcome and the cause a user is told), and a pause of one run.
#include "engine/queue/project_run.h"
#include "net/http_client.h"
#include "net/resolver.h"
#include "support/engine_fixture.h"
#include "support/scripted_server.h"
#include "support/server_process.h"

#include <QtTest>

#include <arpa/inet.h>

using namespace quarrow;
using quarrow::test::ConnectionScript;
using quarrow::test::EngineFixture;
using quarrow::test::ScriptedServer;

// Registers TItemFailure with Qt's metatype system so it can be a QTest data column.
Q_DECLARE_METATYPE(quarrow::TItemFailure)

namespace {

// A whole HTTP/1.0 reply with the reason phrase X, which is why the expected causes read "404 X"
// and so on.
QByteArray reply(int status, const QByteArray& body) {
    return "HTTP/1.0 " + QByteArray::number(status) + " X\r\nContent-Type: application/octet-stream\r\n"
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

class TestEngineEvents : public QObject {
    Q_OBJECT

private slots:
    // The front ends add up the bytes notification's values for their rates:
    // they must come to the body bytes received, block by block.
    void bytesNotificationCarriesTheBlockLength() {
        EngineFixture f;
        QByteArray body(20000, '\0');
        // A repeating alphabet, so the body is not all zeros.
        for (int i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
        ScriptedServer server;
        // The server reads one request, sends the reply slowly and then closes.
        server.setScript(ConnectionScript().readRequest().sendSlowly(reply(200, body), 7000, 20).close());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(server.url("/file.bin").toStdString());
        TQueueManager engine(1);
        QList<qint64> blocks;
        // Keeps each pnBytes value; any other notification must carry 0, and every one must be for
        // this project.
        project.OnNotify = [&](TDClass* p, int code, int64_t value) {
            QCOMPARE(p, &project);
            if (code == pnBytes) blocks << value;
            else QCOMPARE(value, int64_t(0));
        };
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));
        QVERIFY(!blocks.isEmpty());
        qint64 sum = 0;
        for (qint64 b : blocks) {
            // Each block is a positive count; a zero or negative one would spoil the front ends'
            // sums.
            QVERIFY(b > 0);
            sum += b;
        }
        // The blocks add up to exactly 20000, the body alone, without the headers.
        QCOMPARE(sum, qint64(body.size()));
        QCOMPARE(project.BytesLoaded, int64_t(body.size()));
    }

    void failureKinds_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("failures");  // how many failure events
        QTest::addColumn<quarrow::TItemFailure>("kind");
        // The cause of the missing start page (the client's words), as it
        // begins; "%1" stands for the refusing port.
        QTest::addColumn<QString>("cause");
        QTest::newRow("404") << "404" << 1 << TItemFailure::NotFound << "404 X";
        QTest::newRow("410") << "410" << 1 << TItemFailure::NotFound << "410 X";
        QTest::newRow("403") << "403" << 1 << TItemFailure::Other << "403 X";
        QTest::newRow("503 after its retries") << "503" << 1 << TItemFailure::ServerError << "503 X";
        QTest::newRow("cut connection") << "cut" << 1 << TItemFailure::Other << "Reget is not supported.";
        QTest::newRow("silent server") << "silent" << 1 << TItemFailure::TimedOut << "Connection Timed out.";
        QTest::newRow("refused") << "refused" << 1 << TItemFailure::Refused << "Connection refused by 127.0.0.1:%1.";
        QTest::newRow("unknown host") << "lookup" << 1 << TItemFailure::LookupFailed << "Host nowhere.test not found.";
        QTest::newRow("redirect to an unknown scheme") << "gopher" << 1 << TItemFailure::Other
                                                       << "Redirect not followed: gopher://x/";
        QTest::newRow("local file that is not there") << "no local file" << 1 << TItemFailure::NotFound
                                                      << "Local file ";
        QTest::newRow("stored: no failure") << "200" << 0 << TItemFailure::Other << "";
    }
    void failureKinds() {
        QFETCH(QString, what);
        QFETCH(int, failures);
        QFETCH(quarrow::TItemFailure, kind);
        QFETCH(QString, cause);
        EngineFixture f;
        Params.TimeOut = 300;  // a silent server ends the transfer soon
        ScriptedServer server;
        // Made for each row; only the refused row uses its port.
        test::RefusingPort refusing;
        std::string address;
        if (what == "refused") {
            address = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/a.bin";
        } else if (what == "no local file") {
            address = "file://" + f.tempDir() + "/none.html";
        } else if (what == "lookup") {
            // Lookup stub: nowhere.test yields no addresses, any other name is taken as a literal
            // address.
            SetDnsLookup([](const std::string& name) { return name == "nowhere.test" ? TAddressList() : TAddressList{TNetAddress::FromText(name)}; });
            address = "http://nowhere.test/a.bin";
        } else {
            ConnectionScript script;
            // Promises 100 body bytes, sends 2 and closes.
            if (what == "cut") script = ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nab").close();
            else if (what == "silent") script = ConnectionScript().readRequest().holdUntilClosed();
            else if (what == "gopher") script = ConnectionScript::httpReply("HTTP/1.0 302 Moved\r\nLocation: gopher://x/\r\n\r\n");
            else script = ConnectionScript::httpReply(reply(what.toInt(), "body"));
            server.setScript(script);
            QVERIFY2(server.start(), qPrintable(server.errorString()));
            address = server.url("/a.bin").toStdString();
        }
        TDClass& project = f.addProject(address);
        TQueueManager engine(1);
        // Keeps retries quick; the 503 row still yields one failure event once its retries are
        // spent.
        engine.RetryDelayMs = 1;
        engine.RetryLimit = 2;
        QList<TItemFailure> seen;
        QStringList urls;
        engine.OnItemFailed = [&](TGetRec& item, TItemFailure k) {
            seen << k;
            urls << QString::fromStdString(item.URL);
        };
        QVERIFY(engine.StartProject(project));
        const bool idle = test::waitIdle(engine);
        // The stub is removed before any check, since a failing QVERIFY returns at once and would
        // leave it installed for later tests.
        SetDnsLookup({});
        QVERIFY(idle);
        QCOMPARE(seen.size(), failures);
        if (failures) {
            QCOMPARE(seen.front(), kind);
            QCOMPARE(urls.front(), QString::fromStdString(address));
        }
        // The run's record: every failure was the start page's.
        QVERIFY(project.Run);
        // Failures is counted per kind; for the stored row this checks that Other stays 0.
        QCOMPARE(project.Run->Failures[static_cast<size_t>(kind)], failures);
        QCOMPARE(RunOutcome(project), failures ? TRunOutcome::Failed : TRunOutcome::Done);
        // The refusing port is known only at run time.
        if (cause.contains("%1")) cause = cause.arg(refusing.port());
        const QString told = QString::fromStdString(OutcomeCause(project));
        // The cause need only begin with the expected words; the actual text is printed when it
        // does not.
        QVERIFY2(cause.isEmpty() ? told.isEmpty() : told.startsWith(cause), qPrintable(told));
    }

    // A stop before the start page came: the run failed, and was interrupted.
    void stopBeforeTheStartPage() {
        EngineFixture f;
        ScriptedServer server;
        server.setScript(ConnectionScript().readRequest().holdUntilClosed());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(server.url("/a.html").toStdString());
        TQueueManager engine(1);
        QVERIFY(engine.StartProject(project));
        // Waits until the request is in flight, so the stop falls before the start page arrives.
        QVERIFY(QTest::qWaitFor([&] { return server.connectionCount() > 0; }));
        QCOMPARE(RunOutcome(project), TRunOutcome::Running);
        engine.StopProject(project);
        QVERIFY(test::waitIdle(engine));
        QCOMPARE(RunOutcome(project), TRunOutcome::Failed);
        QCOMPARE(OutcomeCause(project), std::string("Stopped before the start page was stored."));
        QVERIFY(RunFigures(project).interrupted);
    }

    // After a restart no record is left: the statistics stored with the
    // Project tell how its last run went.
    void outcomeFromStoredStatistics_data() {
        QTest::addColumn<int>("stored");  // S200
        QTest::addColumn<int>("notFound");  // S400
        QTest::addColumn<int>("errors");    // SErr
        QTest::addColumn<bool>("started");
        // Compared as int.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("cause");
        QTest::newRow("never started") << 0 << 0 << 0 << false << int(TRunOutcome::None) << "";
        QTest::newRow("all stored") << 5 << 0 << 0 << true << int(TRunOutcome::Done) << "";
        QTest::newRow("some not found") << 5 << 2 << 0 << true << int(TRunOutcome::PartlyFailed)
                                        << "The last run had failures: 2 not found.";
        QTest::newRow("nothing stored") << 0 << 0 << 1 << true << int(TRunOutcome::Failed)
                                        << "Nothing was stored in the last run: 1 failed.";
        // Started but with every count at zero comes out as Done, not Failed.
        QTest::newRow("stopped at once") << 0 << 0 << 0 << true << int(TRunOutcome::Done) << "";
    }
    void outcomeFromStoredStatistics() {
        QFETCH(int, stored);
        QFETCH(int, notFound);
        QFETCH(int, errors);
        QFETCH(bool, started);
        QFETCH(int, outcome);
        QFETCH(QString, cause);
        TDClass project;
        project.S200 = stored;
        project.S400 = notFound;
        project.SErr = errors;
        // A LastStart of zero means the project was never started.
        project.LastStart = started ? 45000.5 : 0;
        QCOMPARE(int(RunOutcome(project)), outcome);
        QCOMPARE(QString::fromStdString(OutcomeCause(project)), cause);
    }

    // The command line's --wait: a pause for one engine, the setting unchanged.
    void pauseOfOneEngine() {
        EngineFixture f;
        // The global pause setting: 7 seconds.
        Params.Pause = 7;
        ScriptedServer server;
        server.setScript(ConnectionScript().readRequest().holdUntilClosed());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(server.url("/0.txt").toStdString());
        TQueueManager engine(3);
        // This engine's own pause overrides the setting.
        engine.PauseSeconds = 2;
        QVERIFY(engine.StartProject(project));
        QCOMPARE(engine.Client(0).StartDelay, 0);  // the start item goes at once
        engine.AddItem(EngineFixture::item(project, server.url("/1.txt").toStdString()), true, true);
        QCOMPARE(engine.Client(1).StartDelay, 2);
        // -1 hands the choice back to Params.Pause.
        engine.PauseSeconds = -1;
        engine.AddItem(EngineFixture::item(project, server.url("/2.txt").toStdString()), true, true);
        QCOMPARE(engine.Client(2).StartDelay, 7);
        // The engine's override never wrote into the setting.
        QCOMPARE(Params.Pause, 7);
        // Ends the transfers the silent server is holding.
        engine.StopAll();
    }
};

QTEST_GUILESS_MAIN(TestEngineEvents)
#include "test_engine_events.moc"
