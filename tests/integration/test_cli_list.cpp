// quarrow-cli list, run as a user would: against an empty data directory and
// against settings and a database written by hand in their file formats.
#include "support/test_support.h"

#include <QProcess>
#include <QtTest>

using namespace quarrow;

namespace {

// Outcome of one CLI run; status stays -1 when the process timed out or did not exit normally, so
// such a run fails any comparison against 0 or 2.
struct Run {
    int status = -1;
    QString out, err;
};

// Starts the QUARROW_CLI binary with the given arguments and waits up to 30 seconds; on timeout it
// kills the process and returns only the message "timed out" in err.
Run runCli(const QStringList& args) {
    QProcess p;
    p.start(QUARROW_CLI, args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        r.err = "timed out";
        return r;
    }
    // exitCode() is only meaningful after a normal exit, so a crash is mapped to -1 as well.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

class TestCliList : public QObject {
    Q_OBJECT
private slots:
    void emptyHomeShowsDefaultFolder() {
        test::TempHome home;
        // --home points the CLI at the temporary directory, where it finds no settings or
        // database.
        const Run r = runCli({"--home", QString::fromStdString(home.path()), "list"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith("Default/  (download directory "), qPrintable(r.out));
        // The first start writes every default into a new settings file, private to the user.
        const QFileInfo reg(QString::fromStdString(home.file("registry.reg")));
        QVERIFY(reg.exists());
        // 0x0077 covers the group and other permission bits of QFileDevice::Permissions, so zero
        // means only the owner has any access.
        QCOMPARE(int(reg.permissions() & 0x0077), 0);
        // dword values are written as eight hex digits, so 0000000a is 10.
        QVERIFY(test::readAll(home.file("registry.reg")).contains("\"HTTPCount\"=dword:0000000a"));
    }

    void handMadeFilesAreListed() {
        test::TempHome home;
        test::writeAll(home.file("registry.reg"),
                       "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\r\n"
                       "\"PathPrefix\"=\"/srv/sites/\"\r\n");
        // Going by the expected output, Type=1 objects are folders and Type=0 objects are sites,
        // and Count gives how many of the following objects belong to the folder. The site with
        // IID 9 has no Caption, so its URL is shown in its place.
        test::writeAll(home.file("Kelvane.dat"),
                       "Stream 1.1 File\r\nObjectsCount=4\r\n"
                       "[Object]\r\nType=1\r\nText=Sites\r\nLevl=0\r\nDir=\r\nCount=2\r\n"
                       "[Object]\r\nType=0\r\nIID=7\r\nCaption=Example site\r\nURL=http://example.com/\r\n"
                       "LastStart=0:0:0:0:0:118:230:64:\r\nLastEnd=0:0:0:0:0:119:230:64:\r\n"
                       "S200=10\r\nS304=4\r\nS400=3\r\nSErr=2\r\nSAbr=1\r\nSPar=6\r\n"
                       "[Object]\r\nType=1\r\nText=Inner\r\nDir=/data/inner/\r\nCount=1\r\n"
                       "[Object]\r\nType=0\r\nIID=9\r\nURL=ftp://ftp.example.org/pub/\r\n");
        const Run r = runCli({"--home", QString::fromStdString(home.path()), "list"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // SkipEmptyParts keeps a trailing newline or blank lines from shifting the indices, and
        // value() returns an empty string past the end, so a missing line fails the comparison
        // instead of crashing.
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QString("Sites/  (download directory /srv/sites/)"));
        QCOMPARE(lines.value(1), QString("  7  Example site  <http://example.com/>"));
        // trimmed() because the detail lines' indentation is not checked.
        QCOMPARE(lines.value(2).trimmed(),
                 QString("Download last time started: 2025-12-09 00:00:00  Finished: 2025-12-17 00:00:00"));
        QCOMPARE(lines.value(3).trimmed(),
                 QString("Downloaded files: 10  Not modified: 4  Not found: 3  Error while downloading: 2  "
                         "Aborted/Limited: 1  Parsed files: 6"));
        QCOMPARE(lines.value(4), QString("  Inner/  (download directory /data/inner/)"));
        QCOMPARE(lines.value(5), QString("    9  ftp://ftp.example.org/pub/  <ftp://ftp.example.org/pub/>"));
        // A site without LastStart and LastEnd prints this line instead of the times and counters.
        QCOMPARE(lines.value(6).trimmed(), QString("not downloaded yet"));
        // list changes nothing in the database.
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.bak"))));
    }

    // Each row is run by badCommandLines below.
    void badCommandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("--home without a value") << QStringList{"list", "--home"};
        QTest::newRow("list with arguments") << QStringList{"list", "extra"};
    }
    void badCommandLines() {
        QFETCH(QStringList, args);
        test::TempHome home;
        const Run r = runCli(args);
        // Usage errors exit with status 2 and a message on stderr.
        QCOMPARE(r.status, 2);
        QVERIFY(!r.err.isEmpty());
    }
};

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestCliList)
#include "test_cli_list.moc"
