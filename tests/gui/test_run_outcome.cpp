// How a run ends, as the window shows it: a start page that was never
// stored (a host that does not exist, a port that refuses) gives the Project
// a failed picture and a hint that names the cause, and Browse says there is
// nothing to see; missing files give a partly failed one; an update of an
// unchanged site counts its files as not modified, apart from downloaded
// ones. The log has a line when a run starts and its summary when it ends.
#include "engine/queue/queue_manager.h"
#include "gui/log/log_window.h"
#include "gui/progress/wnd_progress.h"
#include "gui/projects/project_commands.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/icons.h"
#include "gui/shell/main_form.h"
#include "gui/shell/status_panels.h"
#include "projects/folder.h"
#include "shell/program_session.h"
#include "support/cli_run.h"
#include "support/project_tree_window.h"
#include "support/screenshot.h"
#include "support/servers.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTcpServer>
#include <QtTest>

using namespace quarrow;
using quarrow::test::NginxServer;

namespace {

// The log docked in the bottom panel, as a user who reads it keeps it.
const char* const kLogShown = "\"LVisible\"=dword:00000001\r\n\"LogWindow.Floating\"=dword:00000000\r\n";

// Types the address and level as a user does and presses Download.
void downloadFromAddressBar(gui::TMainForm& form, const QString& address, int level) {
    auto* field = form.findChild<QLineEdit*>("edtAddress");
    auto* levelField = form.findChild<QSpinBox*>("edtLevel");
    auto* button = form.findChild<QPushButton*>("btnCreate");
    QVERIFY(field && levelField && button);
    field->selectAll();
    QTest::keyClicks(field, address);
    levelField->selectAll();
    QTest::keyClicks(levelField, QString::number(level));
    QTest::mouseClick(button, Qt::LeftButton);
}

TDClass* projectOf(ProgramSession& session, const QString& address) {
    TDClass* found = nullptr;
    for (const auto& folder : session.tree().Folders)
        folder->ForEachNode([&](TDVClass& node) {
            if (auto* p = dynamic_cast<TDClass*>(&node); p && p->URL == address.toStdString()) found = p;
        });
    return found;
}

QImage picture(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// A port on loopback that nothing listens on: taken from the system, then let go.
quint16 refusingPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// What the tree shows of a Project: picture, hint and the word a screen reader says.
struct NodeLook {
    QImage Picture;
    QString Hint, Description;
};

NodeLook lookOf(gui::TMainForm& form, const TDClass* project) {
    const QModelIndex index = form.projectCommands()->model()->IndexOf(project);
    return {picture(index.data(Qt::DecorationRole).value<QIcon>()), index.data(Qt::ToolTipRole).toString(),
            index.data(Qt::AccessibleDescriptionRole).toString()};
}

}  // namespace

class TestRunOutcome : public QObject {
    Q_OBJECT
private slots:
    void startPageNotStored_data() {
        QTest::addColumn<QString>("address");  // "%1" stands for a refusing port
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("failure");
        QTest::newRow("unknown host") << "http://nosuch.invalid/index.html" << "Host nosuch.invalid not found."
                                      << "1 look-up failed";
        QTest::newRow("refused port") << "http://127.0.0.1:%1/index.html"
                                      << "Connection refused by 127.0.0.1:%1." << "1 refused";
    }

    void startPageNotStored() {
        QFETCH(QString, address);
        QFETCH(QString, cause);
        QFETCH(QString, failure);
        const quint16 port = refusingPort();
        QVERIFY(port != 0);
        if (address.contains("%1")) {
            address = address.arg(port);
            cause = cause.arg(port);
        }
        test::TempHome home;
        QTemporaryDir download;
        QVERIFY(test::writeSettings(home.path(), download.path(), kLogShown));
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.resize(1180, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.engine().RetryDelayMs = 10;  // a refused port is asked twice
        downloadFromAddressBar(form, address, 1);
        TDClass* project = projectOf(session, address);
        QVERIFY(project);
        // The new Project's caption opens for editing; the user keeps it as it is.
        if (auto* editor = form.findChild<gui::ProjectTreeView*>()->findChild<QLineEdit*>())
            QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle() && project->QueuedCount == 0, 60000);

        // The picture is the failed one, not the finished one; the hint says why.
        const NodeLook look = lookOf(form, project);
        QCOMPARE(look.Picture, picture(gui::FailedIcon()));
        QVERIFY(look.Picture != picture(gui::PartlyFailedIcon()));
        QCOMPARE(look.Hint, address + "\nFailed: " + cause);
        QCOMPARE(look.Description, "Failed: " + cause);
        // Selected, it says so in the status bar too.
        QCOMPARE(form.panels()->Hint(), "Failed: " + cause);

        const QStringList log = form.logWindow()->Lines();
        QVERIFY2(log.contains("Started: " + address), qPrintable(log.join('\n')));
        const QRegularExpression summary("^" + QRegularExpression::escape(address) +
                                         ": Done: 0 files, 0 B in \\d+\\.\\d s \\(0 B/s\\); failures: " + failure +
                                         "$");
        QCOMPARE(log.filter(summary).size(), 1);
        QVERIFY(log.indexOf(summary) > log.indexOf("Started: " + address));
        QVERIFY(log.contains(address + ": the start page was not stored: " + cause));

        // Once the queue is empty, no connection line keeps telling the failure.
        QTRY_VERIFY(form.progressWindow()->LineCount() > 0 &&
                    form.progressWindow()->Line(0) == "HTTP0: Empty");
        for (int slot = 0; slot < form.progressWindow()->LineCount(); ++slot)
            QVERIFY2(form.progressWindow()->Line(slot).endsWith(": Empty"),
                     qPrintable(form.progressWindow()->Line(slot)));

        // Browse has nothing to show and says so, with the reason: in the
        // browser pane, or in a box when the pane is switched off.
        const QString nothing =
            "Nothing of Project \"" + address + "\" has been stored yet.\nIts last run failed: " + cause;
        form.actions().tbBrowse->trigger();
        test::saveScreenshot(&form, QTest::currentDataTag()[0] == 'u' ? "run-failed" : "run-refused");
        auto* notice = form.findChild<QLabel*>("lblBrowserHint");
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(), nothing);
        form.actions().miVInternalBrowser->trigger();
        QVERIFY(!form.actions().miVInternalBrowser->isChecked());
        test::BoxAnswers answers({QMessageBox::Ok});
        form.actions().tbBrowse->trigger();
        QTRY_VERIFY(answers.done());
        QCOMPARE(answers.texts(), QStringList{nothing});
        QCOMPARE(answers.unexpected(), 0);
    }

    // A page stored with a link that is not there: partly failed, and the
    // hint counts what failed.
    void missingFilesArePartlyFailed() {
        test::TempHome home;
        QTemporaryDir download;
        NginxServer nginx;
        nginx.writeFile("index.html",
                        "<html><body><a href=\"a.html\">A</a> <a href=\"gone.html\">gone</a></body></html>");
        nginx.writeFile("a.html", "<html><body>A</body></html>");
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        QVERIFY(test::writeSettings(home.path(), download.path()));
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        const QString address = nginx.url("/index.html");
        downloadFromAddressBar(form, address, 2);
        TDClass* project = projectOf(session, address);
        QVERIFY(project);
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle() && project->QueuedCount == 0, 60000);

        const NodeLook look = lookOf(form, project);
        QCOMPARE(look.Picture, picture(gui::PartlyFailedIcon()));
        QVERIFY(look.Picture != picture(gui::FailedIcon()));
        QCOMPARE(look.Hint, address + "\nPartly failed: 1 not found.");
        const QStringList log = form.logWindow()->Lines();
        QCOMPARE(log.filter(QRegularExpression("^" + QRegularExpression::escape(address) +
                                               ": Done: 2 files, .* failures: 1 not found$"))
                     .size(),
                 1);
        QVERIFY(log.filter("the start page was not stored").isEmpty());
        // The file that was not found is not counted as downloaded.
        QTRY_COMPARE(form.panels()->Panel(1), QString("Downloaded: 2 file(s)"));
        test::saveScreenshot(&form, "run-partly-failed");
    }

    // nginx answers the second run's conditional requests with 304: nothing
    // is downloaded, and the window says the files were not modified.
    void updateOfAnUnchangedSite() {
        test::TempHome home;
        QTemporaryDir download;
        NginxServer nginx;
        nginx.writeFile("index.html", "<html><body><a href=\"a.html\">A</a><img src=\"p.gif\"></body></html>");
        nginx.writeFile("a.html", "<html><body>A</body></html>");
        nginx.writeFile("p.gif", QByteArray("GIF89a\x01\x00\x01\x00", 10));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        QVERIFY(test::writeSettings(home.path(), download.path()));
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        const QString address = nginx.url("/index.html");
        downloadFromAddressBar(form, address, 2);
        TDClass* project = projectOf(session, address);
        QVERIFY(project);
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle() && project->QueuedCount == 0, 60000);
        auto* notModified = form.panels()->findChild<QLabel*>("StatusPanel5");
        QVERIFY(notModified);
        QTRY_COMPARE(form.panels()->Panel(1), QString("Downloaded: 3 file(s)"));
        QCOMPARE(form.panels()->Panel(5), QString());
        QVERIFY(!notModified->isVisible());

        // The same Project again: Download > Start on its selected node.
        QVERIFY(form.actions().miDStart->isEnabled());
        form.actions().miDStart->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle() && project->QueuedCount == 0 && project->DoneCount == 3, 60000);
        QCOMPARE(project->S304, 3);
        QTRY_COMPARE(form.panels()->Panel(1), QString("Downloaded: 0 file(s)"));
        QCOMPARE(form.panels()->Panel(5), QString("Not modified: 3 file(s)"));
        QTRY_VERIFY(notModified->isVisible());
        QCOMPARE(notModified->accessibleName(), QString("Not modified: 3 file(s)"));
        const QRegularExpression summary("^" + QRegularExpression::escape(address) + ": Done: ");
        const QStringList summaries = form.logWindow()->Lines().filter(summary);
        QCOMPARE(summaries.size(), 2);
        QVERIFY2(summaries[0].startsWith(address + ": Done: 3 files, "), qPrintable(summaries[0]));
        QVERIFY2(summaries[1].startsWith(address + ": Done: 3 files (3 not modified), 0 B in "),
                 qPrintable(summaries[1]));
        QVERIFY(summaries[1].endsWith("; failures: none"));
        QCOMPARE(form.logWindow()->Lines().filter("Started: " + address).size(), 2);
    }
};

QTEST_MAIN(TestRunOutcome)
#include "test_run_outcome.moc"
