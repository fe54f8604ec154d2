// The window's commands without a server to copy from: the command line
// (Projects by folder and name or position), the status bar's panels under a
// hint and their speed samples, the connection lines once the queue is empty,
// and Suspend with its caption.
#include "engine/queue/queue_manager.h"
#include "gui/progress/wnd_progress.h"
#include "gui/shell/main_form.h"
#include "gui/shell/status_panels.h"
#include "projects/folder.h"
#include "shell/program_session.h"
#include "support/screenshot.h"
#include "support/server_process.h"
#include "support/test_support.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QStatusTipEvent>
#include <QtTest>

using namespace quarrow;

namespace {

// Default holds "One" and "Two"; Sites holds "Alpha", "Beta" and "Gamma".
// Every address is refused by its server, so a started Project ends at once.
void writeTree(quint16 port) {
    ProgramSession session;
    session.Start();
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
    auto add = [&](TDContainer& folder, const char* caption) {
        auto project = std::make_unique<TDClass>();
        project->ResetToDefaults();
        project->Caption = caption;
        project->URL = address + caption;
        project->IID = session.NewProjectIID();
        folder.AddChild(std::move(project));
    };
    TDContainer& defaults = *session.tree().Folders.front();
    add(defaults, "One");
    add(defaults, "Two");
    TDContainer& sites = *session.AddFolder("Sites");
    for (const char* caption : {"Alpha", "Beta", "Gamma"}) add(sites, caption);
    QVERIFY(session.SaveChanges());
}

QStringList startedProjects(ProgramSession& session) {
    QStringList started;
    for (const auto& folder : session.tree().Folders)
        folder->ForEachNode([&](TDVClass& node) {
            if (auto* p = dynamic_cast<TDClass*>(&node); p && p->LastStart > 0) started << QString::fromStdString(p->Caption);
        });
    return started;
}

}  // namespace

class TestWindowCommands : public QObject {
    Q_OBJECT
private slots:
    void commandLineStartsProjects_data() {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QStringList>("started");
        QTest::newRow("folder/all, any case") << QStringList{"sites/ALL"} << QStringList{"Alpha", "Beta", "Gamma"};
        QTest::newRow("folder/position") << QStringList{"Sites/2"} << QStringList{"Gamma"};
        QTest::newRow("folder/name") << QStringList{"Sites/beta"} << QStringList{"Beta"};
        QTest::newRow("position in the first folder") << QStringList{"1"} << QStringList{"Two"};
        QTest::newRow("several, with a flag") << QStringList{"/close", "0", "Sites/0"} << QStringList{"One", "Alpha"};
        QTest::newRow("unknown folder") << QStringList{"Nowhere/all"} << QStringList{};
        QTest::newRow("position past the end") << QStringList{"Sites/3"} << QStringList{};
    }

    void commandLineStartsProjects() {
        QFETCH(QStringList, parameters);
        QFETCH(QStringList, started);
        test::TempHome home;
        test::RefusingPort refusing;
        writeTree(refusing.port());
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.engine().RetryLimit = 1;  // a refused connection is not tried again
        form.ProcessCommandLine(parameters);
        form.show();
        QTRY_VERIFY(startedProjects(session).size() == started.size() && form.engine().Idle());
        QStringList got = startedProjects(session);
        got.sort();
        started.sort();
        QCOMPARE(got, started);
    }

    // A failed run leaves no connection line with its last error once the queue is empty.
    void connectionLinesAreIdleWhenTheQueueIs() {
        test::TempHome home;
        test::RefusingPort refusing;
        writeTree(refusing.port());
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.engine().RetryLimit = 1;
        form.ProcessCommandLine({"Sites/all"});
        form.show();
        QTRY_VERIFY(startedProjects(session).size() == 3 && form.engine().Idle());
        const QAbstractItemModel* lines = form.progressWindow()->findChild<QListView*>("lbProgress")->model();
        QVERIFY(lines->rowCount() > 0);
        for (int slot = 0; slot < lines->rowCount(); ++slot)
            QTRY_COMPARE(lines->index(slot, 0).data().toString(), QStringLiteral("HTTP%1: Empty").arg(slot));
    }

    // A hint, sent as Qt sends it while the pointer rests on a control, shows
    // beside the panels; the panels stay in view with their texts.
    void panelsStayUnderAHint() {
        test::TempHome home;
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        gui::StatusPanels* panels = form.panels();
        panels->SetPanel(1, "Downloaded: 3 file(s)");
        QStatusTipEvent hint("Exit program");
        QCoreApplication::sendEvent(&form, &hint);
        QCOMPARE(panels->Hint(), QString("Exit program"));
        QCOMPARE(panels->currentMessage(), QString("Exit program"));
        for (int i = 0; i < 5; ++i) {
            auto* label = panels->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i));
            QVERIFY(label->isVisible());
            QTRY_COMPARE(label->text(), panels->Panel(i));
        }
        QCOMPARE(panels->Panel(0), QString("Ready"));
        QCOMPARE(panels->Panel(1), QString("Downloaded: 3 file(s)"));
        test::saveScreenshot(panels, "status-bar-under-a-hint");
        QStatusTipEvent none(QString{});
        QCoreApplication::sendEvent(&form, &none);
        QCOMPARE(panels->Hint(), QString());
    }

    // A screen reader reads each panel's shown text as its name, and its role as the description.
    void panelsReadAsTheyShow_data() {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("role");
        QTest::newRow("state") << 0 << "Downloading" << "State";
        QTest::newRow("files done") << 1 << "Downloaded: 559 file(s)" << "Files done";
        QTest::newRow("queue") << 2 << "Queued: 4 file(s)" << "Queue";
        QTest::newRow("size") << 3 << "Size: 12 KB" << "Size";
        QTest::newRow("speed") << 4 << "Speed: 1000 bps" << "Speed";
    }

    void panelsReadAsTheyShow() {
        QFETCH(int, panel);
        QFETCH(QString, text);
        QFETCH(QString, role);
        gui::StatusPanels panels;
        panels.show();
        auto* label = panels.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(panel));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(label);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), label->text());
        panels.SetPanel(panel, text);
        QTRY_COMPARE(label->text(), text);
        QCOMPARE(reader->text(QAccessible::Name), text);
        QCOMPARE(reader->text(QAccessible::Description), role);
    }

    // 5000 bytes in one second show as 1000 a second for five seconds, then 0.
    void speedIsTheAverageOfFiveSeconds() {
        gui::StatusPanels panels;
        panels.AddBytes(5000);
        for (int second = 0; second < 5; ++second) {
            panels.Tick();
            QCOMPARE(panels.Panel(4), QString("Speed: 1000 bps"));
        }
        panels.Tick();
        QCOMPARE(panels.Panel(4), QString("Speed: 0 bps"));
    }

    void suspendSwitchesItsCaptionAndTheStateWord() {
        test::TempHome home;
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        QAction* suspend = form.actions().miDSuspend;
        QCOMPARE(suspend->text(), QString("S&uspend"));
        suspend->trigger();
        QVERIFY(form.engine().Suspended());
        QCOMPARE(suspend->text(), QString("&Resume"));
        QCOMPARE(form.panels()->Panel(0), QString("Suspending"));
        suspend->trigger();
        QVERIFY(!form.engine().Suspended());
        QCOMPARE(suspend->text(), QString("&Suspend"));
        QCOMPARE(form.panels()->Panel(0), QString("Ready"));
    }
};

QTEST_MAIN(TestWindowCommands)
#include "test_window_commands.moc"
