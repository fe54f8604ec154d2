// quarrow-cli interrupted in the middle of a download: SIGINT or SIGTERM
// suspends the queue into a queue file, saves the database and exits with
// 130; resume finishes the download from that file.
#include "support/cli_run.h"
#include "support/scripted_server.h"

#include <QProcess>
#include <QtTest>

#include <signal.h>

using namespace quarrow;
using quarrow::test::ConnectionScript;
using quarrow::test::ScriptedServer;

namespace {

QByteArray ok(const QByteArray& type, const QByteArray& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace

class TestCliSuspend : public QObject {
    Q_OBJECT

private slots:
    void interruptThenResume_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void interruptThenResume() {
        QFETCH(int, signal);
        test::TempHome home;
        QTemporaryDir download, tmp;
        const QByteArray big(50000, 'b');
        ScriptedServer server;
        // One connection at a time: the page, then the big file, which stalls
        // after its first bytes; after the resume both links are served whole.
        const QByteArray firstPart = ok("application/octet-stream", big).left(2000);
        const qsizetype firstBodyBytes = firstPart.size() - (firstPart.indexOf("\r\n\r\n") + 4);
        server.addConnectionScript(ConnectionScript::httpReply(
            ok("text/html", "<a href=\"small.html\">s</a><a href=\"big.bin\">b</a>")));
        server.addConnectionScript(ConnectionScript().readRequest().send(firstPart).holdUntilClosed());
        server.addConnectionScript(ConnectionScript::httpReply(ok("application/octet-stream", big)));
        server.addConnectionScript(ConnectionScript::httpReply(ok("text/html", "<p>small</p>")));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(test::writeSettings(home.path(), download.path()));
        const QString queueFile = tmp.path() + "/queue.dvq";

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp.path());
        cli.setProcessEnvironment(env);
        cli.start(QUARROW_CLI, {"--home", QString::fromStdString(home.path()), "get", server.url("/index.html"), "-c",
                                "1", "-o", download.path(), "--suspend-file", queueFile});
        QVERIFY(cli.waitForStarted());
        // The first bytes of the big file have reached its temporary file.
        const auto firstBytesStored = [&] {
            for (const QFileInfo& f : QDir(tmp.path()).entryInfoList({"htt*.tmp"}, QDir::Files))
                if (f.size() == firstBodyBytes && test::readAll(f.filePath().toStdString()) == big.left(firstBodyBytes))
                    return true;
            return false;
        };
        QVERIFY2(QTest::qWaitFor(firstBytesStored, 60000), qPrintable(QString::fromUtf8(cli.readAllStandardError())));
        QVERIFY(server.received(1).startsWith("GET /big.bin"));
        ::kill(static_cast<pid_t>(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(60000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QVERIFY2(cli.exitCode() == 130, qPrintable(err));
        QVERIFY2(err.contains(queueFile), qPrintable(err));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        QVERIFY2(out.contains(QRegularExpression("\nInterrupted: 1 file, .*; failures: none\n$")), qPrintable(out));

        // The queue file holds the running transfer and the waiting one.
        const QByteArray queue = test::readAll(queueFile.toStdString());
        QVERIFY2(queue.startsWith("Stream 1.1 File\r\nCount=2\r\n"), queue.constData());
        QVERIFY(queue.contains("URL=" + server.url("/big.bin").toUtf8() + "\r\n"));
        QVERIFY(queue.contains("URL=" + server.url("/small.html").toUtf8() + "\r\n"));
        // No temporary file is left, no partial file stored.
        QCOMPARE(QDir(tmp.path()).entryList({"htt*.tmp"}, QDir::Files).size(), 0);
        const QString site = download.path() + "/127.0.0.1+" + QString::number(server.port()) + "/";
        QVERIFY(!QFile::exists(site + "big.bin"));
        // The database was saved with the interrupted run.
        test::CliRun list = test::runCli({"--home", QString::fromStdString(home.path()), "list"});
        QVERIFY2(list.out.contains("Downloaded files: 1  Not modified: 0  Not found: 0  Error while downloading: 0  "
                                   "Aborted/Limited: 1"),
                 qPrintable(list.out));

        const test::CliRun resumed =
            test::runCli({"--home", QString::fromStdString(home.path()), "resume", queueFile, "-c", "1"}, tmp.path());
        QVERIFY2(resumed.status == 0, qPrintable(resumed.out + resumed.err));
        // The summary counts this run's files only.
        QVERIFY2(resumed.out.contains(QRegularExpression("\nDone: 2 files, .*; failures: none\n$")),
                 qPrintable(resumed.out));
        QVERIFY(server.received(2).startsWith("GET /big.bin HTTP/1.1\r\n"));
        QVERIFY(server.received(3).startsWith("GET /small.html HTTP/1.1\r\n"));
        QCOMPARE(test::readAll((site + "big.bin").toStdString()), big);
        QCOMPARE(test::readAll((site + "small.html").toStdString()), QByteArray("<p>small</p>"));
        list = test::runCli({"--home", QString::fromStdString(home.path()), "list"});
        // The resumed run adds to the counters of the interrupted one.
        QVERIFY2(list.out.contains("Downloaded files: 3  Not modified: 0  Not found: 0  Error while downloading: 0  "
                                   "Aborted/Limited: 1"),
                 qPrintable(list.out));
    }
};

QTEST_GUILESS_MAIN(TestCliSuspend)
#include "test_cli_suspend.moc"
