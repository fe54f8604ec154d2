// Local store helpers: the run stamp, folder creation, free disk space and
// the reserve rule, clearing the temporary files, and redirect stubs.
#include "store/descr_file.h"
#include "store/local_store.h"
#include "platform/files.h"
#include "config/settings.h"
#include "support/test_support.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace quarrow;

namespace {

// Points $TMPDIR at a private folder for the life of the object, so nothing
// here ever touches the temporary files of other programs.
class PrivateTmpDir {
public:
    PrivateTmpDir() : m_old(qgetenv("TMPDIR")), m_hadOld(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", m_dir.path().toUtf8());
    }
    ~PrivateTmpDir() {
        if (m_hadOld) qputenv("TMPDIR", m_old);
        else qunsetenv("TMPDIR");
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.path() + "/" + name; }

private:
    QTemporaryDir m_dir;  // made under the real temporary folder before $TMPDIR changes
    QByteArray m_old;
    bool m_hadOld;
};

}  // namespace

class TestLocalStore : public QObject {
    Q_OBJECT

private slots:
    // Must run first: the stamp is taken from the clock when nobody set it.
    void runStampDefaultsToToday() {
        const double now = NowDateTime();
        const auto stamp = double(RunStamp());
        QVERIFY(stamp >= std::floor(now) && stamp <= std::ceil(now));
        QCOMPARE(RunStamp(), uint32_t(stamp));  // taken once
        QVERIFY(stamp > 45000);                   // a date after 2023
    }

    void runStamp_data() {
        QTest::addColumn<double>("now");
        QTest::addColumn<uint>("stamp");
        QTest::newRow("morning rounds down") << 45500.3 << 45500u;
        QTest::newRow("noon rounds up") << 45500.5 << 45501u;
        QTest::newRow("evening rounds up") << 45500.9 << 45501u;
        QTest::newRow("midnight") << 45501.0 << 45501u;
        QTest::newRow("before the epoch") << -3.2 << 0u;
        QTest::newRow("far future") << 1.0e10 << 4294967295u;
    }
    void runStamp() {
        QFETCH(double, now);
        QFETCH(uint, stamp);
        SetRunStamp(now);
        QCOMPARE(RunStamp(), stamp);
        // Every entry written during the run carries it.
        QTemporaryDir dir;
        TDescr3Rec e{"x", "", 0, "", "text/plain", 0};
        WriteDescr(dir.path().toStdString(), e);
        QCOMPARE(e.RunDay, stamp);
        TDescr3Rec back;
        QVERIFY(ReadDescr(dir.path().toStdString(), "x", back));
        QCOMPARE(back.RunDay, stamp);
    }

    void ensureFolders() {
        QTemporaryDir dir;
        const std::string deep = dir.path().toStdString() + "/host+8080/a b/c@q";
        EnsureFolders(deep);
        QVERIFY(QFileInfo(QString::fromStdString(deep)).isDir());
        EnsureFolders(deep);  // existing folders are fine
        EnsureFolders("");
        QVERIFY(test::writeAll(dir.path().toStdString() + "/file", "x"));
        EnsureFolders(dir.path().toStdString() + "/file/sub");  // fails silently
        QVERIFY(QFileInfo(dir.path() + "/file").isFile());
    }

    void freeDiskSpace() {
        QTemporaryDir dir;
        const int64_t here = FreeDiskSpace(dir.path().toStdString());
        QVERIFY(here > 0);
        // A folder not made yet is asked through its nearest existing parent.
        const int64_t later = FreeDiskSpace(dir.path().toStdString() + "/not/made/yet/file.htm");
        QVERIFY(later > 0);
        QVERIFY(std::llabs(later - here) < 256 * kMegabyte);
        // A file not made yet in a folder that exists (the case of every transfer).
        QVERIFY(std::llabs(FreeDiskSpace(dir.path().toStdString() + "/file.htm") - here) < 256 * kMegabyte);
        QCOMPARE(FreeDiskSpace(""), int64_t(-1));
    }

    void reserveRule() {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/site/page.htm";
        const int32_t saved = Params.DiskSpace;
        Params.DiskSpace = 0;
        QVERIFY(HasEnoughDiskSpace(path));
        QVERIFY(!HasEnoughDiskSpace(path, FreeDiskSpace(path) + 1024 * kMegabyte));
        Params.DiskSpace = 0x7FFFFFFF;  // about 2 PB
        QVERIFY(!HasEnoughDiskSpace(path));
        QVERIFY(HasEnoughDiskSpace("", 1));  // unknown free space counts as enough
        Params.DiskSpace = saved;
        QCOMPARE(TranslatedPageReserve(1000), int64_t(1200));
    }

    void tempFileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("system made") << "httA1b2C3.tmp" << true;
        QTest::newRow("marker") << "htt--.tmp" << true;
        QTest::newRow("empty middle") << "htt.tmp" << true;
        QTest::newRow("other prefix") << "xhtt1.tmp" << false;
        QTest::newRow("other extension") << "htt1.tmpx" << false;
        QTest::newRow("capitals") << "HTT1.TMP" << false;
        QTest::newRow("too short") << "httmp" << false;
    }
    void tempFileNames() {
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(IsEngineTempFileName(name.toStdString()), matches);
    }

    void clearTempFiles() {
        PrivateTmpDir tmp;
        QCOMPARE(QString::fromStdString(TempDir()), QDir(tmp.path()).canonicalPath());
        const QStringList doomed = {"htt1.tmp", "httABCDEF.tmp", "htt.tmp"};
        const QStringList kept = {"other.tmp", "htt1.tmpx", "HTT2.TMP", "xhtt1.tmp", "target.txt", "httbusy.tmp"};
        for (const QString& n : doomed + kept) QVERIFY(test::writeAll(tmp.file(n).toStdString(), "data"));
        QVERIFY(QDir(tmp.path()).mkdir("httdir.tmp"));
        QVERIFY(QFile::link(tmp.file("target.txt"), tmp.file("httlink.tmp")));
        // A transfer of another running copy holds a lock on its file.
        const int busy = ::open(tmp.file("httbusy.tmp").toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(busy >= 0);
        QCOMPARE(::flock(busy, LOCK_SH), 0);

        ClearTempFiles();
        ::close(busy);

        QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        left.sort();
        QStringList expected = kept + QStringList{"httdir.tmp", "httlink.tmp"};
        expected.sort();
        QCOMPARE(left, expected);  // the "htt--.tmp" marker is gone as well
        QVERIFY(QFileInfo(tmp.file("httdir.tmp")).isDir());
    }

    void clearTempFilesWithoutATempFolder() {
        PrivateTmpDir tmp;
        const QString missing = tmp.file("gone");
        qputenv("TMPDIR", missing.toUtf8());
        ClearTempFiles();  // nothing to do, nothing created
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(!QFileInfo::exists(tmp.file("htt--.tmp")));
    }

    void redirectStubText() {
        QCOMPARE(RedirectStubText("../../host/dir/new.html"),
                 std::string("<HTML><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=../../host/dir/new.html\">"
                             "<TITLE>302 File moved</TITLE></HEAD></HTML>"));
        // A quote cannot end the attribute early.
        QCOMPARE(RedirectStubText("a\"b.htm"),
                 std::string("<HTML><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=a%22b.htm\">"
                             "<TITLE>302 File moved</TITLE></HEAD></HTML>"));
    }

    void redirectStubLink_data() {
        QTest::addColumn<QString>("fname");
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("link");
        QTest::newRow("two levels up") << "/srv/q/host/dir/a.html" << "/srv/q/" << 2 << "../../host/dir/a.html";
        QTest::newRow("no depth") << "/srv/q/host/a.html" << "/srv/q/" << 0 << "host/a.html";
        QTest::newRow("negative depth") << "/srv/q/host/a.html" << "/srv/q/" << -1 << "host/a.html";
        QTest::newRow("backslashes") << "/r/host\\dir\\f.htm" << "/r/" << 1 << "../host/dir/f.htm";
        QTest::newRow("kept after ?") << "/r/host\\p?x\\y" << "/r/" << 0 << "host/p?x\\y";
        QTest::newRow("kept after #") << "/r/host\\p#f\\g?h\\i" << "/r/" << 0 << "host/p#f\\g?h\\i";
        QTest::newRow("query name") << "/r/host/cgi@a=1&b=2" << "/r/" << 1 << "../host/cgi@a=1&b=2";
        QTest::newRow("shorter than the root") << "/r" << "/r/" << 1 << "../";
    }
    void redirectStubLink() {
        QFETCH(QString, fname);
        QFETCH(QString, root);
        QFETCH(int, depth);
        QFETCH(QString, link);
        QCOMPARE(RedirectStubLink(fname.toStdString(), root.toStdString(), depth), link.toStdString());
    }
};

QTEST_GUILESS_MAIN(TestLocalStore)
#include "test_local_store.moc"
