// Several quarrow-cli commands on one data directory at the same time, as a
// user with a few terminals runs them: two downloads and the web server.
// Every Project with its figures ends up in the database, identifiers stay
// unique, the commands that only read never write the database, and a
// damaged database stops every command before it does anything.
#include "config/settings.h"
#include "platform/registry.h"
#include "projects/data_lock.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "projects/shared_files.h"
#include "support/cli_run.h"
#include "support/scripted_server.h"
#include "support/servers.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <set>
#include <signal.h>

using namespace quarrow;
using quarrow::test::CliRun;
using quarrow::test::ConnectionScript;
using quarrow::test::NginxServer;
using quarrow::test::runCli;
using quarrow::test::ScriptedServer;

namespace {

// The modification time catches a write even if it put back identical bytes.
QDateTime modified(const std::string& file) {
    return QFileInfo(QString::fromStdString(file)).fileTime(QFileDevice::FileModificationTime);
}

QStringList withHome(const test::TempHome& home, const QStringList& args) {
    return QStringList{"--home", QString::fromStdString(home.path())} + args;
}

// Walks every node of every folder and keeps only those that are TDClass Projects. Any other node,
// such as an object of unknown type, is skipped.
std::vector<const TDClass*> projectsOf(const ProjectTree& tree) {
    std::vector<const TDClass*> out;
    for (const auto& folder : tree.Folders)
        folder->ForEachNode([&out](TDVClass& node) {
            if (auto* p = dynamic_cast<const TDClass*>(&node)) out.push_back(p);
        });
    return out;
}

// A database whose second Project has a value that is not a number.
QByteArray damagedDatabase() {
    // The counts (three objects, two in the folder) match, so the only fault is S200=many where a
    // number belongs.
    return "Stream 1.1 File\r\nObjectsCount=3\r\n"
           "[Object]\r\nType=1\r\nText=Sites\r\nLevl=0\r\nDir=\r\nCount=2\r\n"
           "[Object]\r\nType=0\r\nIID=1\r\nCaption=Readable\r\nURL=http://127.0.0.1:9/\r\n"
           "[Object]\r\nType=0\r\nIID=2\r\nCaption=Broken\r\nURL=http://127.0.0.1:9/b\r\nS200=many\r\n";
}

}  // namespace

class TestCliSharedHome : public QObject {
    Q_OBJECT

private slots:
    void twoGetsAndServeOnOneHome() {
        test::TempHome home;
        QTemporaryDir store, tmp;
        NginxServer site;
        // Each site's index links to one page, so each get stores two files; this is the 2 checked
        // in S200 and SPar below.
        for (const QString& name : {QString("one"), QString("two")}) {
            QVERIFY(site.writeFile(name + "/index.html", ("<html><a href=\"page.html\">" + name + "</a></html>").toUtf8()));
            QVERIFY(site.writeFile(name + "/page.html", "<html>page of " + name.toUtf8() + "</html>"));
        }
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        QVERIFY(test::writeSettings(home.path(), store.path()));
        // The Project written here gets IID 1, which must survive the two gets' saves; its URL is
        // never fetched.
        QVERIFY(test::writeOneProjectDatabase(home.path(), store.path(), {"URL=http://127.0.0.1:9/"}));

        QProcess serve;
        serve.start(QUARROW_CLI, withHome(home, {"serve", "--port", "0"}));
        QVERIFY(serve.waitForStarted());
        QDeadlineTimer deadline(20000);
        // Waits up to 20 s for the printed address, and stops early if serve exits.
        while (!serve.canReadLine() && serve.state() == QProcess::Running && !deadline.hasExpired())
            serve.waitForReadyRead(500);
        QVERIFY2(serve.readLine().startsWith("http://127.0.0.1:"), serve.readAllStandardError().constData());

        // Both downloads run at once, beside the server.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // TMPDIR in the children's environment points at a directory that is removed with the
        // test.
        env.insert("TMPDIR", tmp.path());
        QProcess getOne, getTwo;
        for (QProcess* get : {&getOne, &getTwo}) get->setProcessEnvironment(env);
        getOne.start(QUARROW_CLI, withHome(home, {"get", site.url("/one/index.html"), "-q"}));
        // Both gets are started before either is awaited, so they run and save at the same time.
        getTwo.start(QUARROW_CLI, withHome(home, {"get", site.url("/two/index.html"), "-q"}));
        for (QProcess* get : {&getOne, &getTwo}) {
            QVERIFY(get->waitForFinished(60000));
            QCOMPARE(get->exitStatus(), QProcess::NormalExit);
            QVERIFY2(get->exitCode() == 0, get->readAllStandardError().constData());
        }

        // The server must outlive both downloads. It never stopped on the database they rewrote.
        QCOMPARE(serve.state(), QProcess::Running);
        const std::string db = home.file("Kelvane.dat");
        const QByteArray saved = test::readAll(db);
        // Taken before SIGINT, so the check that follows shows that stopping serve writes nothing.
        const QDateTime stamp = modified(db);
        ::kill(pid_t(serve.processId()), SIGINT);
        QVERIFY(serve.waitForFinished(15000));
        QCOMPARE(serve.exitCode(), 0);
        QVERIFY2(serve.readAllStandardError().isEmpty(), "serve reported a problem");
        // The server read the database at its start and never wrote it.
        QCOMPARE(test::readAll(db), saved);
        QCOMPARE(modified(db), stamp);

        ProjectTree tree;
        std::vector<std::string> problems;
        // An empty problems list means every object in the database parsed.
        LoadDatabase(tree, home.path(), &problems);
        QVERIFY(problems.empty());
        const std::vector<const TDClass*> projects = projectsOf(tree);
        // The earlier Project plus one new Project for each get.
        QCOMPARE(projects.size(), size_t(3));
        std::set<int> ids;
        for (const TDClass* p : projects) ids.insert(p->IID);
        // Three distinct IIDs for three Projects: the two gets, saving at once, never handed out
        // the same identifier.
        QCOMPARE(ids.size(), size_t(3));
        QVERIFY(ids.count(1));  // the Project that was there before
        for (const QString& name : {QString("one"), QString("two")}) {
            const TDClass* made = nullptr;
            for (const TDClass* p : projects)
                if (QString::fromStdString(p->URL).endsWith("/" + name + "/index.html")) made = p;
            QVERIFY2(made, qPrintable(name));
            QCOMPARE(made->S200, 2);
            QCOMPARE(made->SPar, 2);
            QVERIFY(made->LastStart > 0);
            QVERIFY(made->LastEnd >= made->LastStart);
        }

        // Listing reads the same and writes nothing either.
        const CliRun list = runCli(withHome(home, {"list"}));
        QCOMPARE(list.status, 0);
        // Exactly two Projects report two downloaded files, the two that the gets made.
        QCOMPARE(list.out.count("Downloaded files: 2 "), 2);
        QCOMPARE(test::readAll(db), saved);
        QCOMPARE(modified(db), stamp);
    }

    // A setting saved (by the window) while a command runs survives the
    // command's own save at its end.
    void settingsSavedMeanwhileSurvive() {
        test::TempHome home;
        QTemporaryDir store;
        QVERIFY(test::writeSettings(home.path(), store.path()));
        QProcess schedule;
        // schedule keeps running until a signal and saves at its end; LastRunPos, checked below,
        // is its own value.
        schedule.start(QUARROW_CLI, withHome(home, {"schedule"}));
        QVERIFY(schedule.waitForStarted());
        QDeadlineTimer deadline(20000);
        while (!schedule.canReadLine() && schedule.state() == QProcess::Running && !deadline.hasExpired())
            schedule.waitForReadyRead(500);
        // The first line "Scheduler running" shows schedule has started before the window writes.
        QVERIFY2(schedule.readLine().startsWith("Scheduler running"), schedule.readAllStandardError().constData());

        {
            // The Registry lives only inside the braces, so the window's save is complete before
            // schedule is signalled.
            Registry window(home.file("registry.reg"));
            auto key = window.OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, false);
            QVERIFY(key);
            // 17 is only a value to recognise afterwards.
            key->WriteInteger("HTTPCount", 17);
            QVERIFY(window.Save());
        }
        ::kill(pid_t(schedule.processId()), SIGINT);
        QVERIFY(schedule.waitForFinished(15000));
        QVERIFY2(schedule.exitCode() == 0, schedule.readAllStandardError().constData());

        // A new Registry rereads the file as schedule left it.
        Registry after(home.file("registry.reg"));
        auto key = after.OpenKeyReadOnly(RegRoot::CurrentUser, kSettingsKeyPath);
        QVERIFY(key);
        // schedule's save at its end merged with the file and did not write back the copy it held,
        // so the window's 17 survives.
        QCOMPARE(key->ReadInteger("HTTPCount"), 17);
        // The command's own value was saved beside it.
        QVERIFY(!key->ReadString("LastRunPos").empty());
    }

    // The window removes the trust of a host while "start" runs the same
    // Project; the command's save of its figures at the end leaves the trust
    // removed.
    void trustRemovedMeanwhileStaysRemoved() {
        test::TempHome home;
        QTemporaryDir store, tmp;
        // Atomic because the server's thread reads it while the test thread sets it.
        std::atomic<bool> windowSaved{false};
        // The second page waits for the window's save, so the command has
        // read the database before it and saves after it.
        ScriptedServer server;
        server.setReadTimeout(60000);
        // Builds an HTTP/1.0 200 reply whose Content-Length is the body's size; "<p>page</p>"
        // gives Content-Length: 11.
        auto ok = [](const QByteArray& body) {
            return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\n\r\n" + body;
        };
        server.addConnectionScript(ConnectionScript::httpReply(ok("<a href=\"page.html\">page</a>")));
        // The second connection, for page.html, waits for the window's save, so the command's load
        // comes before that save and its own save after.
        server.addConnectionScript(ConnectionScript()
                                       .readRequest()
                                       .waitUntil([&windowSaved] { return windowSaved.load(); })
                                       .send(ok("<p>page</p>"))
                                       .close());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(test::writeSettings(home.path(), store.path()));
        // Lev=2 makes the command follow the link to the second page; TrustedHosts is the value
        // the window removes.
        QVERIFY(test::writeOneProjectDatabase(home.path(), store.path(),
                                              {"URL=" + server.url("/index.html"), "Lev=2", "TrustedHosts=self.example"}));

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp.path());
        cli.setProcessEnvironment(env);
        cli.start(QUARROW_CLI, withHome(home, {"start", "Sites/Site", "-c", "1"}));
        QVERIFY(cli.waitForStarted());
        // The request for page.html on the second connection means the command has loaded the
        // database and is downloading.
        QVERIFY2(QTest::qWaitFor([&] { return server.received(1).startsWith("GET /page.html"); }, 60000),
                 qPrintable(QString::fromUtf8(cli.readAllStandardError())));

        {
            ProjectTree window;
            DatabaseFile file(home.path());
            // The window loads its own copy of the database, and it must not come out damaged.
            QVERIFY(!file.Load(window, "Default").Damaged());
            TDClass* site = window.Folders.front()->FindProject(1);
            QVERIFY(site);
            QCOMPARE(site->TrustedHosts, std::string("self.example"));
            site->TrustedHosts.clear();
            // The window holds the data directory lock for its save, as another writer would; the
            // lock is released when the braces end.
            DataDirLock lock(home.path());
            std::vector<FileProblem> problems;
            QVERIFY(file.Save(window, problems));
        }
        // The window's save has removed the TrustedHosts line before the command is released.
        QVERIFY(!test::readAll(home.file("Kelvane.dat")).contains("TrustedHosts"));
        // The held page is sent only now, so the command finishes and saves after the window.
        windowSaved = true;

        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0,
                 qPrintable(QString::fromUtf8(cli.readAllStandardError())));
        ProjectTree tree;
        std::vector<std::string> problems;
        LoadDatabase(tree, home.path(), &problems);
        QVERIFY(problems.empty());
        const TDClass* site = tree.Folders.front()->FindProject(1);
        QVERIFY(site);
        // S200 = 2 is the command's two pages. The empty TrustedHosts shows its save did not
        // restore the value it read at its start.
        QCOMPARE(site->S200, 2);  // the command's figures
        QCOMPARE(site->TrustedHosts, std::string());
        QVERIFY(!test::readAll(home.file("Kelvane.dat")).contains("TrustedHosts"));
        // Any error the scripted server met, such as a request it did not expect, is reported
        // here.
        QVERIFY2(server.errors().isEmpty(), qPrintable(server.errors().join('\n')));
    }

    void damagedDatabaseStopsEveryCommand_data() {
        QTest::addColumn<QStringList>("args");
        // Commands that write and commands that only read, so every kind is shown to stop on
        // damage.
        QTest::newRow("get") << QStringList{"get", "http://127.0.0.1:9/new"};
        QTest::newRow("start") << QStringList{"start", "Sites/all"};
        QTest::newRow("schedule") << QStringList{"schedule"};
        QTest::newRow("serve") << QStringList{"serve", "--port", "0"};
        QTest::newRow("list") << QStringList{"list"};
    }
    void damagedDatabaseStopsEveryCommand() {
        QFETCH(QStringList, args);
        test::TempHome home;
        QTemporaryDir store;
        QVERIFY(test::writeSettings(home.path(), store.path()));
        const std::string db = home.file("Kelvane.dat");
        QVERIFY(test::writeAll(db, damagedDatabase()));
        const CliRun r = runCli(withHome(home, args));
        // Exit status 1 for every command, with each problem in stderr naming the file and its
        // line.
        QCOMPARE(r.status, 1);
        // Each problem on a line of its own, naming the file; then what was (not) done.
        QVERIFY2(r.err.contains("quarrow-cli: " + QString::fromStdString(db) + ": line "), qPrintable(r.err));
        QVERIFY(r.err.contains("'many' is not a valid integer value"));
        QVERIFY(r.err.contains(QString::fromStdString(db) + " cannot be read in full"));
        QVERIFY(r.err.contains(QString::fromStdString(db) + ".damaged"));
        // The database is left exactly as it was, and a copy of it is kept as .damaged; no .bak is
        // made.
        QCOMPARE(test::readAll(db), damagedDatabase());
        QCOMPARE(test::readAll(db + ".damaged"), damagedDatabase());
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.bak"))));
        // list still prints the readable Project, while every other command says nothing was done.
        if (args.front() == "list") QVERIFY2(r.out.contains("1  Readable"), qPrintable(r.out));
        else QVERIFY2(r.err.contains("nothing was done"), qPrintable(r.err));
        // Until the user acts, each run meets the same damage: one copy of it is enough.
        QCOMPARE(runCli(withHome(home, args)).status, 1);
        QCOMPARE(test::readAll(db), damagedDatabase());
        // A second run makes no second copy, so no .damaged.1.
        QVERIFY(!QFile::exists(QString::fromStdString(db + ".damaged.1")));
    }

    // A database that holds an object of a type this version does not know
    // (a later version wrote it) works with every command, and saves keep
    // the object as it was, in its place.
    void unknownObjectDoesNotStopCommands() {
        test::TempHome home;
        QTemporaryDir store;
        NginxServer site;
        QVERIFY(site.writeFile("index.html", "<html>new</html>"));
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        QVERIFY(test::writeSettings(home.path(), store.path()));
        // An unknown type, 7, with a value that itself holds '='; a save must write it back
        // unchanged.
        const QByteArray unknown = "[Object]\r\nType=7\r\nCaption=From a later version\r\nIID=3\r\nShape=a=b\r\n";
        // The folder's Count of 3 includes the unknown object, between One and Two.
        const QByteArray text = "Stream 1.1 File\r\nObjectsCount=4\r\n"
                                "[Object]\r\nType=1\r\nText=Sites\r\nLevl=0\r\nDir=\r\nCount=3\r\n"
                                "[Object]\r\nType=0\r\nIID=1\r\nCaption=One\r\nURL=http://127.0.0.1:9/\r\n" +
                                unknown + "[Object]\r\nType=0\r\nIID=2\r\nCaption=Two\r\nURL=http://127.0.0.1:9/b\r\n";
        const std::string db = home.file("Kelvane.dat");
        QVERIFY(test::writeAll(db, text));

        const CliRun list = runCli(withHome(home, {"list"}));
        QVERIFY2(list.status == 0, qPrintable(list.err));
        // The unknown object causes no warning and is not listed.
        QVERIFY2(list.err.isEmpty(), qPrintable(list.err));
        QVERIFY2(list.out.contains("1  One") && list.out.contains("2  Two"), qPrintable(list.out));
        QVERIFY(!list.out.contains("later version"));
        QCOMPARE(test::readAll(db), text);

        // get adds a Project to folder Sites, so its save rewrites the file with the unknown
        // object in it.
        const CliRun get = runCli(withHome(home, {"get", site.url("/index.html"), "--folder", "Sites", "-q"}));
        QVERIFY2(get.status == 0, qPrintable(get.err));
        const QByteArray saved = test::readAll(db);
        QVERIFY2(saved.contains(unknown), saved.constData());
        // The folder now counts four children: One, the unknown object, Two and the new Project.
        QVERIFY(saved.contains("Count=4\r\n"));
        // The unknown object stays between One and Two.
        QVERIFY(saved.indexOf("Caption=One") < saved.indexOf(unknown));
        QVERIFY(saved.indexOf(unknown) < saved.indexOf("Caption=Two"));
        // Keeping an unknown object is not treated as damage, so no .damaged copy is made.
        QVERIFY(!QFile::exists(QString::fromStdString(db + ".damaged")));
        ProjectTree tree;
        std::vector<std::string> problems;
        LoadDatabase(tree, home.path(), &problems);
        QVERIFY(problems.empty());
        // Three Projects are loaded (One, Two and the new one); the unknown object is not one of
        // them.
        QCOMPARE(projectsOf(tree).size(), size_t(3));
    }

    void damagedTemplateFileStopsADownload() {
        test::TempHome home;
        QTemporaryDir store;
        QVERIFY(test::writeSettings(home.path(), store.path()));
        const std::string file = home.file("Template.dat");
        // A template whose Lev is not a number.
        const QByteArray text = "Stream 1.1 File\r\nCount=1\r\nDTemplate=0\r\n[Object]\r\nType=0\r\nIID=1\r\nLev=x\r\n";
        QVERIFY(test::writeAll(file, text));
        const CliRun r = runCli(withHome(home, {"get", "http://127.0.0.1:9/"}));
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QString::fromStdString(file) + " cannot be read in full, so nothing was done"),
                 qPrintable(r.err));
        QCOMPARE(test::readAll(file), text);
        // get stopped before any save, so no database was created.
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.dat"))));
    }
};

QTEST_GUILESS_MAIN(TestCliSharedHome)
#include "test_cli_shared_home.moc"
