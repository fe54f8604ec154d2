// quarrow-cli serve and schedule, run as a user would: the address printed,
// the stored sites served, and a clean end on SIGINT or SIGTERM that leaves
// the database alone; the scheduler's ticks with auto-save.
// The server is asked for port 0, so the system chooses a free one and the
// printed address tells which. (The fallback from a taken port is tested in
// integration_web_server and with the listener.)
#include "support/server_process.h"
#include "support/servers.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

using namespace quarrow;

namespace {

QByteArray curlGet(const QString& url) {
    QProcess p;
    p.start("curl", {"-s", "-i", "--max-time", "20", url});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// A data directory whose settings point at a store, with a database of one
// folder holding one Project.
void prepareHome(const test::TempHome& home, const QByteArray& extraSettings = {}, const QByteArray& project = {},
                 const QByteArray& url = "http://example.com/index.htm") {
    const QByteArray store = QByteArray::fromStdString(home.path()) + "/store/";
    QDir().mkpath(QString::fromUtf8(store + "example.com"));
    test::writeAll(store.toStdString() + "example.com/index.htm", "<html>served by the cli</html>");
    test::writeAll(home.file("registry.reg"),
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\r\n"
                   "\"PathPrefix\"=\"" + store + "\"\r\n" + extraSettings);
    test::writeAll(home.file("Kelvane.dat"),
                   "Stream 1.1 File\r\nObjectsCount=2\r\n"
                   "[Object]\r\nType=1\r\nText=Sites\r\nLevl=0\r\nDir=\r\nCount=1\r\n"
                   "[Object]\r\nType=0\r\nIID=7\r\nCaption=Example site\r\nURL=" + url + "\r\n" + project);
}

// Starts the CLI and waits for its first line of output.
bool startCli(QProcess& p, const test::TempHome& home, const QStringList& args, QString* firstLine) {
    p.start(QUARROW_CLI, QStringList{"--home", QString::fromStdString(home.path())} + args);
    if (!p.waitForStarted(10000)) return false;
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < 60000)
        if (!p.waitForReadyRead(500) && p.state() == QProcess::NotRunning) break;
    *firstLine = QString::fromUtf8(p.readLine()).trimmed();
    return !firstLine->isEmpty();
}

int stopWith(QProcess& p, int signal) {
    ::kill(pid_t(p.processId()), signal);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

class TestCliServe : public QObject {
    Q_OBJECT

private slots:
    void serveUntilSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void serveUntilSignal() {
        QFETCH(int, signal);
        test::TempHome home;
        prepareHome(home);
        QProcess cli;
        QString line;
        QVERIFY2(startCli(cli, home, {"serve", "--port", "0"}, &line), qPrintable(cli.readAllStandardError()));
        const QRegularExpressionMatch address = QRegularExpression("^http://127\\.0\\.0\\.1:(\\d+)/$").match(line);
        QVERIFY2(address.hasMatch(), qPrintable(line));
        const quint16 port = quint16(address.captured(1).toUInt());
        QVERIFY(port > 0);
        QVERIFY(test::processListensOn(pid_t(cli.processId()), port));
        const QByteArray list = curlGet(line);
        QVERIFY2(list.startsWith("HTTP/1.0 200 OK\r\n"), list.constData());
        QVERIFY(list.contains("<a href=\"/?exec/7\">Example site</a>"));
        QVERIFY(curlGet(line + "Sites/example.com/index.htm").endsWith("\r\n\r\n<html>served by the cli</html>"));
        QVERIFY(curlGet(line + "?exec/7").contains("<a href=\"Sites/example.com/index.htm\">Example site</a>"));
        const QByteArray database = test::readAll(home.file("Kelvane.dat"));
        const QDateTime stamp = QFileInfo(QString::fromStdString(home.file("Kelvane.dat"))).lastModified();
        QCOMPARE(stopWith(cli, signal), 0);
        // Serving changes nothing, so the database is left exactly as it was.
        QCOMPARE(test::readAll(home.file("Kelvane.dat")), database);
        QCOMPARE(QFileInfo(QString::fromStdString(home.file("Kelvane.dat"))).lastModified(), stamp);
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.bak"))));
    }

    void serveRefusesABadPort() {
        test::TempHome home;
        QProcess cli;
        cli.start(QUARROW_CLI, {"--home", QString::fromStdString(home.path()), "serve", "--port", "http"});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 2);
        QVERIFY(cli.readAllStandardError().contains("--port needs a port number"));
    }

    void scheduleTicksAndSaves() {
        test::TempHome home;
        test::NginxServer site;
        site.writeFile("news/index.htm", "<html><body>scheduled copy</body></html>");
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        // An interval Project, scheduled once, is due at the first tick; auto-save every second tick.
        prepareHome(home, "\"bAutoSave\"=dword:00000001\r\n\"iAutoSave\"=dword:00000001\r\n",
                    "Lev=0\r\nWhen=5\r\nHour=0\r\nMinute=1\r\nOnce=True\r\n",
                    site.url("/news/index.htm").toUtf8());
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUARROW_SCHEDULE_TICK_MS", "100");
        cli.setProcessEnvironment(env);
        QString line;
        QVERIFY(startCli(cli, home, {"schedule"}, &line));
        QCOMPARE(line, QString("Scheduler running; stop it with Ctrl+C."));
        const std::string stored = home.path() + "/store/127.0.0.1+" + std::to_string(site.port()) + "/news/index.htm";
        QTRY_VERIFY_WITH_TIMEOUT(test::readAll(stored).contains("scheduled copy"), 60000);
        // The stored page comes before the end of the run: wait until an
        // auto-save has written the run's end.
        const auto runEndSaved = [&] {
            const QByteArray db = test::readAll(home.file("Kelvane.dat"));
            return db.contains("S200=1\r\n") && db.contains("LastEnd=") && !db.contains("LastEnd=0:0:0:0:0:0:0:0:");
        };
        QTRY_VERIFY_WITH_TIMEOUT(runEndSaved(), 60000);
        QCOMPARE(stopWith(cli, SIGINT), 0);
        // Started once, so the schedule is cleared; the run's figures are saved.
        const QByteArray saved = test::readAll(home.file("Kelvane.dat"));
        QVERIFY2(saved.contains("When=0\r\n"), saved.constData());
        QVERIFY(saved.contains("S200=1\r\n"));
        QVERIFY(!saved.contains("LastEnd=0:0:0:0:0:0:0:0:"));
    }

    void scheduleStopsOnSigterm() {
        test::TempHome home;
        prepareHome(home);
        const QByteArray database = test::readAll(home.file("Kelvane.dat"));
        QProcess cli;
        QString line;
        QVERIFY(startCli(cli, home, {"schedule"}, &line));
        QCOMPARE(stopWith(cli, SIGTERM), 0);
        // Nothing was due, nothing changed: nothing is written over the database.
        QCOMPARE(test::readAll(home.file("Kelvane.dat")), database);
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.bak"))));
        QVERIFY(cli.readAllStandardError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliServe)
#include "test_cli_serve.moc"
