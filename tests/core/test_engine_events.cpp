// The download engine as its front ends use it: the byte counts of the bytes
// notification, the kind of each failed transfer, and a pause of one run.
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

Q_DECLARE_METATYPE(quarrow::TItemFailure)

namespace {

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
        for (int i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
        ScriptedServer server;
        server.setScript(ConnectionScript().readRequest().sendSlowly(reply(200, body), 7000, 20).close());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(server.url("/file.bin").toStdString());
        TQueueManager engine(1);
        QList<qint64> blocks;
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
            QVERIFY(b > 0);
            sum += b;
        }
        QCOMPARE(sum, qint64(body.size()));
        QCOMPARE(project.BytesLoaded, int64_t(body.size()));
    }

    void failureKinds_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("failures");  // how many failure events
        QTest::addColumn<quarrow::TItemFailure>("kind");
        QTest::newRow("404") << "404" << 1 << TItemFailure::NotFound;
        QTest::newRow("410") << "410" << 1 << TItemFailure::NotFound;
        QTest::newRow("403") << "403" << 1 << TItemFailure::Other;
        QTest::newRow("503 after its retries") << "503" << 1 << TItemFailure::ServerError;
        QTest::newRow("cut connection") << "cut" << 1 << TItemFailure::Other;
        QTest::newRow("silent server") << "silent" << 1 << TItemFailure::TimedOut;
        QTest::newRow("refused") << "refused" << 1 << TItemFailure::Refused;
        QTest::newRow("unknown host") << "lookup" << 1 << TItemFailure::LookupFailed;
        QTest::newRow("redirect to an unknown scheme") << "gopher" << 1 << TItemFailure::Other;
        QTest::newRow("local file that is not there") << "no local file" << 1 << TItemFailure::NotFound;
        QTest::newRow("stored: no failure") << "200" << 0 << TItemFailure::Other;
    }
    void failureKinds() {
        QFETCH(QString, what);
        QFETCH(int, failures);
        QFETCH(quarrow::TItemFailure, kind);
        EngineFixture f;
        Params.TimeOut = 300;  // a silent server ends the transfer soon
        ScriptedServer server;
        test::RefusingPort refusing;
        std::string address;
        if (what == "refused") {
            address = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/a.bin";
        } else if (what == "no local file") {
            address = "file://" + f.tempDir() + "/none.html";
        } else if (what == "lookup") {
            SetDnsLookup([](const std::string& name) { return name == "nowhere.test" ? TAddressList() : TAddressList{TNetAddress::FromText(name)}; });
            address = "http://nowhere.test/a.bin";
        } else {
            ConnectionScript script;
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
        SetDnsLookup({});
        QVERIFY(idle);
        QCOMPARE(seen.size(), failures);
        if (failures) {
            QCOMPARE(seen.front(), kind);
            QCOMPARE(urls.front(), QString::fromStdString(address));
        }
    }

    // The command line's --wait: a pause for one engine, the setting unchanged.
    void pauseOfOneEngine() {
        EngineFixture f;
        Params.Pause = 7;
        ScriptedServer server;
        server.setScript(ConnectionScript().readRequest().holdUntilClosed());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        TDClass& project = f.addProject(server.url("/0.txt").toStdString());
        TQueueManager engine(3);
        engine.PauseSeconds = 2;
        QVERIFY(engine.StartProject(project));
        QCOMPARE(engine.Client(0).StartDelay, 0);  // the start item goes at once
        engine.AddItem(EngineFixture::item(project, server.url("/1.txt").toStdString()), true, true);
        QCOMPARE(engine.Client(1).StartDelay, 2);
        engine.PauseSeconds = -1;
        engine.AddItem(EngineFixture::item(project, server.url("/2.txt").toStdString()), true, true);
        QCOMPARE(engine.Client(2).StartDelay, 7);
        QCOMPARE(Params.Pause, 7);
        engine.StopAll();
    }
};

QTEST_GUILESS_MAIN(TestEngineEvents)
#include "test_engine_events.moc"
