// Platform helpers: the data and settings folders, date-time values, temporary
// files, free disk space and the atomic file replacement.
#include "platform/date_time.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/test_support.h"

#include <QtTest>

#include <sys/stat.h>

using namespace quarrow;

// Each private slot is one test to QtTest; a slot named X_data supplies the rows that slot X is
// then run once for, row by row.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    // The test home is what DataDir and ConfigDir answer. A QUARROW_HOME with a trailing slash
    // comes back without it, and the folder it names is made when DataDir is asked.
    void dataDirFollowsQuarrowHome() {
        test::TempHome home;
        QCOMPARE(DataDir(), home.path());
        QCOMPARE(ConfigDir(), home.path());
        qputenv("QUARROW_HOME", QByteArray::fromStdString(home.path() + "/nested/dir/"));
        QCOMPARE(DataDir(), home.path() + "/nested/dir");
        QVERIFY(QFileInfo(QString::fromStdString(home.path() + "/nested/dir")).isDir());
        // Unlike DataDir, the default download folder keeps its trailing slash.
        QVERIFY(DefaultDownloadDir().ends_with("/Quarrow/"));
    }

    // Exactly one slash joins the parts, whatever slashes they bring, and an empty folder leaves
    // the name alone.
    void joinPath_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::newRow("plain") << "/a" << "b" << "/a/b";
        QTest::newRow("both slashes") << "/a/" << "/b" << "/a/b";
        QTest::newRow("root") << "/" << "b" << "/b";
        QTest::newRow("empty dir") << "" << "b" << "b";
    }
    void joinPath() {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QCOMPARE(QString::fromStdString(JoinPath(dir.toStdString(), name.toStdString())), joined);
    }

    void dateTimeValues_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QDateTime>("time");
        // Values count days from 30 December 1899, and the fraction is the time of day: 46000.75
        // is day 46000 plus 0.75 × 24 = 18 hours.
        QTest::newRow("epoch") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("1 January 1900") << 2.0 << QDateTime(QDate(1900, 1, 1), QTime(0, 0));
        QTest::newRow("noon") << 46000.5 << QDateTime(QDate(2025, 12, 9), QTime(12, 0));
        QTest::newRow("quarter to six") << 46000.75 << QDateTime(QDate(2025, 12, 9), QTime(18, 0));
        // Below zero, the whole days go back and the fraction still runs forward from that
        // midnight: -1.25 is one day back, to 29 December, then 0.25 × 24 = 6 hours, not the 28
        // December 18:00 that rounding down would give.
        QTest::newRow("before the epoch") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    }
    void dateTimeValues() {
        QFETCH(double, value);
        QFETCH(QDateTime, time);
        // Each row is checked both ways, so both conversions have to be exact.
        QCOMPARE(FromDateTime(value), time);
        QCOMPARE(ToDateTime(time), value);
    }

    void nonsenseDateTimeGivesInvalidTime() {
        // Neither NaN nor a value far past any date gives a valid time.
        QVERIFY(!FromDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
        QVERIFY(!FromDateTime(1e300).isValid());
        // 0.01 of a day is 864 seconds, room enough between the two clock reads.
        QVERIFY(std::fabs(NowDateTime() - ToDateTime(QDateTime::currentDateTime())) < 0.01);
    }

    void tempFilesAndDiskSpace() {
        QTemporaryDir tmp;
        const QByteArray old = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
        const std::string a = MakeTempFile();
        const std::string b = MakeTempFile();
        // TMPDIR is put back before any check, since a failing check leaves the slot at once.
        qputenv("TMPDIR", old);
        QVERIFY(!a.empty() && a != b);
        const QFileInfo info(QString::fromStdString(a));
        QCOMPARE(info.absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
        // Temporary files land in TMPDIR, differ from call to call, already exist when returned
        // and are named htt…tmp.
        QVERIFY(info.fileName().startsWith("htt") && info.fileName().endsWith(".tmp"));
        QVERIFY(FileExists(a));

        QVERIFY(FreeDiskSpaceBytes(tmp.path().toStdString()) > 0);
        // A path that does not exist yet is answered for its nearest existing folder.
        QCOMPARE(FreeDiskSpaceBytes(tmp.path().toStdString() + "/not/yet/here") > 0, true);
    }

    void atomicWriteReplacesWholeFile() {
        QTemporaryDir tmp;
        const std::string path = tmp.path().toStdString() + "/file.dat";
        QVERIFY(WriteFileAtomically(path, "first"));
        QVERIFY(WriteFileAtomically(path, "second version"));
        QCOMPARE(test::readAll(path), QByteArray("second version"));
        // The second write replaces the first as a whole, leaving mode 0600 and no other file in
        // the folder.
        struct stat st {};
        QCOMPARE(::stat(path.c_str(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files).size(), 1);  // no temporary left behind
        // A missing parent folder is not made, so the write fails.
        QVERIFY(!WriteFileAtomically(tmp.path().toStdString() + "/missing/dir/file", "x"));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
