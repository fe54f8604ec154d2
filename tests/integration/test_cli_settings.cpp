// "quarrow-cli show" and "set" on a data directory: the lines show prints,
// a change that set saves and show reads back, refusals that change nothing,
// the password never printed, and several set commands at once on one
// Project, none losing what another saved.
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "support/cli_run.h"
#include "support/scripted_server.h"

#include <QProcess>
#include <QtTest>

#include <atomic>

using namespace quarrow;
using quarrow::test::CliRun;
using quarrow::test::runCli;

namespace {

// Builds a fresh data directory for each test: settings that point at a temporary download
// directory, and a database with one Project at level 2 that has a user and a password. The
// default URL is never fetched by the tests that keep it, because show and set only read and write
// settings.
struct Home {
    test::TempHome home;
    QTemporaryDir download;
    explicit Home(const QString& url = "http://127.0.0.1:9/start.html") {
        test::writeSettings(home.path(), download.path());
        test::writeOneProjectDatabase(home.path(), download.path(), {"URL=" + url, "Lev=2", "User=joe", "Psw=s3cret"});
    }
    // Puts "--home" and this directory before the command, so every run works on this test's data
    // directory; tests that start a QProcess themselves use it directly.
    QStringList args(const QStringList& rest) const { return QStringList{"--home", QString::fromStdString(home.path())} + rest; }
    CliRun cli(const QStringList& rest) const { return runCli(args(rest)); }
    // The raw bytes of the database, so a command can be checked byte for byte for leaving it
    // untouched.
    QByteArray database() const { return test::readAll(home.file("Kelvane.dat")); }
};

}  // namespace

class TestCliSettings : public QObject {
    Q_OBJECT

private slots:
    // show prints a header line, then one "key = value" line per setting; the password appears
    // only as "(set)".
    void showPrintsEverySettingButThePassword() {
        Home h;
        const CliRun show = h.cli({"show", "Sites/Site"});
        QVERIFY2(show.status == 0, qPrintable(show.err));
        const QStringList lines = show.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.front(), QString("# Project 1 in folder \"Sites\""));
        // Every line after the header must be a setting, so a stray line of any other kind fails
        // here.
        for (const QString& line : lines.mid(1)) QVERIFY2(line.contains(" ="), qPrintable(line));
        for (const char* expected : {"name = Site", "url = http://127.0.0.1:9/start.html", "level = 2", "user = joe",
                                     "password = (set)", "video = on", "translate = offline", "quota = off"})
            QVERIFY2(lines.contains(expected), expected);
        // The password's text must not appear anywhere in the output, including the header.
        QVERIFY(!show.out.contains("s3cret"));
        // The keys 'show --keys' lists are the keys of every line.
        const CliRun keys = h.cli({"show", "--keys"});
        // show --keys prints one key per line, so its count must equal the number of setting
        // lines, which is all lines minus the header.
        QCOMPARE(keys.out.split('\n', Qt::SkipEmptyParts).size(), lines.size() - 1);
    }

    // set echoes each changed key in the form show uses: "20m" comes back as 20480k, since 20 ×
    // 1024 = 20480.
    void setSavesWhatShowReadsBack() {
        Home h;
        const CliRun set = h.cli({"set", "Site", "level=5", "quota=20m", "video=off", "exclude-directories=/cgi-bin/, /tmp/",
                                  "password=n3w"});
        QVERIFY2(set.status == 0, qPrintable(set.err));
        QCOMPARE(set.out, QString("level = 5\nquota = 20480k\nvideo = off\nexclude-directories = /cgi-bin/, /tmp/\n"
                                  "password = (set)\n"));
        // The Project is named here as "Sites/0" and was named "Site" in set; "user" was not set,
        // so it must still read joe.
        const CliRun show = h.cli({"show", "Sites/0", "level", "quota", "video", "exclude-directories", "user"});
        QCOMPARE(show.out, QString("level = 5\nquota = 20480k\nvideo = off\nexclude-directories = /cgi-bin/, /tmp/\n"
                                   "user = joe\n"));
        // The database holds the new values for the window and 'start'.
        ProjectTree tree;
        // Reading the database with the library, not the CLI, shows that the values are really
        // stored and not just echoed.
        LoadDatabase(tree, h.home.path());
        const auto* p = dynamic_cast<const TDClass*>(tree.Folders.front()->Children.front().get());
        QVERIFY(p);
        QCOMPARE(p->Lev, 5);
        // A quota both turns the limit on (LimBTSize) and stores its size in k (LimTSize).
        QVERIFY(p->LimBTSize);
        QCOMPARE(p->LimTSize, 20480);
        QVERIFY(p->FileTypes[ftVideo].Exclude);
        QCOMPARE(p->Psw, std::string("n3w"));
        // No key touched the URL, so it must keep the value Home wrote.
        QCOMPARE(p->URL, std::string("http://127.0.0.1:9/start.html"));
    }

    // Refusals: the status, a message that names the key (or lists the
    // keys), and the database as it was.
    void refusalsChangeNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Bad keys, bad values and bad usage exit with 2, and names that match no Project exit
        // with 1. Messages are checked with startsWith, so the key list needs only its first few
        // keys.
        QTest::newRow("unknown key") << QStringList{"set", "Site", "level=4", "speed=9"} << 2
                                     << "quarrow-cli: unknown key 'speed'; the keys are: name, url, level, ";
        QTest::newRow("unknown key to show") << QStringList{"show", "Site", "speed"} << 2
                                             << "quarrow-cli: unknown key 'speed'; the keys are: name, url, level, ";
        QTest::newRow("bad size") << QStringList{"set", "Site", "level=4", "quota=5q"} << 2
                                  << "quarrow-cli: quota takes off or a size up to 2000000000k (such as 500k or 20m), not '5q'";
        // Every bad value gets its own line, in the order given, not just the first one found.
        QTest::newRow("every bad value named") << QStringList{"set", "Site", "quota=5q", "level=x"} << 2
                                               << "quarrow-cli: quota takes off or a size up to 2000000000k (such as 500k or "
                                                  "20m), not '5q'\nquarrow-cli: level takes inf or a number from 0 to 999, "
                                                  "not 'x'\n";
        // The limit is the Project's own level, 2 from Home, so 3 is refused.
        QTest::newRow("beyond the level") << QStringList{"set", "Site", "existing-files-level=3"} << 2
                                          << "quarrow-cli: existing-files-level takes a number from 0 to the level, 2";
        QTest::newRow("no equals sign") << QStringList{"set", "Site", "level"} << 2
                                        << "quarrow-cli: set takes KEY=VALUE, not 'level'";
        QTest::newRow("nothing to set") << QStringList{"set", "Site"} << 2 << "quarrow-cli: set needs a Project";
        QTest::newRow("no such Project") << QStringList{"set", "Nothing", "level=1"} << 1
                                         << "quarrow-cli: \"Nothing\" names no Project";
        // A folder name is refused just like a name that matches nothing.
        QTest::newRow("a folder") << QStringList{"show", "Sites"} << 1 << "quarrow-cli: \"Sites\" names no Project";
    }
    // Several rows pair a valid change (level=4) with a bad one. An unchanged database shows that
    // a refusal saves nothing, not even the good part.
    void refusalsChangeNothing() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        Home h;
        const QByteArray before = h.database();
        const CliRun run = h.cli(args);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(h.database(), before);
    }

    // Set commands run at once, each on its own key of one Project: every
    // value is in the database afterwards.
    void concurrentSetsKeepEachOther() {
        Home h;
        // Eight changes, each on a different key, so a save that lost another process's change
        // would show up as a stale value.
        const QStringList changes = {"level=7",        "quota=1m",      "max-files=99",  "video=off",
                                     "audio=off",      "span=domain",   "translate=none", "schedule=daily"};
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const QString& change : changes) {
            runs.push_back(std::make_unique<QProcess>());
            // Every process is started before any is waited on, so their loads and saves overlap.
            runs.back()->start(QUARROW_CLI, h.args({"set", "Sites/Site", change}));
        }
        for (const auto& run : runs) {
            QVERIFY(run->waitForFinished(60000));
            QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
        }
        QStringList keys;
        // section('=', 0, 0) keeps the text before the first '=', e.g. "span=domain" gives "span".
        for (const QString& change : changes) keys << change.section('=', 0, 0);
        const CliRun show = h.cli(QStringList{"show", "Sites/Site"} + keys);
        QStringList expected;
        // show prints keys in the order asked, so the expected list keeps the same order;
        // "quota=1m" becomes "quota = 1024k".
        for (const QString& change : changes) expected << QString(change).replace("=", " = ").replace("1m", "1024k");
        QCOMPARE(show.out.split('\n', Qt::SkipEmptyParts), expected);
    }

    // A change made while the Project downloads in another process: the
    // download's figures and the new settings both reach the database.
    void setDuringADownloadOfTheProject() {
        test::ScriptedServer server;
        std::atomic<bool> release{false};
        // The server reads the request, then holds the reply until release is set. This keeps the
        // download in progress while set runs.
        server.setScript(test::ConnectionScript()
                             .readRequest()
                             .waitUntil([&release] { return release.load(); })
                             .send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\nhello")
                             .close());
        // A long read timeout stops the server from giving up while it waits on release.
        server.setReadTimeout(60000);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Home h(server.url("/index.html"));
        QProcess download;
        download.start(QUARROW_CLI, h.args({"start", "Sites/Site", "-q"}));
        // A connection means start has loaded the Project and is fetching it, so its own save
        // comes after set's.
        QVERIFY(server.waitForConnections(1, 30000));

        const CliRun set = h.cli({"set", "Sites/Site", "level=4", "video=off"});
        QVERIFY2(set.status == 0, qPrintable(set.err));
        // Released only after set has exited, so the download saves last and must keep set's
        // values.
        release = true;
        QVERIFY(download.waitForFinished(60000));
        QVERIFY2(download.exitCode() == 0, download.readAllStandardError().constData());

        ProjectTree tree;
        LoadDatabase(tree, h.home.path());
        const auto* p = dynamic_cast<const TDClass*>(tree.Folders.front()->Children.front().get());
        QVERIFY(p);
        QCOMPARE(p->Lev, 4);
        QVERIFY(p->FileTypes[ftVideo].Exclude);
        // One page answered 200 gives S200 = 1. LastStart > 0 with LastEnd not before it shows the
        // download's run was recorded beside set's values.
        QCOMPARE(p->S200, 1);
        QVERIFY(p->LastEnd >= p->LastStart && p->LastStart > 0);
    }
};

QTEST_GUILESS_MAIN(TestCliSettings)
#include "test_cli_settings.moc"
