// The window and quarrow-cli store files for one Project at the same time:
// each saves its site map entries and keeps the other's.
#include "projects/project.h"
#include "support/cli_run.h"
#include "support/scripted_server.h"

#include <QProcess>
#include <QtTest>

#include <atomic>

using namespace quarrow;
using quarrow::test::ConnectionScript;
using quarrow::test::ScriptedServer;

namespace {

QByteArray ok(const QByteArray& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace

class TestCliSiteMap : public QObject {
    Q_OBJECT

private slots:
    // quarrow-cli runs the Project; while it waits for its second page (so it
    // has listed the first one already) the window stores two files of the
    // same Project and saves its map. The command's save at its end keeps them.
    void windowAndCommandEntriesBothStay() {
        test::TempHome home;
        QTemporaryDir store, tmp;
        std::atomic<bool> windowSaved{false};
        // A scripted server, because the second reply must wait for the
        // window's save, whatever the speed of the machine.
        ScriptedServer server;
        server.setReadTimeout(60000);  // the wait for the window's save included
        server.addConnectionScript(ConnectionScript::httpReply(ok("<a href=\"page.html\">page</a>")));
        server.addConnectionScript(ConnectionScript()
                                       .readRequest()
                                       .waitUntil([&windowSaved] { return windowSaved.load(); })
                                       .send(ok("<p>page</p>"))
                                       .close());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(test::writeSettings(home.path(), store.path()));
        QVERIFY(test::writeOneProjectDatabase(home.path(), store.path(), {"URL=" + server.url("/index.html"), "Lev=2"}));

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp.path());
        cli.setProcessEnvironment(env);
        cli.start(QUARROW_CLI, {"--home", QString::fromStdString(home.path()), "start", "Sites/Site", "-c", "1"});
        QVERIFY(cli.waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return server.received(1).startsWith("GET /page.html"); }, 60000),
                 qPrintable(QString::fromUtf8(cli.readAllStandardError())));

        const std::string mine = store.path().toStdString() + "/elsewhere/";
        TDClass window;
        window.IID = 1;
        window.AddToSiteMap(mine + "a.html");
        window.AddToSiteMap(mine + "b.html");
        QVERIFY(window.SaveSiteMap());
        windowSaved = true;

        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0,
                 qPrintable(QString::fromUtf8(cli.readAllStandardError())));
        const QString site = store.path() + "/127.0.0.1+" + QString::number(server.port()) + "/";
        const QByteArray expected = QString(site + "index.html\r\n" + site + "page.html\r\n").toUtf8() +
                                    QByteArray::fromStdString(mine + "a.html\r\n" + mine + "b.html\r\n");
        QCOMPARE(test::readAll(home.file("1.map")), expected);
        QVERIFY2(server.errors().isEmpty(), qPrintable(server.errors().join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestCliSiteMap)
#include "test_cli_site_map.moc"
