// The main window on the offscreen platform: its layout and names, the view
// switches and the docked windows kept across a restart, and "/close" and
// "/shutdown" once the queue is idle.
#include "support/screenshot.h"
#include "gui/log/log_window.h"
#include "gui/progress/wnd_progress.h"
#include "gui/shell/about_dialog.h"
#include "gui/shell/icons.h"
#include "gui/shell/main_form.h"
#include "gui/shell/splash_window.h"
#include "gui/shell/status_panels.h"
#include "projects/data_lock.h"
#include "projects/folder.h"
#include "shell/program_session.h"
#include "support/test_support.h"

#include <QAction>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace quarrow;

namespace {

// Another process's hold on the data directory's lock (a descriptor of its
// own conflicts with every other one, in this process too). A watchdog lets
// go after a long time, so that a window that waits for the lock gets its
// answer and the test fails instead of hanging; Expired() tells.
class ForeignLock {
public:
    explicit ForeignLock(const std::string& dir) {
        m_fd = ::open(DataDirLock::FileOf(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) closeFd();
        m_watchdog = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; })) {
                m_expired = true;
                closeFd();
            }
        });
    }
    ~ForeignLock() { Release(); }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    bool Expired() const { return m_expired; }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
            closeFd();
        }
        m_wake.notify_all();
        if (m_watchdog.joinable()) m_watchdog.join();
    }

private:
    void closeFd() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::atomic<bool> m_expired{false};
    std::atomic<int> m_fd{-1};
    std::thread m_watchdog;
};

}  // namespace

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    // The Project selected when the window closed is selected again at the
    // next start, and its commands are enabled without a click.
    void restoredSelectionEnablesItsCommands() {
        test::TempHome home;
        {
            ProgramSession session;
            session.Start();
            auto project = std::make_unique<TDClass>();
            project->ResetToDefaults();
            project->Caption = "Site";
            project->URL = "http://127.0.0.1:9/";
            project->IID = session.NewProjectIID();
            session.tree().Folders.front()->AddChild(std::move(project));
            gui::TMainForm form(session);
            form.show();
            auto* tree = form.findChild<QTreeView*>("PrTree");
            const QModelIndex site = tree->model()->index(0, 0, tree->model()->index(0, 0));
            QCOMPARE(site.data().toString(), QString("Site"));
            tree->setCurrentIndex(site);
            QVERIFY(form.close());
        }
        ProgramSession again;
        again.Start();
        gui::TMainForm form(again);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* tree = form.findChild<QTreeView*>("PrTree");
        QCOMPARE(tree->currentIndex().data().toString(), QString("Site"));
        const gui::MainActions& a = form.actions();
        for (QAction* action : {a.miFProperties, a.miFDelete, a.miFRename, a.miECut, a.miECopy})
            QTRY_VERIFY2(action->isEnabled(), qPrintable(action->objectName()));
    }

    void showsTreeAndSavesOnClose() {
        test::TempHome home;
        {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            QCOMPARE(form.windowTitle(), QString("Mirevon Quarrow 1.1 Beta 2"));
            auto* tree = form.findChild<QTreeView*>("PrTree");
            QVERIFY(tree);
            QCOMPARE(tree->model()->rowCount(), 1);
            QCOMPARE(tree->model()->index(0, 0).data().toString(), QString("Default"));
            form.resize(700, 500);
            QVERIFY(form.close());
        }
        QVERIFY(QFile::exists(QString::fromStdString(home.file("Kelvane.dat"))));
        QVERIFY(QFile::exists(QString::fromStdString(home.file("Template.dat"))));
        const QByteArray reg = test::readAll(home.file("registry.reg"));
        QVERIFY(reg.contains("\"Width\"=dword:000002bc"));
        QVERIFY(reg.contains("\"LastRunPos\"="));

        // The next start reads the same tree back.
        ProgramSession again;
        again.Start();
        QCOMPARE(again.tree().NodeCount(), 1);
        QCOMPARE(again.window().Width, 700);
    }

    // The widgets the language file and assistive tools address by name, and
    // a caption and a hint on every command.
    void partsCarryTheirNamesAndHints() {
        test::TempHome home;
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        for (const char* name : {"tbrMain", "AddrPanel", "edtAddress", "edtLevel", "cbServers", "btnCreate", "pnlBack", "pgcItem",
                                 "PrTree", "tsMap", "pnlIBMain", "StatusBar", "Gauge", "WndProgress", "LogWindow",
                                 "tbExit", "tbDownload", "tbStop1"}) {
            auto* widget = form.findChild<QWidget*>(name);
            QVERIFY2(widget, name);
            QVERIFY2(!widget->accessibleName().isEmpty(), name);
        }
        for (QAction* action : form.actions().All()) {
            QVERIFY2(!action->text().isEmpty(), qPrintable(action->objectName()));
            QVERIFY2(!action->toolTip().isEmpty() && !action->statusTip().isEmpty(), qPrintable(action->objectName()));
        }
        // One action per command: the toolbar button and the menu item are the same.
        auto* toolbar = form.findChild<QToolBar*>("tbrMain");
        QVERIFY(toolbar->actions().contains(form.actions().miDStart));
        QVERIFY(form.menuBar()->findChildren<QAction*>().size() > 0);
        QCOMPARE(form.actions().miDStart->toolTip(), QString("Download"));
        QCOMPARE(form.actions().miDStart->statusTip(), QString("Download the selected Project or folder"));
        QCOMPARE(form.actions().miFExit->toolTip(), form.actions().miFExit->statusTip());
        QCOMPARE(form.panels()->Panel(0), QString("Ready"));
        test::saveScreenshot(&form, "main-window");

        const QByteArray shots = qgetenv("QUARROW_SCREENSHOTS");
        if (!shots.isEmpty()) gui::ProgramIcon().pixmap(64, 64).save(QString::fromUtf8(shots) + "/icon.png");

        gui::SplashWindow splash;
        splash.show();
        test::saveScreenshot(&splash, "splash-window");

        gui::TdlgAbout about(&form);
        about.show();
        QCOMPARE(about.windowTitle(), QString("About Quarrow"));
        test::saveScreenshot(&about, "about-window");
    }

    // A database that cannot be read in full: the window opens with what
    // could be read, the message log says what is wrong, and closing saves
    // nothing over the file. An address the engine refuses is reported too.
    void problemsReachTheLog() {
        test::TempHome home;
        const QByteArray damaged = "Stream 1.1 File\r\nObjectsCount=3\r\n"
                                   "[Object]\r\nType=1\r\nText=Sites\r\nLevl=0\r\nDir=\r\nCount=2\r\n"
                                   "[Object]\r\nType=0\r\nIID=1\r\nCaption=Readable\r\nURL=http://127.0.0.1:9/\r\n"
                                   "[Object]\r\nType=0\r\nIID=2\r\nCaption=Broken\r\nURL=http://127.0.0.1:9/b\r\n"
                                   "S200=many\r\n";
        QVERIFY(test::writeAll(home.file("Kelvane.dat"), damaged));
        {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            const QStringList log = form.logWindow()->Lines();
            QVERIFY2(!log.filter("'many' is not a valid integer value").isEmpty(), qPrintable(log.join('\n')));
            QVERIFY(!log.filter(QString::fromStdString(home.file("Kelvane.dat"))).isEmpty());
            QCOMPARE(form.findChild<QTreeView*>("PrTree")->model()->index(0, 0).data().toString(), QString("Sites"));

            form.ProcessCommandLine({"file:///../../outside"});
            QTRY_VERIFY(!form.logWindow()->Lines().filter("cannot be downloaded").isEmpty());
            QVERIFY(form.close());
        }
        QCOMPARE(test::readAll(home.file("Kelvane.dat")), damaged);
    }

    // A Project whose start address is refused: the log names the one cause.
    void refusedStartNamesItsCause() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("Kelvane.dat"),
                               "Stream 1.1 File\r\nObjectsCount=2\r\n"
                               "[Object]\r\nType=1\r\nText=Sites\r\nLevl=0\r\nDir=\r\nCount=1\r\n"
                               "[Object]\r\nType=0\r\nIID=1\r\nCaption=Gopher\r\nURL=gopher://example.com/\r\n"));
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        form.ProcessCommandLine({"Sites/Gopher"});
        QTRY_VERIFY(!form.logWindow()
                         ->Lines()
                         .filter("The address gopher://example.com/ of Project \"Gopher\" cannot be downloaded: "
                                 "Quarrow cannot download gopher:// addresses: use http://, https://, ftp:// or "
                                 "file://.")
                         .isEmpty());
        QVERIFY(form.close());
    }

    // Each switch changes the window at once and is there again at the next start.
    void viewSwitchesPersist_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<bool>("before");
        QTest::newRow("toolbar") << "miVTToolbar" << "tbrMain" << true;
        QTest::newRow("address bar") << "miVTAddressBar" << "AddrPanel" << true;
        QTest::newRow("status bar") << "miVStatusBar" << "StatusBar" << true;
        QTest::newRow("progress panel") << "miVMPanel" << "WndProgress" << true;
        QTest::newRow("message log") << "miVLog" << "LogWindow" << false;
        QTest::newRow("text labels") << "miVTTextLabels" << "" << true;
        QTest::newRow("map tab") << "miVMap" << "" << true;
    }

    void viewSwitchesPersist() {
        QFETCH(QString, action);
        QFETCH(QString, widget);
        QFETCH(bool, before);
        test::TempHome home;
        for (int run = 0; run < 2; ++run) {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto* switchAction = form.findChild<QAction*>(action);
            QVERIFY(switchAction);
            const bool expected = run == 0 ? before : !before;
            QCOMPARE(switchAction->isChecked(), expected);
            if (!widget.isEmpty()) QCOMPARE(form.findChild<QWidget*>(widget)->isVisible(), expected);
            if (run == 0) {
                switchAction->trigger();
                if (!widget.isEmpty()) QCOMPARE(form.findChild<QWidget*>(widget)->isVisible(), !before);
            }
            QVERIFY(form.close());
        }
    }

    // A floating log window comes back floating where it was; closing the
    // progress window with its own button switches its View item off.
    void toolWindowsKeepTheirPlace() {
        test::TempHome home;
        const QRect bounds(120, 140, 420, 230);
        {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            form.actions().miVLog->trigger();
            gui::TLogWindow* log = form.logWindow();
            // The log floats until the user docks it.
            QVERIFY(log->isVisible() && log->isFloating());
            log->setGeometry(bounds);
            form.progressWindow()->close();
            QVERIFY(!form.actions().miVMPanel->isChecked());
            QVERIFY(form.close());
        }
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        QVERIFY(form.logWindow()->isFloating());
        QVERIFY(form.logWindow()->isVisible());
        QCOMPARE(form.logWindow()->geometry().size(), bounds.size());
        QVERIFY(!form.progressWindow()->isVisible());
        QVERIFY(!form.progressWindow()->isFloating());
        // Switched on again, it is back in the bottom panel.
        form.actions().miVMPanel->trigger();
        QVERIFY(form.progressWindow()->isVisible() && !form.progressWindow()->isFloating());
        QCOMPARE(form.dockWidgetArea(form.progressWindow()), Qt::BottomDockWidgetArea);
    }

    // Another process holds the data directory's lock: "Save Changes"
    // returns after a short wait, the log says so once, and the window saves
    // by itself once the lock is free.
    void saveWaitsForAnotherProcessLock() {
        test::TempHome home;
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        QVERIFY(form.SaveChanges());
        const QString database = QString::fromStdString(home.file("Kelvane.dat"));
        QVERIFY(QFile::exists(database));
        session.tree().Folders.front()->Dir = "/srv/elsewhere/";

        ForeignLock other(home.path());
        QVERIFY(other.Held());
        for (int round = 0; round < 2; ++round) form.actions().miFSaveChanges->trigger();
        QVERIFY2(!other.Expired(), "the window waited for the lock until it was let go");
        QCOMPARE(form.logWindow()->Lines().filter("another process holds the lock").size(), 1);
        QVERIFY(!test::readAll(database.toStdString()).contains("Dir=/srv/elsewhere/"));

        other.Release();
        QTRY_VERIFY_WITH_TIMEOUT(test::readAll(database.toStdString()).contains("Dir=/srv/elsewhere/"), 20000);
        QCOMPARE(form.logWindow()->Lines().filter("another process holds the lock").size(), 1);
    }

    // With iAutoSave 1 the save comes on every second minute tick; with
    // bAutoSave off never.
    void autoSave_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QList<bool>>("savedAfterTick");
        QTest::newRow("every second tick") << true << QList<bool>{false, true};
        QTest::newRow("off") << false << QList<bool>{false, false, false};
    }

    void autoSave() {
        QFETCH(bool, on);
        QFETCH(QList<bool>, savedAfterTick);
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("registry.reg"),
                               QByteArray("Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\r\n"
                                          "\"iAutoSave\"=dword:00000001\r\n\"bAutoSave\"=dword:0000000") +
                                   (on ? "1" : "0") + "\r\n"));
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        const QString database = QString::fromStdString(home.file("Kelvane.dat"));
        QVERIFY(!QFile::exists(database));
        for (bool saved : savedAfterTick) {
            form.SysTimerTimer();
            QCOMPARE(QFile::exists(database), saved);
        }
    }

    // "/close" and "/shutdown" end the program once the queue has stayed
    // idle; "/shutdown" runs the power-off command first.
    void closeAndShutdownWhenIdle_data() {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<bool>("powersOff");
        QTest::newRow("close") << "/close" << false;
        QTest::newRow("shutdown, any case") << "/SHUTDOWN" << true;
    }

    void closeAndShutdownWhenIdle() {
        QFETCH(QString, parameter);
        QFETCH(bool, powersOff);
        test::TempHome home;
        const QString marker = QString::fromStdString(home.file("powered-off"));
        qputenv("QUARROW_POWEROFF_COMMAND", ("touch " + marker).toUtf8());
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.SetCloseIdleLimit(500);
        form.ProcessCommandLine({parameter});
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 30000);
        QTRY_COMPARE(QFile::exists(marker), powersOff);
        qunsetenv("QUARROW_POWEROFF_COMMAND");
        QVERIFY(QFile::exists(QString::fromStdString(home.file("Kelvane.dat"))));
    }
};

QTEST_MAIN(TestMainForm)
#include "test_main_form.moc"
