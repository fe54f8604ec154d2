// quarrow-cli get, start and resume: the download directory rule of -o,
// folders, an ftp site from a real FTP server, the transfer bounds of one
// run, bad command lines, and the help of every command.
#include "support/cli_run.h"
#include "support/servers.h"

#include <QtTest>

using namespace quarrow;
using quarrow::test::CliRun;

// Each test runs quarrow-cli as its own process against a fresh temporary data directory, so no
// settings, folders or Projects carry over from one test to the next.
class TestCliCommands : public QObject {
    Q_OBJECT

    static CliRun cli(const test::TempHome& home, QStringList args, const QString& tmp = {}) {
        // The path is prepended before "--home" so that the command line starts "--home <path> …"
        // with the command after it; homeAfterTheCommand covers the other placement.
        args.prepend(QString::fromStdString(home.path()));
        args.prepend("--home");
        return test::runCli(args, tmp);
    }

private slots:
    void downloadDirectoryOfAFolder() {
        test::TempHome home;
        QTemporaryDir src, dl1, dl2, tmp;
        QVERIFY(test::writeAll((src.path() + "/page.html").toStdString(), "<p>one</p>"));
        QVERIFY(test::writeAll((src.path() + "/other.html").toStdString(), "<p>two</p>"));
        const QString page = "file://" + src.path() + "/page.html";
        const QString other = "file://" + src.path() + "/other.html";

        CliRun r = cli(home, {"get", page, "-o", dl1.path()}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(test::readAll((dl1.path() + "/Local Files" + src.path() + "/page.html").toStdString()),
                 QByteArray("<p>one</p>"));

        // The folder's Projects live under dl1: another directory would cut them off.
        r = cli(home, {"get", other, "-o", dl2.path()}, tmp.path());
        // The refusal happens before anything is written: status 1 and no "Local Files" tree under
        // dl2.
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("already holds Projects stored under " + dl1.path() + "/"), qPrintable(r.err));
        QVERIFY(!QFile::exists(dl2.path() + "/Local Files"));

        // The same directory, or none, is fine.
        r = cli(home, {"get", other, "-o", dl1.path() + "/"}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        // A new folder has no Projects yet, so it may take a different download directory than
        // Default.
        r = cli(home, {"get", other, "--folder", "Second", "-o", dl2.path()}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(test::readAll((dl2.path() + "/Local Files" + src.path() + "/other.html").toStdString()),
                 QByteArray("<p>two</p>"));

        const CliRun list = cli(home, {"list"});
        QVERIFY2(list.out.contains("Default/  (download directory " + dl1.path() + "/)"), qPrintable(list.out));
        QVERIFY2(list.out.contains("Second/  (download directory " + dl2.path() + "/)"), qPrintable(list.out));
        // There are three Projects with one file each: page.html and other.html in Default, and
        // other.html in Second.
        QCOMPARE(list.out.count("Downloaded files: 1"), 3);

        // Projects are started again by the names of the command line.
        r = cli(home, {"start", "default/all", "second/0", "nosuch/all", "7"}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY(r.err.contains("\"nosuch/all\" names no Project"));
        QVERIFY(r.err.contains("\"7\" names no Project"));
        QCOMPARE(r.out.count("Downloaded files: 1"), 3);
        QVERIFY2(r.out.contains(QRegularExpression("\nDone: 3 files, 30 B in .*; failures: none\n$")), qPrintable(r.out));

        // A start page that is gone: status 1, and the summary says why.
        QVERIFY(QFile::remove(src.path() + "/page.html"));
        // Of Default's two Projects, only the one for other.html can store its start page. The
        // missing page makes the status 1, and the summary counts it as "not found".
        r = cli(home, {"start", "default/all"}, tmp.path());
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("the start page " + page + " was not stored"), qPrintable(r.err));
        QVERIFY2(r.out.contains(QRegularExpression("\nDone: 1 file, .*; failures: 1 not found\n$")), qPrintable(r.out));
    }

    void ftpSite() {
        test::TempHome home;
        QTemporaryDir dl, tmp;
        test::FtpServer ftp;
        ftp.setUser("joe", "secret");
        QVERIFY2(ftp.start(), qPrintable(ftp.errorString()));
        QVERIFY(ftp.writeFile("pub/readme.txt", "read me\n"));
        QVERIFY(ftp.writeFile("pub/sub/data.bin", QByteArray(5000, 'd')));
        QVERIFY(test::writeSettings(home.path(), dl.path()));
        // -l 3 lets the run go from /pub/ through the listing of pub/sub down to data.bin.
        const CliRun r = cli(home, {"get", ftp.url("/pub/"), "-l", "3", "-o", dl.path()}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err + ftp.log()));
        // An ftp site is stored under "ftp@" plus the host, with "+" and the port in place of ":".
        const QString site = dl.path() + "/ftp@127.0.0.1+" + QString::number(ftp.port()) + "/pub/";
        QCOMPARE(test::readAll((site + "readme.txt").toStdString()), QByteArray("read me\n"));
        QCOMPARE(test::readAll((site + "sub/data.bin").toStdString()), QByteArray(5000, 'd'));
        QVERIFY2(r.out.contains("Error while downloading: 0  Aborted/Limited: 0"), qPrintable(r.out));
    }

    // --unsized-limit and --transfer-deadline hold for their run only: a file
    // whose size the server does not tell ends at the run's bound, and the
    // next run follows the settings, unchanged.
    void transferBoundsOfOneRun() {
        test::TempHome home;
        QTemporaryDir dl, tmp;
        test::FtpServer ftp;
        ftp.setUser("joe", "secret");
        // With SIZE refused and the listing's sizes hidden, the client cannot learn the file's
        // length, so only the unsized limit can end the transfer.
        ftp.disableCommand("SIZE");
        ftp.setListedSizesHidden(true);
        QVERIFY2(ftp.start(), qPrintable(ftp.errorString()));
        // The file is one byte over 2 MiB: above the run's 1 MB bound but below the 3 MB bound in
        // the settings.
        const QByteArray data(2 * 1024 * 1024 + 1, 'u');
        QVERIFY(ftp.writeFile("pub/big.bin", data));
        // The settings' own bound (3 MB) lets the file through.
        const QByteArray unsized = "\"UnsizedLimit\"=dword:00000003";
        const QByteArray deadline = "\"TransferDeadline\"=dword:00000e10";
        QVERIFY(test::writeSettings(home.path(), dl.path(), QString::fromLatin1(unsized + "\r\n" + deadline + "\r\n")));
        auto settingsKept = [&] {
            // The settings file is read back after each run. The exact setting lines must still be
            // there, which shows that the run's options were never written to it.
            const QByteArray now = test::readAll(home.file("registry.reg"));
            return now.contains(unsized) && now.contains(deadline);
        };
        const QString stored = dl.path() + "/ftp@127.0.0.1+" + QString::number(ftp.port()) + "/pub/big.bin";

        // --retries 1 keeps the cut transfer from being tried again, so exactly one error is
        // counted.
        CliRun r = cli(home, {"get", ftp.url("/pub/big.bin"), "-o", dl.path(), "--retries", "1", "--unsized-limit", "1",
                              "--transfer-deadline", "2"},
                       tmp.path());
        // Cut after the first MB (and the read that passed it), not stored, counted as an error.
        QCOMPARE(r.status, 1);
        // "1.0" or "1.1" MB both pass, because the read that crossed the bound still counts toward
        // the run's total.
        QVERIFY2(r.out.contains(QRegularExpression("Error while downloading: 1 .*\nDone: 0 files, 1\\.[01] MB in ")),
                 qPrintable(r.out + r.err));
        QVERIFY(!QFile::exists(stored));
        QVERIFY(settingsKept());

        // Without the run's options, start falls back to the settings' 3 MB bound, and the whole
        // file is stored.
        r = cli(home, {"start", "default/all"}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(test::readAll(stored.toStdString()), data);
        QVERIFY(settingsKept());
    }

    void badCommandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        // Status 2 marks a command line that cannot be parsed; status 1 marks one that parses but
        // names something unusable.
        QTest::newRow("get without an address") << QStringList{"get"} << 2;
        QTest::newRow("get with two addresses") << QStringList{"get", "a", "b"} << 2;
        // The rows with 0 and 101 check both ends of the accepted connection count.
        QTest::newRow("no connections") << QStringList{"get", "http://127.0.0.1:1/", "-c", "0"} << 2;
        QTest::newRow("too many connections") << QStringList{"get", "http://127.0.0.1:1/", "-c", "101"} << 2;
        QTest::newRow("retries not a number") << QStringList{"get", "http://127.0.0.1:1/", "--retries", "x"} << 2;
        QTest::newRow("level not a number") << QStringList{"get", "http://127.0.0.1:1/", "-l", "deep"} << 2;
        // The address parses, but its local name would leave the download root, so the refusal
        // comes later with status 1.
        QTest::newRow("address whose local name leaves the root") << QStringList{"get", "http://../x"} << 1;
        QTest::newRow("start without names") << QStringList{"start"} << 2;
        QTest::newRow("start naming nothing") << QStringList{"start", "Nowhere/all"} << 1;
        QTest::newRow("resume without a file") << QStringList{"resume"} << 2;
        QTest::newRow("resume of a missing file") << QStringList{"resume", "/nonexistent/q.dvq"} << 1;
    }
    void badCommandLines() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        test::TempHome home;
        // Each row gets its own home, so the list run below only sees what this command left.
        const CliRun r = cli(home, args);
        QCOMPARE(r.status, status);
        QVERIFY(!r.err.isEmpty());
        // A refused start leaves no Project behind.
        const QString list = cli(home, {"list"}).out;
        QVERIFY2(!list.contains('<'), qPrintable(list));
    }

    // Usage errors: a message that says what is wrong, status 2, and nothing
    // read or written in the data directory.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString url = "http://127.0.0.1:1/";
        // Every row must fail before the data directory is touched. The message is checked as a
        // substring, so a row can name only the part that matters.
        QTest::newRow("unknown option") << QStringList{"get", url, "--frob"} << "unknown option '--frob'";
        QTest::newRow("unknown short option") << QStringList{"get", url, "-x"} << "unknown option '-x'";
        QTest::newRow("option of another command") << QStringList{"list", "--span", "all"} << "unknown option '--span'";
        QTest::newRow("missing value") << QStringList{"get", url, "--level"} << "--level";
        QTest::newRow("mailto address") << QStringList{"get", "mailto:joe@example.org"} << "not mailto: ones";
        QTest::newRow("gopher address") << QStringList{"get", "gopher://127.0.0.1:1/"} << "not gopher: ones";
        QTest::newRow("http without slashes") << QStringList{"get", "http:127.0.0.1"} << "needs \"//\" after \"http:\"";
        QTest::newRow("space in the server name") << QStringList{"get", "http://exa mple.org/"}
                                                  << "The server name \"exa mple.org\" holds a space";
        QTest::newRow("port beyond 65535") << QStringList{"get", "http://127.0.0.1:99999/"}
                                           << "The port \"99999\" of 127.0.0.1 is not a port number (1 to 65535).";
        QTest::newRow("span") << QStringList{"get", url, "--span", "web"} << "--span takes server, domain or all";
        QTest::newRow("translate") << QStringList{"get", url, "--translate", "yes"}
                                   << "--translate takes offline, online or none";
        QTest::newRow("wait below 0") << QStringList{"get", url, "--wait", "-1"} << "--wait needs a number of seconds";
        // The row also shows that start checks its options: --wait takes whole seconds, so 1.5 is
        // refused.
        QTest::newRow("wait not a number") << QStringList{"start", "0", "--wait", "1.5"}
                                           << "--wait needs a number of seconds";
        QTest::newRow("level not a number") << QStringList{"get", url, "--level", "deep"} << "-l needs a level";
        QTest::newRow("retries of resume") << QStringList{"resume", "q.dvq", "--retries", "-2"} << "--retries needs";
        // 596 hours is 2,145,600,000 ms, within a signed 32-bit count of milliseconds (at most
        // 2,147,483,647). 597 hours, at 2,149,200,000 ms, would be beyond it.
        QTest::newRow("deadline beyond the timer's reach") << QStringList{"get", url, "--transfer-deadline", "597"}
                                                           << "--transfer-deadline needs a number of hours from 0 (none) to 596";
        QTest::newRow("deadline in minutes") << QStringList{"start", "0", "--transfer-deadline", "90m"}
                                             << "--transfer-deadline needs a number of hours";
        // --unsized-limit is refused outside 0 to 1048576 megabytes, and resume checks it too.
        QTest::newRow("unsized limit below 0") << QStringList{"resume", "q.dvq", "--unsized-limit", "-1"}
                                               << "--unsized-limit needs a number of megabytes from 0 (none) to 1048576";
        QTest::newRow("unknown command") << QStringList{"fetch", url} << "unknown command 'fetch'";
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        test::TempHome home;
        const CliRun r = cli(home, args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A usage error writes only to standard error; standard output must stay empty.
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        // An empty file list in the home directory shows that no settings or database file was
        // created.
        QCOMPARE(QDir(QString::fromStdString(home.path())).entryList(QDir::Files), QStringList{});
    }

    // Every command and every option has its help text; --home may come
    // before or after the command.
    void help_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("texts");
        // Both --help and the help command must list every command; only --help must also mention
        // the global --home.
        const QStringList commands = {"get URL", "start ARG...", "resume FILE", "list", "serve", "schedule"};
        QTest::newRow("--help") << QStringList{"--help"} << commands + QStringList{"--home DIR"};
        QTest::newRow("help") << QStringList{"help"} << commands;
        const QStringList download = {"-c, --connections <N>", "--retries <N>", "--wait <SECONDS>", "-q, --quiet",
                                      "--suspend-file <FILE>", "--home <DIR>", "--transfer-deadline <HOURS>",
                                      "--unsized-limit <MB>", "Exit status: 0 when the start page"};
        QTest::newRow("get --help") << QStringList{"get", "--help"}
                                    << download + QStringList{"Usage: quarrow-cli [--home DIR] get [options] URL",
                                                              "-l, --level <LEVEL>", "--span <server|domain|all>",
                                                              "--translate <offline|online|none>", "--folder <NAME>",
                                                              "-o, --output-dir <DIR>"};
        // -h wins even after an address and other options, and even with a home directory that
        // does not exist: status 0 and the get help.
        QTest::newRow("get -h after other options") << QStringList{"--home", "/nonexistent", "get", "x", "-l", "2", "-h"}
                                                    << QStringList{"--span <server|domain|all>"};
        QTest::newRow("help start") << QStringList{"help", "start"} << download + QStringList{"folder/all"};
        QTest::newRow("resume --help") << QStringList{"resume", "--help"} << download;
        QTest::newRow("serve --help") << QStringList{"serve", "--help"} << QStringList{"--port <N>", "--home <DIR>"};
        QTest::newRow("list --help") << QStringList{"list", "--help"} << QStringList{"Changes nothing."};
        QTest::newRow("schedule --help") << QStringList{"schedule", "--help"} << QStringList{"until interrupted"};
    }
    void help() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, texts);
        // runCli is called directly, without cli(), because help needs no data directory.
        const CliRun r = test::runCli(args);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        for (const QString& text : texts) QVERIFY2(r.out.contains(text), qPrintable(text + " in:\n" + r.out));
        // Every option line says what it does.
        static const QRegularExpression bareOption("^\\s+-[^ ]*( <[^>]*>)?\\s*$", QRegularExpression::MultilineOption);
        QVERIFY2(!r.out.contains(bareOption), qPrintable(r.out));
    }

    void homeAfterTheCommand() {
        test::TempHome home;
        QTemporaryDir src, dl;
        QVERIFY(test::writeAll((src.path() + "/page.html").toStdString(), "<p>one</p>"));
        // --home comes last here, after the command and its options.
        const CliRun r = test::runCli({"get", "file://" + src.path() + "/page.html", "-o", dl.path(), "--home",
                                       QString::fromStdString(home.path())});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        // The database appears in the temporary home, so the late --home was still used.
        QVERIFY(QFile::exists(QString::fromStdString(home.file("Kelvane.dat"))));
    }
};

// The tests need an event loop but no display, so the plain-core main is used.
QTEST_GUILESS_MAIN(TestCliCommands)
#include "test_cli_commands.moc"
