// Plug-in libraries from the data directory's "plug-ins" folder: started in
// name order with the settings, shut down in the same order, released at
// the end; libraries that fail to load, crash while loading or are no
// plug-ins are reported and skipped, and the ones after them still load;
// so are folders and libraries that another user owns or can write to, and
// a library that changed between its check and its loading.
#include "config/settings.h"
#include "engine/queue/queue_manager.h"
#include "shell/plugin_files.h"
#include "shell/plugin_probe.h"
#include "shell/plugins.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarrow;

namespace {

// A data directory with a "plug-ins" folder and the file that the test
// plug-ins and the example plug-in write to.
class PluginHome {
public:
    PluginHome() {
        QDir(m_dir.path()).mkdir("plug-ins");
        qputenv("QUARROW_TEST_PLUGIN_LOG", record().toUtf8());
        qputenv("QUARROW_SETTINGS_LOG", record().toUtf8());
    }
    ~PluginHome() {
        qunsetenv("QUARROW_TEST_PLUGIN_LOG");
        qunsetenv("QUARROW_SETTINGS_LOG");
    }
    std::string dataDir() const { return m_dir.path().toStdString(); }
    QString record() const { return m_dir.filePath("record.txt"); }
    QString folder() const { return m_dir.filePath("plug-ins"); }
    QString plugin(const QString& name) const { return m_dir.filePath("plug-ins/" + name); }
    // Puts a built test library into the folder under name.
    void add(const QString& library, const QString& name) const {
        QVERIFY(QFile::copy(QString(QUARROW_TEST_PLUGINS "/") + library + ".so", plugin(name)));
    }
    QStringList recorded() const {
        return QString::fromUtf8(test::readAll(record().toStdString())).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
};

struct Run {
    QStringList log;
    PluginLog Sink() {
        return [this](const std::string& line) { log << QString::fromStdString(line); };
    }
};

// The user "nobody", whom the tests give files to.
uid_t NobodyUid() {
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

QStringList Names(const std::vector<std::string>& paths) {
    QStringList names;
    for (const std::string& path : paths) names << QFileInfo(QString::fromStdString(path)).fileName();
    return names;
}

}  // namespace

class TestPlugins : public QObject {
    Q_OBJECT
private slots:
    void init() {
        SetDefaultSettings();
        SetPluginProbeProgram(QUARROW_PLUGIN_PROBE);
    }
    void cleanup() {
        FreePlugins();
        SetPluginCheckedHook({});
    }

    void noFolderLoadsNothingAndSaysNothing() {
        QTemporaryDir dir;
        TQueueManager engine(1);
        Run run;
        LoadPlugins(dir.path().toStdString(), this, &engine, run.Sink());
        QVERIFY(run.log.isEmpty());
        QVERIFY(LoadedPlugins().empty());
    }

    // The example plug-in receives the settings as they are, each field where
    // the header says; QWPDone comes once, after QWPInit.
    void examplePluginLogsTheSettings() {
        PluginHome home;
        QVERIFY(QFile::copy(QUARROW_EXAMPLE_PLUGIN, home.plugin("settings_logger.so")));
        Params.PathPrefix = "/srv/mirror/";
        Params.ProxyAddr = std::string(60, 'p');  // longer than its 50 places
        Params.ProxyPort = 3128;
        Params.FTPPrxAddr = "ftp-proxy.example";
        Params.HTTPCount = 7;
        Params.DefaultDoc = "index.html";
        Params.HTTPPort = 8123;
        Params.FDetails = true;
        Params.LogLimit = 777;
        Params.EntryName = "Office line";
        Params.ADiscTime = 12;
        Params.Retries = 4;
        Params.ConnRetries = 9;
        Params.DiskSpace = 64;
        Params.FTPPasv = false;
        Params.IECookies = true;
        DownloadDirs = {"/srv/mirror/", "/home/me/sites/"};
        TQueueManager engine(1);
        Run run;
        LoadPlugins(home.dataDir(), this, &engine, run.Sink());
        QVERIFY2(run.log.isEmpty(), qPrintable(run.log.join('\n')));
        const QStringList started = home.recorded();
        QCOMPARE(started.value(0), QString("QWPInit"));
        for (const QString& line :
             {QString("PathPrefix=/srv/mirror/"), "ProxyAddr=" + QString(50, 'p'), QString("ProxyPort=3128"),
              QString("FTPPrxAddr=ftp-proxy.example"), QString("HTTPCount=7"), QString("DefaultDoc=index.html"),
              QString("HTTPPort=8123"), QString("FDetails=yes"), QString("LogLimit=777"),
              QString("EntryName=Office line"), QString("ADiscTime=12"), QString("Retries=4"),
              QString("ConnRetries=9"), QString("DiskSpace=64"), QString("DDs=/srv/mirror/"),
              QString("DDs=/home/me/sites/"), QString("IECookies=yes"), QString("FTPPasv=no")})
            QVERIFY2(started.contains(line), qPrintable(line));
        QVERIFY(!started.contains("QWPDone"));

        UnloadPlugins(run.Sink());
        UnloadPlugins(run.Sink());  // a second window closing calls nobody twice
        const QStringList all = home.recorded();
        QCOMPARE(all.size(), started.size() + 1);
        QCOMPARE(all.last(), QString("QWPDone"));
    }

    // Name order, whatever order the files were made in; a library without
    // QWPInit is kept and shut down; all are released at the end.
    void pluginsRunInListingOrder() {
        PluginHome home;
        home.add("second", "birch.so");
        home.add("first", "amber.so");
        home.add("done_only", "cedar.so");
        TQueueManager engine(1);
        Run run;
        LoadPlugins(home.dataDir(), this, &engine, run.Sink());
        QVERIFY2(run.log.isEmpty(), qPrintable(run.log.join('\n')));
        QCOMPARE(Names(LoadedPlugins()), QStringList({"amber.so", "birch.so", "cedar.so"}));
        QCOMPARE(home.recorded(), QStringList({"first init", "second init"}));

        UnloadPlugins(run.Sink());
        QCOMPARE(home.recorded().mid(2), QStringList({"first done", "second done", "done_only done"}));
        FreePlugins();
        QCOMPARE(home.recorded().mid(5), QStringList({"first released", "second released", "done_only released"}));
        QVERIFY(LoadedPlugins().empty());
    }

    // Every bad library gets its line and the program goes on to the next:
    // one that is no library, one whose loading aborts the process that loads
    // it (this test would end here if it were loaded in this process), one
    // without either entry point.
    void badLibrariesAreReportedAndSkipped() {
        PluginHome home;
        {
            QFile text(home.plugin("a_notes.so"));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("these are notes, not a library\n");
        }
        home.add("abort_on_load", "b_crash.so");
        home.add("no_entry", "c_none.so");
        home.add("first", "d_good.so");
        TQueueManager engine(1);
        Run run;
        LoadPlugins(home.dataDir(), this, &engine, run.Sink());
        QCOMPARE(run.log.size(), 3);
        QVERIFY2(run.log[0].startsWith("Plug-in " + home.plugin("a_notes.so") + ": not loaded: "), qPrintable(run.log[0]));
        QVERIFY2(run.log[1].endsWith("b_crash.so: not loaded: it crashed while loading (Aborted)"), qPrintable(run.log[1]));
        QVERIFY2(run.log[2].endsWith("c_none.so: not loaded: it has neither QWPInit nor QWPDone"),
                 qPrintable(run.log[2]));
        QCOMPARE(Names(LoadedPlugins()), QStringList({"d_good.so"}));
        QVERIFY(home.recorded().contains("first init"));
    }

    // Errors raised by the entry points: QWPInit's is reported and loading
    // goes on; QWPDone's is reported and ends the shutdown round.
    void entryPointErrorsAreReported() {
        PluginHome home;
        home.add("throwing", "a_throwing.so");
        home.add("first", "b_first.so");
        TQueueManager engine(1);
        Run run;
        LoadPlugins(home.dataDir(), this, &engine, run.Sink());
        QCOMPARE(run.log, QStringList({"Plug-in " + home.plugin("a_throwing.so") +
                                       ": QWPInit failed: no configuration found"}));
        QCOMPARE(home.recorded(), QStringList({"first init"}));
        UnloadPlugins(run.Sink());
        QCOMPARE(run.log.value(1), "Plug-in " + home.plugin("a_throwing.so") +
                                       ": QWPDone failed: still busy; the plug-ins after it are not shut down");
        QCOMPARE(home.recorded(), QStringList({"first init"}));
    }

    // Whose files may be loaded: this user's or root's, writable by nobody
    // else; the same whether the program runs as root or not.
    void trustRules_data() {
        QTest::addColumn<QString>("owner");  // "self", "root" or "other"
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("own, 0755") << "self" << 0755 << "";
        QTest::newRow("root's, 0644") << "root" << 0644 << "";
        QTest::newRow("own, group-writable") << "self" << 0775 << "the users of its group can write to it";
        QTest::newRow("root's, world-writable") << "root" << 0666 << "every user can write to it";
        QTest::newRow("another user's") << "other" << 0644 << "it belongs to another user (user id 4242)";
    }
    void trustRules() {
        QFETCH(QString, owner);
        QFETCH(int, mode);
        struct stat st {};
        st.st_mode = S_IFREG | mode_t(mode);
        st.st_uid = owner == "self" ? ::geteuid() : owner == "root" ? 0 : 4242;
        QVERIFY(::geteuid() != 4242);
        QTEST(QString::fromStdString(UntrustedBecause(st)), "reason");
    }

    // A folder or library that another user owns or can write to is not
    // used: one line says why, and nothing of it runs.
    void untrustedFilesAreRefused_data() {
        QTest::addColumn<bool>("folder");      // the folder is the one at fault, else the library
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");  // given to the user "nobody" (only root can)
        QTest::addColumn<QString>("line");     // how the log line ends
        const QString nobody = "it belongs to another user (user id " + QString::number(NobodyUid()) + ")";
        QTest::newRow("group-writable library") << false << 0664 << false
                                                << "a.so: not loaded: the users of its group can write to it";
        QTest::newRow("world-writable library") << false << 0646 << false << "a.so: not loaded: every user can write to it";
        QTest::newRow("world-writable folder") << true << 0777 << false << "plug-ins: not used: every user can write to it";
        QTest::newRow("group-writable folder") << true << 0775 << false
                                               << "plug-ins: not used: the users of its group can write to it";
        QTest::newRow("library of another user") << false << 0644 << true << "a.so: not loaded: " + nobody;
        QTest::newRow("folder of another user") << true << 0755 << true << "plug-ins: not used: " + nobody;
    }
    void untrustedFilesAreRefused() {
        QFETCH(bool, folder);
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(QString, line);
        if (otherOwner && ::geteuid() != 0) QSKIP("only root can give a file to another user");
        PluginHome home;
        home.add("first", "a.so");
        const QString target = folder ? home.folder() : home.plugin("a.so");
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
        if (otherOwner) QCOMPARE(::chown(QFile::encodeName(target).constData(), NobodyUid(), gid_t(-1)), 0);
        TQueueManager engine(1);
        Run run;
        LoadPlugins(home.dataDir(), this, &engine, run.Sink());
        QCOMPARE(run.log.size(), 1);
        QVERIFY2(run.log[0].startsWith((folder ? "Plug-in folder " : "Plug-in ") + target + ": "), qPrintable(run.log[0]));
        QVERIFY2(run.log[0].endsWith(line), qPrintable(run.log[0]));
        QVERIFY(LoadedPlugins().empty());
        QVERIFY(home.recorded().isEmpty());
    }

    // The library loaded is the one that was checked: one replaced or
    // rewritten after the checking program looked at it is refused, and the
    // others still load.
    void libraryChangedAfterItsCheckIsRefused_data() {
        QTest::addColumn<bool>("replaced");  // another library put in its place, else written to in place
        QTest::newRow("replaced by another library") << true;
        QTest::newRow("rewritten in place") << false;
    }
    void libraryChangedAfterItsCheckIsRefused() {
        QFETCH(bool, replaced);
        PluginHome home;
        home.add("first", "a.so");
        home.add("second", "b.so");
        const QString changed = home.plugin("a.so");
        SetPluginCheckedHook([&](const std::string& path) {
            if (QString::fromStdString(path) != changed) return;
            if (replaced) {
                QVERIFY(QFile::copy(QUARROW_TEST_PLUGINS "/throwing.so", changed + ".new"));
                QCOMPARE(::rename(QFile::encodeName(changed + ".new").constData(), QFile::encodeName(changed).constData()), 0);
                return;
            }
            QFile file(changed);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(QByteArray(16, '\0')), qint64(16));
        });
        TQueueManager engine(1);
        Run run;
        LoadPlugins(home.dataDir(), this, &engine, run.Sink());
        QCOMPARE(run.log, QStringList({"Plug-in " + changed + ": not loaded: it changed while it was being checked"}));
        QCOMPARE(Names(LoadedPlugins()), QStringList({"b.so"}));
        QCOMPARE(home.recorded(), QStringList({"second init"}));
    }

    // A library whose loading hangs is given up when the limit passes (a
    // short one here; the window waits ten seconds).
    void hangingLoadIsGivenUp() {
        const QString reason = ProbePluginLibrary(QUARROW_PLUGIN_PROBE, QUARROW_TEST_PLUGINS "/hang_on_load.so", 300);
        QCOMPARE(reason, QString("loading it did not finish within 0.3 seconds"));
    }

    // Without the checking program no library is loaded unchecked.
    void missingProbeLoadsNothing() {
        PluginHome home;
        home.add("first", "first.so");
        SetPluginProbeProgram(home.plugin("no-such-program"));
        TQueueManager engine(1);
        Run run;
        LoadPlugins(home.dataDir(), this, &engine, run.Sink());
        QCOMPARE(run.log.size(), 1);
        QVERIFY2(run.log[0].contains("could not be run"), qPrintable(run.log[0]));
        QVERIFY(LoadedPlugins().empty());
        QVERIFY(home.recorded().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlugins)
#include "test_plugins.moc"
