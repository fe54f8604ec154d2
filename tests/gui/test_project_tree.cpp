// The Projects tab driven as a user drives it: cut and paste between
// folders, copy and paste within the tree and between two copies of the
// program through the clipboard text, drag and drop, rename in place, new
// Projects and folders, find, and which commands each selection enables.
#include "support/project_tree_window.h"
#include "support/cli_run.h"
#include "support/screenshot.h"

#include "gui/dialogs/folder_name_check.h"
#include "gui/shell/main_actions.h"
#include "gui/shell/status_panels.h"
#include "projects/templates.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace quarrow;
using test::ProjectTreeWindow;

namespace {

const std::vector<test::ProjectSpec> kTree = {
    {"Alpha", "One"}, {"Alpha", "Two"}, {"Beta", "Three"}, {"Beta", "Four"}, {"Gamma", nullptr}};

// What a drag of one node to another delivers to the tree: true when the
// tree took the drop.
bool dragOnto(ProjectTreeWindow& w, const QString& dragged, const QString& target, Qt::KeyboardModifiers keys = {}) {
    std::unique_ptr<QMimeData> data(w.model()->mimeData({w.model()->IndexOf(w.find(dragged))}));
    const QPoint at = w.rectOf(target).center();
    QWidget* viewport = w.tree->viewport();
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

// The pop-up menu of a node, opened as a right click opens it: the visible
// items, "(off)" after a disabled one.
QStringList popupItems(ProjectTreeWindow& w, const QString& caption) {
    QStringList items;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        look.stop();
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                items << QString(action->text()).remove('&') + (action->isEnabled() ? "" : " (off)");
        menu->close();
    });
    look.start(5);
    const QPoint at = w.rectOf(caption).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w.tree->viewport(), &event);
    return items;
}

// The New button's drop-down menu, opened by its arrow as a user opens it:
// its items, "-" for a separator and "[heading]" for a section heading.
QStringList newMenuItems(ProjectTreeWindow& w) {
    auto* button = w.form->findChild<QToolButton*>("tbNew");
    if (!button || !button->menu()) return {"no New button with a menu"};
    QStringList items;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        look.stop();
        for (QAction* action : menu->actions()) {
            if (!action->isVisible()) continue;
            const QString text = QString(action->text()).remove('&').trimmed();
            if (action->isSeparator()) items << (text.isEmpty() ? "-" : "[" + text + "]");
            else items << text;
        }
        menu->close();
    });
    look.start(5);
    button->showMenu();
    return items;
}

}  // namespace

class TestProjectTree : public QObject {
    Q_OBJECT
private slots:
    void init() { QGuiApplication::clipboard()->clear(); }

    // The New menu lists the templates under a heading only when there is
    // more than the default one.
    void newMenuListsTemplates() {
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        QCOMPARE(Templates.size(), size_t(1));
        const QStringList alone = newMenuItems(w);
        QCOMPARE(alone, (QStringList{"Project...", "Folder"}));

        auto blog = std::make_unique<TDClass>();
        blog->ResetToDefaults();
        blog->Caption = "Blog";
        Templates.push_back(std::move(blog));
        const QStringList two = newMenuItems(w);
        Templates.pop_back();
        QCOMPARE(two, (QStringList{"Project...", "Folder", "[Templates]", "", "Blog"}));
    }

    // Cut keeps the Project's identifier; the move is saved even while a
    // command-line download adds a Project to the same data directory.
    void cutAndPasteBetweenFolders() {
        test::TempHome home;
        test::WriteProjectTree(kTree);
        QTemporaryDir pages;
        QVERIFY(test::writeAll(pages.path().toStdString() + "/index.html", "<html><body>hello</body></html>"));
        int iid = 0;
        {
            ProjectTreeWindow w;
            iid = w.project("Two")->IID;
            w.click("Two");
            test::BoxAnswers boxes({});
            w.press("tbCut1");
            QCOMPARE(boxes.unexpected(), 0);  // a cut asks nothing about a Project without files
            QCOMPARE(w.children("Alpha"), QStringList{"One"});
            QVERIFY(QGuiApplication::clipboard()->text().startsWith("[Object]\r\nType=0\r\n"));
            w.click("Gamma");
            w.press("tbPaste1");
            QCOMPARE(w.children("Gamma"), QStringList{"Two"});
            QCOMPARE(w.project("Two")->IID, iid);
            QCOMPARE(w.tree->CurrentNode(), w.find("Two"));

            // Another process saves meanwhile; both changes survive.
            const test::CliRun cli = test::runCli({"get", "file://" + pages.path() + "/index.html", "--folder", "Cli",
                                                   "-o", pages.path() + "/out", "-q"});
            QVERIFY2(cli.status == 0, qPrintable(cli.err));
            QVERIFY(w.form->SaveChanges());
        }
        const QStringList saved = test::SavedTree();
        QVERIFY2(saved.contains("Gamma/Two") && !saved.contains("Alpha/Two"), qPrintable(saved.join(", ")));
        QVERIFY2(saved.contains("Cli"), qPrintable(saved.join(", ")));
    }

    // A copy pasted into the same tree is a new Project (a new identifier,
    // also for every Project inside a copied folder).
    void copyAndPasteWithinTheTree() {
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        const int one = w.project("One")->IID;
        w.click("One");
        w.press("tbCopy1");
        w.click("Four");  // a Project's folder receives
        w.press("tbPaste1");
        QCOMPARE(w.children("Beta"), (QStringList{"Three", "Four", "One"}));
        QCOMPARE(w.children("Alpha"), (QStringList{"One", "Two"}));
        const int copy = dynamic_cast<TDClass*>(w.folder("Beta")->Children.back().get())->IID;
        QVERIFY(copy != one);

        w.click("Alpha");
        w.press("tbCopy1");
        w.press("tbPaste1");  // a folder comes at the top level, its Projects renumbered
        QCOMPARE(w.topFolders(), (QStringList{"Alpha", "Beta", "Gamma", "Alpha"}));
        std::set<int> iids;
        int projects = 0;
        for (const auto& top : w.session.tree().Folders)
            top->ForEachNode([&](TDVClass& node) {
                if (auto* p = dynamic_cast<TDClass*>(&node)) {
                    iids.insert(p->IID);
                    ++projects;
                }
            });
        QCOMPARE(static_cast<int>(iids.size()), projects);
        QCOMPARE(w.tree->CurrentNode(), w.session.tree().Folders.back().get());

        // Text that is not object text is an address: a Project, not started.
        QGuiApplication::clipboard()->setText("example.test/page");
        w.click("Gamma");
        w.press("tbPaste1");
        TDClass* pasted = w.project("http://example.test/page");
        QVERIFY(pasted);
        QCOMPARE(pasted->URL, std::string("http://example.test/page"));
        QCOMPARE(pasted->LastStart, 0.0);
        QCOMPARE(w.children("Gamma"), QStringList{"http://example.test/page"});
    }

    // A folder that holds an object of a type this version does not know
    // (read from the database) is copied and pasted with it, without a word.
    void copiedFolderKeepsObjectsOfUnknownTypes() {
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        const std::string unknown = "[Object]\r\nType=7\r\nShape=a=b\r\n";
        w.folder("Alpha")->Kept.push_back({unknown, 1});
        w.click("Alpha");
        w.press("tbCopy1");
        QVERIFY(QGuiApplication::clipboard()->text().contains(QString::fromStdString(unknown)));
        test::BoxAnswers boxes({QMessageBox::Ok});
        w.press("tbPaste1");
        QCOMPARE(w.topFolders(), (QStringList{"Alpha", "Beta", "Gamma", "Alpha"}));
        QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().isEmpty() ? QString() : boxes.seen().front().Text));
        const TDContainer& pasted = *w.session.tree().Folders.back();
        QCOMPARE(pasted.Children.size(), size_t(2));
        QCOMPARE(pasted.Kept.size(), size_t(1));
        QCOMPARE(pasted.Kept.front().Text, unknown);
        QCOMPARE(pasted.Kept.front().Before, size_t(1));
    }

    // Two copies of the program on two data directories: what one copies
    // is plain text that the other pastes, also after an edit by hand.
    void copyBetweenTwoRunningCopies() {
        QString text;
        {
            test::TempHome first;
            test::WriteProjectTree(kTree);
            ProjectTreeWindow w;
            w.project("Three")->Lev = 4;
            w.click("Three");
            w.press("tbCopy1");
            text = QGuiApplication::clipboard()->text();
        }
        QVERIFY(text.startsWith("[Object]\r\nType=0\r\nIID="));
        QVERIFY(text.contains("\r\nCaption=Three\r\nURL=http://Three.test/\r\n"));
        QVERIFY(text.endsWith("\r\n") && !text.contains("Stream 1.1 File"));

        test::TempHome second;
        test::WriteProjectTree({{"Mine", "Own"}});
        {
            ProjectTreeWindow w;
            w.click("Own");
            w.press("tbPaste1");
            QCOMPARE(w.children("Mine"), (QStringList{"Own", "Three"}));
            QCOMPARE(w.project("Three")->Lev, 4);
            QVERIFY(w.project("Three")->IID != w.project("Own")->IID);
            // The same text as a text editor leaves it after a change of caption.
            QString edited = text;
            edited.replace("Caption=Three", "Caption=Edited by hand");
            QGuiApplication::clipboard()->setText(edited);
            w.press("tbPaste1");
            QCOMPARE(w.children("Mine"), (QStringList{"Own", "Three", "Edited by hand"}));
            QVERIFY(w.form->SaveChanges());
        }
        QCOMPARE(test::SavedTree(), (QStringList{"Mine", "Mine/Own", "Mine/Three", "Mine/Edited by hand"}));
    }

    void dragAndDrop_data() {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("topLevel");
        QTest::addColumn<QStringList>("alpha");
        QTest::addColumn<QStringList>("beta");
        const QStringList top{"Alpha", "Beta", "Gamma"};
        QTest::newRow("project onto folder") << "One" << "Beta" << false << true << top << QStringList{"Two"}
                                             << QStringList{"Three", "Four", "One"};
        QTest::newRow("project onto project") << "Two" << "Four" << false << true << top << QStringList{"One"}
                                              << QStringList{"Three", "Two", "Four"};
        QTest::newRow("project onto its neighbour") << "Two" << "One" << false << true << top
                                                    << QStringList{"Two", "One"} << QStringList{"Three", "Four"};
        QTest::newRow("folder onto folder") << "Gamma" << "Alpha" << false << true
                                            << QStringList{"Gamma", "Alpha", "Beta"} << QStringList{"One", "Two"}
                                            << QStringList{"Three", "Four"};
        QTest::newRow("folder onto project") << "Gamma" << "Three" << false << false << top
                                             << QStringList{"One", "Two"} << QStringList{"Three", "Four"};
        QTest::newRow("folder onto project, Ctrl") << "Gamma" << "Four" << true << true << QStringList{"Alpha", "Beta"}
                                                   << QStringList{"One", "Two"}
                                                   << QStringList{"Three", "Gamma", "Four"};
        QTest::newRow("folder onto itself") << "Alpha" << "Alpha" << false << false << top
                                            << QStringList{"One", "Two"} << QStringList{"Three", "Four"};
    }
    void dragAndDrop() {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, ctrl);
        QFETCH(bool, accepted);
        QFETCH(QStringList, topLevel);
        QFETCH(QStringList, alpha);
        QFETCH(QStringList, beta);
        test::TempHome home;
        test::WriteProjectTree(kTree);
        {
            ProjectTreeWindow w;
            w.session.window().ExtendX = true;  // sub-folders allowed
            QCOMPARE(dragOnto(w, dragged, target, ctrl ? Qt::ControlModifier : Qt::NoModifier), accepted);
            QCOMPARE(w.topFolders(), topLevel);
            QCOMPARE(w.children("Alpha"), alpha);
            QCOMPARE(w.children("Beta"), beta);
            // The view shows the tree as it is stored.
            QCOMPARE(w.model()->rowCount(), topLevel.size());
            for (int row = 0; row < topLevel.size(); ++row)
                QCOMPARE(w.model()->index(row, 0).data().toString(), topLevel[row]);
            if (accepted) QCOMPARE(w.tree->CurrentNode(), w.find(dragged));
            QVERIFY(w.form->SaveChanges());
        }
        const QStringList saved = test::SavedTree();
        for (const QString& caption : alpha) QVERIFY2(saved.contains("Alpha/" + caption), qPrintable(saved.join(", ")));
    }

    // F2 edits the caption in place; New makes a Project from the default
    // template (the properties dialog may cancel it); "&Folder" a folder.
    void renameAndCreate() {
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        w.click("Two");
        QTest::keyClick(w.tree, Qt::Key_F2);
        auto* editor = w.tree->findChild<QLineEdit*>();
        QVERIFY(editor && editor->isVisible());
        editor->selectAll();
        QTest::keyClicks(editor, "Second");
        QTest::keyClick(editor, Qt::Key_Return);  // the view takes the text on its next turn
        QTRY_COMPARE(w.children("Alpha"), (QStringList{"One", "Second"}));

        w.commands->EditNewProject = nullptr;
        w.press("tbNew");  // no dialog connected: the template as it is
        TDClass* first = w.project("http://");
        QVERIFY(first);
        QCOMPARE(w.children("Alpha").last(), QString("http://"));
        const int firstIID = first->IID;
        w.commands->EditNewProject = [](TDClass&) { return false; };
        w.press("tbNew");
        QCOMPARE(w.children("Alpha").size(), 3);
        w.commands->EditNewProject = [](TDClass& project) {
            project.Caption = "From the dialog";
            project.URL = "site.test\\docs";
            return true;
        };
        w.click("Three");
        w.press("tbNew");
        TDClass* made = w.project("From the dialog");
        QVERIFY(made);
        QCOMPARE(made->FolderNode, w.folder("Beta"));
        QCOMPARE(made->URL, std::string("http://site.test/docs"));
        QCOMPARE(made->IID, firstIID + 1);  // the cancelled one used none

        w.commands->NewMenu()->findChild<QAction*>("mpAFolder")->trigger();
        QCOMPARE(w.topFolders().last(), QString("New Folder"));
        editor = w.tree->findChild<QLineEdit*>();
        QVERIFY(editor && editor->isVisible());
        QTest::keyClicks(editor, "Fresh");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(w.topFolders().last(), QString("Fresh"));
    }

    void find_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("found");  // empty: the "Cannot find" box
        QTest::newRow("lower case finds capitals") << "Alpha" << "thr" << false << "Three";
        QTest::newRow("match case does not") << "Alpha" << "thr" << true << "";
        QTest::newRow("match case finds its own") << "Alpha" << "Thr" << true << "Three";
        QTest::newRow("a folder") << "One" << "amm" << false << "Gamma";
        QTest::newRow("after the selected node") << "One" << "o" << false << "Two";
        QTest::newRow("no wrap around") << "Four" << "one" << false << "";
    }
    void find() {
        QFETCH(QString, start);
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(QString, found);
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        w.click(start);
        QTest::keyClick(w.form.get(), Qt::Key_F, Qt::ControlModifier);
        auto* what = w.form->findChild<QLineEdit*>("edtFindWhat");
        QVERIFY(what && what->isVisible());
        QTest::keyClicks(what, text);
        w.form->findChild<QCheckBox*>("cbMatchCase")->setChecked(matchCase);
        test::BoxAnswers boxes({QMessageBox::Ok});
        QTest::mouseClick(w.form->findChild<QPushButton*>("btnFindNext"), Qt::LeftButton);
        if (found.isEmpty()) {
            QTRY_VERIFY(boxes.done());
            QCOMPARE(boxes.seen().front().Text, QString("Cannot find matching data."));
            QCOMPARE(boxes.seen().front().Title, QString("Mirevon Quarrow 1.1 Beta 2"));
            QCOMPARE(w.tree->CurrentNode(), w.find(start));
        } else {
            QCOMPARE(w.tree->CurrentNode(), w.find(found));
            QVERIFY(boxes.seen().isEmpty());
        }
        QCOMPARE(w.form->panels()->Panel(0), QString("Ready"));
    }

    // A folder's name is one segment of the local server's addresses: an
    // in-place rename to a name that cannot be one is refused with a
    // message and the old name stays. A Project's caption is no address
    // and keeps its "/" (it is often the start address).
    void renameRefusesFolderNamesAddressesCannotCarry_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("folder with a slash") << "Alpha" << "my/site" << true;
        QTest::newRow("folder named dot dot") << "Alpha" << ".." << true;
        QTest::newRow("folder with a control character") << "Alpha" << "a\tb" << true;
        QTest::newRow("folder with what addresses encode") << "Alpha" << "a b#c%?" << false;
        QTest::newRow("Project with a slash") << "One" << "example.com/docs" << false;
    }
    void renameRefusesFolderNamesAddressesCannotCarry() {
        QFETCH(QString, node);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        TDVClass* renamed = w.find(node);
        w.click(node);
        test::BoxAnswers boxes(refused ? std::deque{QMessageBox::Ok} : std::deque<QMessageBox::StandardButton>{});
        QTest::keyClick(w.tree, Qt::Key_F2);
        auto* editor = w.tree->findChild<QLineEdit*>();
        QVERIFY(editor && editor->isVisible());
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        if (refused) {
            QTRY_VERIFY(boxes.done());
            QCOMPARE(boxes.texts(), QStringList{gui::FolderNameRefusedText()});
            QCOMPARE(QString::fromStdString(renamed->Caption), node);
        } else {
            QTRY_COMPARE(QString::fromStdString(renamed->Caption), name);
            QCoreApplication::processEvents();  // a refusal's box would come on the next turn
            QCOMPARE(boxes.seen().size(), 0);
        }
        QCOMPARE(w.model()->IndexOf(renamed).data().toString(), QString::fromStdString(renamed->Caption));
    }

    // Which commands a selection enables.
    void commandStates() {
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        const gui::MainActions& a = w.form->actions();
        // The window connects its dialogs; these checks drive the hooks themselves.
        w.commands->EditFolder = nullptr;
        w.commands->EditProject = nullptr;
        w.click("Alpha");
        for (QAction* on : {a.miFDelete, a.miECut, a.miECopy, a.miDStart, a.miFRename})
            QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));
        QVERIFY(!a.miDStop->isEnabled());
        QVERIFY(!a.miFProperties->isEnabled());  // a folder's properties need ExtendUI
        w.commands->EditFolder = [](TDContainer& folder) {
            folder.Caption = "Renamed by its dialog";
            return true;
        };
        w.session.window().ExtendUI = true;
        w.click("One");
        w.click("Alpha");
        QVERIFY(a.miFProperties->isEnabled());
        a.miFProperties->trigger();
        QCOMPARE(w.topFolders().front(), QString("Renamed by its dialog"));
        QCOMPARE(w.model()->index(0, 0).data().toString(), QString("Renamed by its dialog"));

        w.click("One");
        QVERIFY(!a.miFProperties->isEnabled());  // no Project dialog connected
        bool fromScheduler = true;
        w.commands->EditProject = [&](TDClass& project, bool scheduler) {
            fromScheduler = scheduler;
            project.Caption = "Changed";
            return true;
        };
        w.click("Two");
        QVERIFY(a.miFProperties->isEnabled());
        QTest::mouseDClick(w.tree->viewport(), Qt::LeftButton, {}, w.rectOf("Two").center());
        QVERIFY(w.project("Two"));  // double-click browses by default, it does not open the properties
        a.miFProperties->trigger();
        QVERIFY(!fromScheduler);
        QCOMPARE(w.children("Renamed by its dialog"), (QStringList{"One", "Changed"}));

        // Another tab, or focus elsewhere: Delete needs the focused tree.
        w.form->findChild<QLineEdit*>("edtAddress")->setFocus();
        QVERIFY(!a.miFDelete->isEnabled());
        QVERIFY(a.miECopy->isEnabled());
        w.form->findChild<QTabWidget*>("pgcItem")->setCurrentIndex(1);
        QVERIFY(!a.miECopy->isEnabled() && !a.miFRename->isEnabled() && !a.miDStart->isEnabled());
        w.form->findChild<QTabWidget*>("pgcItem")->setCurrentIndex(0);
        w.click("Three");
        test::saveScreenshot(w.form.get(), "projects-tab");

        // A right click acts on the node under the pointer; a folder's menu has no Browse.
        QCOMPARE(popupItems(w, "Beta"), (QStringList{"New...", "Download", "Delete", "Rename", "Properties..."}));
        QCOMPARE(w.tree->CurrentNode(), w.find("Beta"));
        w.form->activateWindow();  // the offscreen platform leaves no window active after a pop-up
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        w.tree->setFocus();
        QTRY_VERIFY(w.tree->hasFocus());
        QCOMPARE(popupItems(w, "Four"),
                 (QStringList{"Browse", "Browse with (off)", "Log In in Browser...", "New...", "Download", "Delete", "Rename",
                              "Properties..."}));
        QCOMPARE(w.tree->CurrentNode(), w.find("Four"));
    }
};

QTEST_MAIN(TestProjectTree)
#include "test_project_tree.moc"
