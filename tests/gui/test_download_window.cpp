// The window as a user meets it: an address typed into the address bar of a
// window with a fresh data directory, Download pressed, and the site copied
// from nginx on loopback: the stored files, the status panels, the progress
// window, the message log and the saved database. Closing while a download
// runs writes the queue file, and a later window continues from it. The
// address bar's server choice keeps a copy on its server unless widened, and
// an address that cannot be downloaded makes no Project and says why.
#include "support/screenshot.h"
#include "engine/queue/queue_manager.h"
#include "gui/log/log_window.h"
#include "gui/progress/wnd_progress.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/main_form.h"
#include "gui/shell/status_panels.h"
#include "projects/folder.h"
#include "shell/program_session.h"
#include "support/cli_run.h"
#include "support/project_tree_window.h"
#include "support/servers.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest>

using namespace quarrow;
using quarrow::test::NginxServer;

namespace {

// A data directory with its settings, a download directory and nginx.
struct Site {
    test::TempHome home;
    QTemporaryDir download;
    NginxServer nginx;
    QString root() const { return download.path() + "/127.0.0.1+" + QString::number(nginx.port()) + "/"; }
};

void writeSite(const NginxServer& nginx) {
    nginx.writeFile("index.html", "<html><body><a href=\"a.html\">A</a> <a href=\"b.html\">B</a>"
                                  "<img src=\"pic.gif\"></body></html>");
    nginx.writeFile("a.html", "<html><body><a href=\"deep/c.html\">C</a></body></html>");
    nginx.writeFile("b.html", "<html><body>B</body></html>");
    nginx.writeFile("deep/c.html", "<html><body>C</body></html>");
    nginx.writeFile("pic.gif", QByteArray("GIF89a\x01\x00\x01\x00", 10));
}

// Types the address and level as a user does and presses Download.
void downloadFromAddressBar(gui::TMainForm& form, const QString& address, int level) {
    auto* field = form.findChild<QLineEdit*>("edtAddress");
    auto* levelField = form.findChild<QSpinBox*>("edtLevel");
    auto* button = form.findChild<QPushButton*>("btnCreate");
    QVERIFY(field && levelField && button);
    QCOMPARE(field->text(), QString("http://"));
    QVERIFY(!button->isEnabled());
    field->selectAll();
    QTest::keyClicks(field, address);
    levelField->selectAll();
    QTest::keyClicks(levelField, QString::number(level));
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Picks the address bar's server choice with the keyboard, as a user does.
void chooseServers(QComboBox* servers, const QString& choice) {
    const int wanted = servers->findText(choice);
    QVERIFY2(wanted >= 0, qPrintable(choice));
    servers->setFocus();
    QTest::keyClick(servers, Qt::Key_Home);
    for (int i = 0; i < wanted; ++i) QTest::keyClick(servers, Qt::Key_Down);
    QCOMPARE(servers->currentText(), choice);
}

// The Projects of the tree.
QList<TDClass*> projectsOf(ProgramSession& session) {
    QList<TDClass*> projects;
    for (const auto& folder : session.tree().Folders)
        folder->ForEachNode([&](TDVClass& node) {
            if (auto* project = dynamic_cast<TDClass*>(&node)) projects << project;
        });
    return projects;
}

}  // namespace

class TestDownloadWindow : public QObject {
    Q_OBJECT
private slots:
    void addressBarDownloadsTheSite_data() {
        QTest::addColumn<QString>("typed");  // "%1" stands for host:port
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("full address, every level")
            << "http://%1/index.html" << 5
            << QStringList{"index.html", "a.html", "b.html", "pic.gif", "deep/c.html"} << QStringList{};
        QTest::newRow("no scheme, start page and what it links to")
            << "%1/index.html" << 1 << QStringList{"index.html", "a.html", "b.html", "pic.gif"}
            << QStringList{"deep/c.html"};
    }

    void addressBarDownloadsTheSite() {
        QFETCH(QString, typed);
        QFETCH(int, level);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, absent);
        Site site;
        writeSite(site.nginx);
        QVERIFY2(site.nginx.start(), qPrintable(site.nginx.errorString()));
        QVERIFY(test::writeSettings(site.home.path(), site.download.path(), "\"UseLog\"=dword:00000001\r\n"));
        const QString hostPort = "127.0.0.1:" + QString::number(site.nginx.port());
        const QString address = "http://" + hostPort + "/index.html";
        {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            downloadFromAddressBar(form, typed.arg(hostPort), level);
            QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle(), 60000);
            QTRY_COMPARE(form.panels()->Panel(0), QString("Ready"));

            for (const QString& file : stored) QVERIFY2(QFile::exists(site.root() + file), qPrintable(file));
            for (const QString& file : absent) QVERIFY2(!QFile::exists(site.root() + file), qPrintable(file));
            // The new Project is selected: its figures are in the panels.
            QCOMPARE(form.panels()->Panel(1), QString("Downloaded: %1 file(s)").arg(stored.size()));
            QCOMPARE(form.panels()->Panel(2), QString("Queue: 0 file(s)"));
            QVERIFY(form.findChild<QLineEdit*>("edtAddress")->text() == "http://");

            // One line per connection, and the connections reported there and in the log.
            gui::TWndProgress* progress = form.progressWindow();
            QCOMPARE(progress->LineCount(), form.engine().ClientCount());
            QCOMPARE(progress->Line(0).left(7), QString("HTTP0: "));
            QVERIFY(progress->Line(0) != "HTTP0: Empty");
            const QStringList log = form.logWindow()->Lines();
            QVERIFY(log.contains("HTTP0: Connecting to host 127.0.0.1..."));
            QVERIFY(log.contains("HTTP0: Read Transaction complete."));
            QVERIFY(form.close());
        }
        // The database keeps the Project with the figures of its download.
        ProgramSession again;
        again.Start();
        TDClass* project = nullptr;
        again.tree().Folders.front()->ForEachNode([&](TDVClass& node) {
            if (auto* p = dynamic_cast<TDClass*>(&node); p && p->URL == address.toStdString()) project = p;
        });
        QVERIFY(project);
        QCOMPARE(project->S200, static_cast<int>(stored.size()));
        QCOMPARE(project->Lev, level);
        QVERIFY(project->LastEnd >= project->LastStart && project->LastStart > 0);
        // A copy started from the address bar is read from disk too: its
        // stored names end in their types' extensions.
        QVERIFY(project->AdjustExtension);
    }

    // A page on one server links to a page on another (127.0.0.1 and
    // localhost are two servers to the filters, both on loopback): only a
    // copy widened to all servers asks the other one.
    void addressBarServerChoice_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("servers");  // the Project's RSrvsBx
        QTest::addColumn<bool>("followed");
        QTest::newRow("this server") << "This server" << 1 << false;
        QTest::newRow("this domain") << "This domain" << 3 << false;
        QTest::newRow("all servers") << "All servers" << 0 << true;
    }

    void addressBarServerChoice() {
        QFETCH(QString, choice);
        QFETCH(int, servers);
        QFETCH(bool, followed);
        Site site;
        NginxServer other;
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        other.writeFile("elsewhere.html", "<html><body>elsewhere</body></html>");
        const QString elsewhere = "http://localhost:" + QString::number(other.port()) + "/elsewhere.html";
        site.nginx.writeFile("index.html", ("<html><body><a href=\"a.html\">A</a> <a href=\"" + elsewhere +
                                            "\">elsewhere</a></body></html>").toUtf8());
        site.nginx.writeFile("a.html", "<html><body>A</body></html>");
        QVERIFY2(site.nginx.start(), qPrintable(site.nginx.errorString()));
        QVERIFY(test::writeSettings(site.home.path(), site.download.path()));
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* box = form.findChild<QComboBox*>("cbServers");
        QVERIFY(box);
        QCOMPARE(box->currentText(), QString("This server"));
        chooseServers(box, choice);
        downloadFromAddressBar(form, site.nginx.url("/index.html"), 2);
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle(), 60000);

        const QList<TDClass*> projects = projectsOf(session);
        QCOMPARE(projects.size(), 1);
        QCOMPARE(projects.front()->RSrvsBx, servers);
        QVERIFY(QFile::exists(site.root() + "a.html"));
        const QString otherStore = site.download.path() + "/localhost+" + QString::number(other.port());
        QCOMPARE(QFile::exists(otherStore + "/elsewhere.html"), followed);
        if (followed) QVERIFY(other.accessLog(1).filter("GET /elsewhere.html").size() == 1);
        else QCOMPARE(other.accessLog(), QStringList());
        // The choice stays for the next address.
        QCOMPARE(box->currentText(), choice);
        if (choice == "This server") {
            form.findChild<QLineEdit*>("edtAddress")->setText("https://docs.example.org/3/");  // for the picture only
            test::saveScreenshot(form.findChild<QWidget*>("AddrPanel"), "address-bar");
        }
    }

    // The server choice is there again at the next start; the first start
    // has "This server".
    void serverChoiceIsRemembered() {
        test::TempHome home;
        for (const QString expected : {"This server", "This domain"}) {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            auto* box = form.findChild<QComboBox*>("cbServers");
            QVERIFY(box);
            QCOMPARE(box->currentText(), expected);
            chooseServers(box, "This domain");
            QVERIFY(form.close());
        }
    }

    // An address that cannot be downloaded makes no Project: a message box
    // over the window names the one cause, the log keeps it, and the typed
    // text stays in the field to be corrected.
    void refusedAddressMakesNoProject_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cause");
        QTest::newRow("mistyped scheme")
            << "htp://x" << "Quarrow cannot download htp:// addresses: use http://, https://, ftp:// or file://.";
        QTest::newRow("port of letters") << "127.0.0.1:8o8o/" << "The port \"8o8o\" of 127.0.0.1 is not a port number "
                                                                 "(1 to 65535).";
    }

    void refusedAddressMakesNoProject() {
        QFETCH(QString, typed);
        QFETCH(QString, cause);
        test::TempHome home;
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int before = projectsOf(session).size();
        test::BoxAnswers boxes({QMessageBox::Ok});
        downloadFromAddressBar(form, typed, 1);
        QTRY_VERIFY(boxes.done());
        QCOMPARE(boxes.texts(), QStringList{cause});
        QCOMPARE(projectsOf(session).size(), before);
        QCOMPARE(form.findChild<QLineEdit*>("edtAddress")->text(), typed);
        QVERIFY(!form.logWindow()->Lines().filter(cause).isEmpty());
        QVERIFY(form.engine().Idle());
    }

    // Closing while a file is still arriving: the queue file keeps what was
    // left, the database keeps the Project, and the next window says where
    // the queue is and continues from it.
    void closingDuringADownloadLosesNothing() {
        Site site;
        site.nginx.writeFile("index.html", "<html><body><a href=\"big.bin\">big</a> <a href=\"more.html\">more</a>"
                                           "</body></html>");
        site.nginx.writeFile("big.bin", QByteArray(4 * 1024 * 1024, 'x'));
        site.nginx.writeFile("more.html", "<html><body>more</body></html>");
        site.nginx.addLocation("= /big.bin", "limit_rate 64k;");
        QVERIFY2(site.nginx.start(), qPrintable(site.nginx.errorString()));
        // The message log logs and sits in the bottom panel beside the progress window.
        QVERIFY(test::writeSettings(site.home.path(), site.download.path(),
                                    "\"UseLog\"=dword:00000001\r\n\"LVisible\"=dword:00000001\r\n"
                                    "\"LogWindow.Floating\"=dword:00000000\r\n"));
        const QString queueFile = QString::fromStdString(site.home.file("interrupted.dvq"));
        {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            downloadFromAddressBar(form, site.nginx.url("/index.html"), 3);
            // Closed once big.bin is the only file left: more.html has come,
            // however slowly the machine runs.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    if (form.engine().Queue().size() != 1) return false;
                    for (int i = 0; i < form.engine().ClientCount(); ++i) {
                        const TGetRec* item = form.engine().ClientItem(i);
                        if (item && QString::fromStdString(item->URL).endsWith("/big.bin")) return true;
                    }
                    return false;
                }(),
                60000);
            form.panels()->Tick();
            test::saveScreenshot(&form, "main-window-downloading");
            test::saveScreenshot(form.progressWindow(), "progress-window");
            QVERIFY(form.close());
            QVERIFY(QFile::exists(queueFile));
        }
        QVERIFY(test::readAll(queueFile.toStdString()).contains("/big.bin"));
        QVERIFY(test::readAll(site.home.file("Kelvane.dat")).contains(site.nginx.url("/index.html").toUtf8()));

        {
            ProgramSession session;
            session.Start();
            gui::TMainForm form(session);
            form.show();
            QTRY_VERIFY(!form.logWindow()->Lines().filter(queueFile).isEmpty());
            QVERIFY(form.engine().ResumeFromFile(queueFile.toStdString()).empty());
            QCOMPARE(form.engine().Queue().size(), std::size_t(1));
            QVERIFY(QString::fromStdString(form.engine().Queue().front()->URL).endsWith("/big.bin"));
            // Closed again while that file arrives: the first queue file stays as it was.
            const QByteArray first = test::readAll(queueFile.toStdString());
            QVERIFY(form.close());
            QCOMPARE(test::readAll(queueFile.toStdString()), first);
        }
        QVERIFY(test::readAll(site.home.file("interrupted-2.dvq")).contains("/big.bin"));
    }

    // A downloading Project shows its state and counts in the tree; deleted
    // with its files while a transfer runs, it stops, its files go, and the
    // window goes on working.
    void deletingADownloadingProject() {
        Site site;
        site.nginx.writeFile("index.html", "<html><body><a href=\"big.bin\">big</a> <a href=\"b.html\">b</a>"
                                           "</body></html>");
        site.nginx.writeFile("b.html", "<html><body>B</body></html>");
        site.nginx.writeFile("big.bin", QByteArray(4 * 1024 * 1024, 'x'));
        site.nginx.addLocation("= /big.bin", "limit_rate 64k;");
        QVERIFY2(site.nginx.start(), qPrintable(site.nginx.errorString()));
        QVERIFY(test::writeSettings(site.home.path(), site.download.path()));
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        downloadFromAddressBar(form, site.nginx.url("/index.html"), 3);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(site.root() + "b.html"), 60000);
        auto* tree = form.findChild<gui::ProjectTreeView*>("PrTree");
        QTest::keyClick(tree->focusWidget() ? tree->focusWidget() : tree, Qt::Key_Escape);  // the caption edit
        const QModelIndex index = tree->currentIndex();
        QVERIFY(index.isValid());
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), QString("Downloading"));
        QTRY_VERIFY(index.data().toString().contains(QRegularExpression(R"(  \(\d+ / \d+\)$)")));
        QVERIFY(form.actions().miDStop->isEnabled());
        test::saveScreenshot(&form, "projects-tab-downloading");

        form.activateWindow();
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        test::BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Yes});
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(boxes.seen().size(), 2);
        QCOMPARE(session.tree().Folders.front()->Children.size(), std::size_t(0));
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle(), 60000);
        QVERIFY(!QFile::exists(site.root() + "index.html"));
        QVERIFY(!QFile::exists(site.root() + "b.html"));
        QVERIFY(!form.actions().miDStop->isEnabled());
        // The window goes on: the same address downloads again.
        downloadFromAddressBar(form, site.nginx.url("/b.html"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle(), 60000);
        QVERIFY(QFile::exists(site.root() + "b.html"));
    }

    // The progress window's pop-up "Cancel" on a connection's line aborts
    // that transfer; the rest of the download goes on and ends.
    void cancelOneTransfer() {
        Site site;
        site.nginx.writeFile("index.html", "<html><body><a href=\"big.bin\">big</a></body></html>");
        site.nginx.writeFile("big.bin", QByteArray(4 * 1024 * 1024, 'x'));
        site.nginx.addLocation("= /big.bin", "limit_rate 64k;");
        QVERIFY2(site.nginx.start(), qPrintable(site.nginx.errorString()));
        QVERIFY(test::writeSettings(site.home.path(), site.download.path()));
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        downloadFromAddressBar(form, site.nginx.url("/index.html"), 3);
        int slot = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int i = 0; i < form.engine().ClientCount(); ++i) {
                    const TGetRec* item = form.engine().ClientItem(i);
                    if (item && QString::fromStdString(item->URL).endsWith("/big.bin")) slot = i;
                }
                return slot >= 0;
            }(),
            60000);
        auto* list = form.progressWindow()->findChild<QListView*>("lbProgress");
        QVERIFY(list);
        const QPoint at = list->visualRect(list->model()->index(slot, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &click);
        QCOMPARE(list->currentIndex().row(), slot);
        auto* cancel = form.progressWindow()->findChild<QAction*>("pmiCancel");
        QVERIFY(cancel);
        cancel->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle(), 60000);
        QCOMPARE(form.progressWindow()->Line(slot), QString("HTTP%1: Aborted.").arg(slot));
        QVERIFY(QFile::exists(site.root() + "index.html"));
        QVERIFY(!QFile::exists(site.root() + "big.bin"));
    }

    // A page renderer's line shows the page it renders below the
    // connections' lines and goes back to idle; renderers that never
    // reported have no line.
    void renderLines() {
        test::TempHome home;
        QTemporaryDir download;
        QVERIFY(test::writeSettings(home.path(), download.path()));
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        auto* list = form.progressWindow()->findChild<QListView*>("lbProgress");
        QVERIFY(list);
        const int connections = form.engine().ClientCount();
        QCOMPARE(list->model()->rowCount(), connections);
        auto shown = [&](int renderer) {
            return list->model()->index(connections + renderer, 0).data().toString();
        };
        form.engine().OnRenderChanged(1, "http://127.0.0.1/app.html");
        QTRY_COMPARE(list->model()->rowCount(), connections + 2);
        QCOMPARE(shown(0), QString("Render 1: Empty"));
        QCOMPARE(shown(1), QString("Render 2: http://127.0.0.1/app.html"));
        form.engine().OnRenderChanged(1, "");
        QTRY_COMPARE(shown(1), QString("Render 2: Empty"));
        QCOMPARE(list->model()->rowCount(), connections + 2);
        QCOMPARE(form.progressWindow()->Line(connections - 1), QString("HTTP%1: Empty").arg(connections - 1));
    }
};

QTEST_MAIN(TestDownloadWindow)
#include "test_download_window.moc"
