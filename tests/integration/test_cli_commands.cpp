// quarrow-cli get, start and resume: the download directory rule of -o,
// folders, an ftp site from a real FTP server, and bad command lines.
#include "support/cli_run.h"
#include "support/servers.h"

#include <QtTest>

using namespace quarrow;
using quarrow::test::CliRun;

class TestCliCommands : public QObject {
    Q_OBJECT

    static CliRun cli(const test::TempHome& home, QStringList args, const QString& tmp = {}) {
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
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("already holds Projects stored under " + dl1.path() + "/"), qPrintable(r.err));
        QVERIFY(!QFile::exists(dl2.path() + "/Local Files"));

        // The same directory, or none, is fine.
        r = cli(home, {"get", other, "-o", dl1.path() + "/"}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        r = cli(home, {"get", other, "--folder", "Second", "-o", dl2.path()}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(test::readAll((dl2.path() + "/Local Files" + src.path() + "/other.html").toStdString()),
                 QByteArray("<p>two</p>"));

        const CliRun list = cli(home, {"list"});
        QVERIFY2(list.out.contains("Default/  (download directory " + dl1.path() + "/)"), qPrintable(list.out));
        QVERIFY2(list.out.contains("Second/  (download directory " + dl2.path() + "/)"), qPrintable(list.out));
        QCOMPARE(list.out.count("Downloaded files: 1"), 3);

        // Projects are started again by the names of the command line.
        r = cli(home, {"start", "default/all", "second/0", "nosuch/all", "7"}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY(r.err.contains("\"nosuch/all\" names no Project"));
        QVERIFY(r.err.contains("\"7\" names no Project"));
        QCOMPARE(r.out.count("Downloaded files: 1"), 3);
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
        const CliRun r = cli(home, {"get", ftp.url("/pub/"), "-l", "3", "-o", dl.path()}, tmp.path());
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err + ftp.log()));
        const QString site = dl.path() + "/ftp@127.0.0.1+" + QString::number(ftp.port()) + "/pub/";
        QCOMPARE(test::readAll((site + "readme.txt").toStdString()), QByteArray("read me\n"));
        QCOMPARE(test::readAll((site + "sub/data.bin").toStdString()), QByteArray(5000, 'd'));
        QVERIFY2(r.out.contains("Error while downloading: 0  Aborted/Limited: 0"), qPrintable(r.out));
    }

    void badCommandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::newRow("get without an address") << QStringList{"get"} << 2;
        QTest::newRow("get with two addresses") << QStringList{"get", "a", "b"} << 2;
        QTest::newRow("no connections") << QStringList{"get", "http://127.0.0.1:1/", "-c", "0"} << 2;
        QTest::newRow("too many connections") << QStringList{"get", "http://127.0.0.1:1/", "-c", "101"} << 2;
        QTest::newRow("retries not a number") << QStringList{"get", "http://127.0.0.1:1/", "--retries", "x"} << 2;
        QTest::newRow("level not a number") << QStringList{"get", "http://127.0.0.1:1/", "-l", "deep"} << 2;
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
        const CliRun r = cli(home, args);
        QCOMPARE(r.status, status);
        QVERIFY(!r.err.isEmpty());
        // A refused start leaves no Project behind.
        const QString list = cli(home, {"list"}).out;
        QVERIFY2(!list.contains('<'), qPrintable(list));
    }
};

QTEST_GUILESS_MAIN(TestCliCommands)
#include "test_cli_commands.moc"
