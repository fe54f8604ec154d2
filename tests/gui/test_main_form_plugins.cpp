// Plug-ins in the window: started while the window is made, with the
// program's own settings; a library that crashes while loading is reported
// in the message log and the window lives on; QWPDone when it goes.
#include "config/settings.h"
#include "gui/log/log_window.h"
#include "gui/shell/main_form.h"
#include "gui/shell/single_instance.h"
#include "shell/plugin_probe.h"
#include "shell/plugins.h"
#include "shell/program_session.h"
#include "support/cli_run.h"
#include "support/local_listener.h"
#include "support/screenshot.h"
#include "support/test_support.h"

#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace quarrow;

class TestMainFormPlugins : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { FreePlugins(); }

    void windowStartsAndStopsPlugins() {
        test::TempHome home;
        const QString record = QString::fromStdString(home.file("settings.txt"));
        qputenv("QUARROW_SETTINGS_LOG", record.toUtf8());
        SetPluginProbeProgram(QUARROW_PLUGIN_PROBE);
        QVERIFY(QDir(QString::fromStdString(home.path())).mkdir("plug-ins"));
        const QString folder = QString::fromStdString(home.file("plug-ins/"));
        QVERIFY(QFile::copy(QUARROW_TEST_PLUGINS "/abort_on_load.so", folder + "broken.so"));
        QVERIFY(QFile::copy(QUARROW_EXAMPLE_PLUGIN, folder + "settings_logger.so"));
        {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const QStringList logged = QString::fromUtf8(test::readAll(record.toStdString())).split('\n');
            QCOMPARE(logged.value(0), QString("QWPInit"));
            QVERIFY(logged.contains("PathPrefix=" + QString::fromStdString(Params.PathPrefix)));
            QVERIFY(logged.contains("HTTPPort=" + QString::number(Params.HTTPPort)));
            QVERIFY(logged.contains("HTTPCount=" + QString::number(Params.HTTPCount)));
            QVERIFY(logged.contains("DefaultDoc=" + QString::fromStdString(Params.DefaultDoc)));
            QVERIFY(!logged.contains("QWPDone"));

            // The crash took only the checking process: the window works and says why.
            const QStringList lines = form.logWindow()->Lines().filter("broken.so");
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].endsWith(": not loaded: it crashed while loading (Aborted)"), qPrintable(lines[0]));
            QCOMPARE(form.findChild<QTreeView*>("PrTree")->model()->rowCount(), 1);
            // The program never fills or shows the plug-ins menu itself.
            auto* menu = form.menuBar()->findChild<QMenu*>("miPlugins");
            QVERIFY(menu);
            QVERIFY(!menu->menuAction()->isVisible());
            QVERIFY(menu->actions().isEmpty());
            form.actions().miVLog->trigger();
            QVERIFY(form.logWindow()->isVisible());
            test::saveScreenshot(form.logWindow(), "main_form_plugin_crash_reported");
            QVERIFY(form.close());
        }
        const QStringList logged = QString::fromUtf8(test::readAll(record.toStdString())).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(logged.last(), QString("QWPDone"));
        QCOMPARE(logged.count("QWPInit"), 1);
        qunsetenv("QUARROW_SETTINGS_LOG");
    }

    // The program itself: it finds its checking program beside it, shuts the
    // plug-ins down when its window closes and releases them as it ends,
    // the one without QWPInit too.
    void programReleasesPluginsAtItsEnd() {
        test::TempHome home;
        QTemporaryDir download;
        QVERIFY(test::writeSettings(home.path(), download.path(), "\"Splash Window\"=dword:00000000\r\n"));
        QVERIFY(QDir(QString::fromStdString(home.path())).mkdir("plug-ins"));
        const QString folder = QString::fromStdString(home.file("plug-ins/"));
        QVERIFY(QFile::copy(QUARROW_TEST_PLUGINS "/first.so", folder + "a.so"));
        QVERIFY(QFile::copy(QUARROW_TEST_PLUGINS "/done_only.so", folder + "b.so"));
        const std::string record = home.file("record.txt");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUARROW_TEST_PLUGIN_LOG", QString::fromStdString(record));
        QProcess window;
        window.setProcessEnvironment(env);
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        window.start(QUARROW_GUI, {});
        QVERIFY(window.waitForStarted());
        // Once a second copy has handed its (empty) command line over, the
        // window runs its event loop and SIGTERM closes it as the user would.
        const QString server = gui::SingleInstance(QString::fromStdString(home.path())).ServerName();
        QTRY_VERIFY_WITH_TIMEOUT(test::listening(server) || window.state() == QProcess::NotRunning, 60000);
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QUARROW_GUI, {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(test::readAll(record), QByteArray("first init\n"));
        window.terminate();
        QVERIFY(window.waitForFinished(60000));
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(test::readAll(record)).split('\n', Qt::SkipEmptyParts),
                 QStringList({"first init", "first done", "done_only done", "first released", "done_only released"}));
    }
};

QTEST_MAIN(TestMainFormPlugins)
#include "test_main_form_plugins.moc"
