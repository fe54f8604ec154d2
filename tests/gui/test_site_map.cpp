// The Map tab as a user meets it: the stored files of a download from nginx
// appear as servers, folders and files while the download runs and after
// it; in all-sites mode a folder is read from disk when it is first
// expanded; Enter and double-click open a file through the window's hook.
#include "gui/shell/main_form.h"
#include "gui/shell/status_panels.h"
#include "gui/sitemap/map_tab.h"
#include "gui/sitemap/site_map_icons.h"
#include "engine/queue/queue_manager.h"
#include "config/settings.h"
#include "shell/program_session.h"
#include "support/cli_run.h"
#include "support/screenshot.h"
#include "support/servers.h"
#include "support/test_support.h"
#include "support/project_tree_window.h"
#include "config/ui_strings.h"
#include "gui/browser/browser_commands.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/main_actions.h"
#include "search/search_index.h"
#include "search/search_writer.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QDir>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using namespace quarrow;
using quarrow::test::NginxServer;

namespace {

struct Home {
    test::TempHome home;
    QTemporaryDir download;
};

void writeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Clicks the Map tab's caption as a user does.
void openMapTab(gui::TMainForm& form) {
    auto* tabs = form.findChild<QTabWidget*>("pgcItem");
    QVERIFY(tabs);
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
}

// The captions of a node's children, as the tree shows them.
QStringList captions(QAbstractItemModel* model, const QModelIndex& parent) {
    QStringList out;
    for (int row = 0; row < model->rowCount(parent); ++row) out << model->index(row, 0, parent).data().toString();
    return out;
}

QModelIndex child(QAbstractItemModel* model, const QModelIndex& parent, const QString& caption) {
    for (int row = 0; row < model->rowCount(parent); ++row)
        if (model->index(row, 0, parent).data().toString() == caption) return model->index(row, 0, parent);
    return {};
}

// Selects a node with the mouse and presses a key on it.
void keyOn(QTreeView* tree, const QModelIndex& index, Qt::Key key) {
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    QCOMPARE(tree->currentIndex(), index);
    QTest::keyClick(tree, key);
}

// The nodes the map has placed below node (not what rowCount would place).
int placedNodes(const gui::TDirNode* node) {
    int count = 0;
    for (const auto& child : node->children) count += 1 + placedNodes(child.get());
    return count;
}

void doubleClickOn(QTreeView* tree, const QModelIndex& index) {
    tree->scrollTo(index);
    const QPoint at = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

class TestSiteMap : public QObject {
    Q_OBJECT
private slots:
    // Project mode: the Map tab shows the selected Project's stored files,
    // grows while its download runs and opens a file on Enter.
    void mapTabFollowsTheDownload() {
        Home h;
        NginxServer nginx;
        nginx.writeFile("index.html", "<html><body><a href=\"a.html\">A</a> <a href=\"deep/c.html\">C</a>"
                                      " <a href=\"pic.gif\">P</a> <a href=\"slow.bin\">S</a></body></html>");
        nginx.writeFile("a.html", "<html><body>A</body></html>");
        nginx.writeFile("deep/c.html", "<html><body>C</body></html>");
        nginx.writeFile("pic.gif", QByteArray("GIF89a\x01\x00\x01\x00", 10));
        nginx.writeFile("slow.bin", QByteArray(1024 * 1024, 'x'));
        nginx.addLocation("= /slow.bin", "limit_rate 128k;");
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        QVERIFY(test::writeSettings(h.home.path(), h.download.path()));
        const QString server = "127.0.0.1+" + QString::number(nginx.port());
        const QString root = h.download.path() + "/" + server + "/";

        ProgramSession session;
        session.Start();
        session.window().MapMode = 0;
        gui::TMainForm form(session);
        QStringList opened;
        form.mapTab()->OpenFile = [&](const QString& file) { opened << file; };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        auto* field = form.findChild<QLineEdit*>("edtAddress");
        field->selectAll();
        QTest::keyClicks(field, nginx.url("/index.html"));
        auto* level = form.findChild<QSpinBox*>("edtLevel");
        level->selectAll();
        QTest::keyClicks(level, "2");
        QTest::mouseClick(form.findChild<QPushButton*>("btnCreate"), Qt::LeftButton);
        // The pages are in while the slow file still arrives.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root + "deep/c.html") && QFile::exists(root + "pic.gif"), 30000);
        QVERIFY(!form.engine().Idle());

        openMapTab(form);
        gui::TDirTree* map = form.mapTab()->SiteMap();
        QAbstractItemModel* model = map->model();
        QVERIFY(map->isVisible());
        const QModelIndex top = model->index(0, 0);
        QCOMPARE(top.data().toString(), nginx.url("/index.html"));  // the Project's caption
        const QModelIndex serverNode = child(model, top, server);
        QVERIFY(serverNode.isValid());
        // A page on the disk joins the list once it has been parsed: one
        // still being parsed when the tab opened joins the map after.
        QTRY_COMPARE(captions(model, serverNode), QStringList({"deep", "a.html", "index.html", "pic.gif"}));
        QTRY_COMPARE(captions(model, child(model, serverNode, "deep")), QStringList{"c.html"});
        // The start page is selected.
        QCOMPARE(map->currentIndex(), child(model, serverNode, "index.html"));
        test::saveScreenshot(&form, "map-tab-downloading");

        // The slow file joins the tree when it is stored, without a rebuild.
        QTRY_VERIFY_WITH_TIMEOUT(form.engine().Idle(), 60000);
        QCOMPARE(captions(model, serverNode), QStringList({"deep", "a.html", "index.html", "pic.gif", "slow.bin"}));
        test::saveScreenshot(form.mapTab(), "map-tab");

        // Enter on a file opens it; on a folder it opens nothing.
        keyOn(map, child(model, serverNode, "a.html"), Qt::Key_Return);
        QCOMPARE(opened, QStringList{root + "a.html"});
        keyOn(map, child(model, serverNode, "deep"), Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
        doubleClickOn(map, child(model, child(model, serverNode, "deep"), "c.html"));
        QCOMPARE(opened, QStringList({root + "a.html", root + "deep/c.html"}));

        // Going back and forth with the same Project keeps the tree.
        const QModelIndex kept = child(model, serverNode, "deep");
        auto* tabs = form.findChild<QTabWidget*>("pgcItem");
        tabs->setCurrentIndex(0);
        openMapTab(form);
        QVERIFY(kept.isValid());
        QVERIFY(form.close());
    }

    // Project mode over a folder of many stored files: a folder's files are
    // placed when it is first opened, in order, and no other folder's files
    // are looked at; Find reaches a file in a folder never opened; files a
    // download stores join their folders once, opened or not.
    void projectFoldersFilledAsOpened() {
        Home h;
        NginxServer nginx;
        nginx.writeFile("index.html", "<html><body><a href=\"pages/new.html\">N</a>"
                                      " <a href=\"pages/page0042.html\">P</a>"
                                      " <a href=\"more/later.html\">L</a></body></html>");
        nginx.writeFile("pages/new.html", "<p>new</p>");
        nginx.writeFile("pages/page0042.html", "<p>42</p>");
        nginx.writeFile("more/later.html", "<p>later</p>");
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        QVERIFY(test::writeSettings(h.home.path(), h.download.path()));
        QVERIFY(test::writeOneProjectDatabase(h.home.path(), h.download.path(),
                                              {"URL=" + nginx.url("/index.html"), "Lev=2"}));
        const QString server = "127.0.0.1+" + QString::number(nginx.port());
        const QString site = h.download.path() + "/" + server + "/";

        // An earlier run stored 5,000 pages, and names whose order without
        // regard to case is not the list's; one of them is gone from the disk.
        QStringList pages{"A.html", "b.html"};
        for (int i = 0; i < 5000; ++i) {
            if (i == 100) pages << "page0100.HTML";
            pages << QString("page%1.html").arg(i, 4, 10, QChar('0'));
        }
        pages << "Zebra.html";
        QStringList stored{site + "index.html", site + "more/x.html", site + "archive/2019/Needle.txt",
                           site + "pages/sub/deep.html"};
        for (const QString& page : pages) stored << site + "pages/" + page;
        for (const QString& file : stored) writeFile(file);
        stored << site + "pages/gone.html";
        stored.sort();
        QVERIFY(test::writeAll(h.home.file("1.map"), (stored.join("\r\n") + "\r\n").toUtf8()));

        ProgramSession session;
        session.Start();
        session.window().MapMode = 0;
        gui::TMainForm form(session);
        form.resize(700, 600);
        gui::TDirTree* map = form.mapTab()->SiteMap();
        gui::TDirTreeModel& nodes = map->Model();
        // The folders whose files had their pictures looked up.
        QStringList looked;
        nodes.OnGetIndex = [&, icons = nodes.OnGetIndex](const QString& path, const QString& name, int& index,
                                                         QString& mime) {
            if (!looked.contains(path)) looked << path;
            icons(path, name, index, mime);
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* projects = form.findChild<gui::ProjectTreeView*>("PrTree");
        const QModelIndexList hits = projects->model()->match(projects->model()->index(0, 0), Qt::DisplayRole, "Site",
                                                              1, Qt::MatchRecursive);
        QVERIFY(!hits.isEmpty());
        projects->setCurrentIndex(hits.first());

        openMapTab(form);
        QAbstractItemModel* model = map->model();
        const QModelIndex top = model->index(0, 0);
        QCOMPARE(top.data().toString(), QString("Site"));
        const QModelIndex serverNode = child(model, top, server);
        QCOMPARE(captions(model, serverNode), QStringList({"archive", "more", "pages", "index.html"}));
        QCOMPARE(map->currentIndex(), child(model, serverNode, "index.html"));
        // Only what shows is placed: the top, the server and its entries.
        QCOMPARE(placedNodes(nodes.Root()), 6);
        QTRY_COMPARE(looked, QStringList{site});

        // Opening the folder places its files, folders first, without regard
        // to case; the file gone from the disk leaves once that is known.
        const QModelIndex folder = child(model, serverNode, "pages");
        keyOn(map, folder, Qt::Key_Right);
        QVERIFY(map->isExpanded(folder));
        QTRY_COMPARE(captions(model, folder), QStringList{"sub"} + pages);
        QCOMPARE(placedNodes(nodes.Root()), 6 + 1 + int(pages.size()));
        QVERIFY(!nodes.NodeOf(child(model, folder, "sub"))->listed);
        QTRY_COMPARE(looked, QStringList({site, site + "pages/"}));
        test::saveScreenshot(form.mapTab(), "map-tab-project-folder");

        // Find goes into the folders not opened that hold a hit, and only those.
        keyOn(map, top, Qt::Key_Home);
        form.actions().miEFindFiles->trigger();
        auto* find = form.findChild<QDialog*>("FindDialog");
        QVERIFY(find && find->isVisible());
        QTest::keyClicks(find->findChild<QLineEdit*>("edtFindWhat"), "needle");
        QTest::mouseClick(find->findChild<QPushButton*>("btnFindNext"), Qt::LeftButton);
        const QModelIndex year = child(model, child(model, serverNode, "archive"), "2019");
        QCOMPARE(map->currentIndex(), child(model, year, "Needle.txt"));
        QVERIFY(map->isExpanded(year));
        QVERIFY(!nodes.NodeOf(child(model, serverNode, "more"))->listed);
        find->close();

        // A download stores a new page, a page listed already, and a page in
        // the folder not opened yet; the map follows without a rebuild.
        auto* tabs = form.findChild<QTabWidget*>("pgcItem");
        tabs->setCurrentIndex(0);
        form.actions().miDStart->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(site + "more/later.html") && form.engine().Idle(), 60000);
        QVERIFY(folder.isValid());
        openMapTab(form);
        QVERIFY(folder.isValid());
        QCOMPARE(captions(model, serverNode), QStringList({"archive", "more", "pages", "index.html"}));
        QStringList grown = QStringList{"sub"} + pages;
        grown.insert(grown.indexOf("b.html") + 1, "new.html");
        QCOMPARE(captions(model, folder), grown);
        const QModelIndex more = child(model, serverNode, "more");
        keyOn(map, more, Qt::Key_Right);
        QCOMPARE(captions(model, more), QStringList({"later.html", "x.html"}));
        QVERIFY(form.close());
    }

    // All-sites mode: servers show at once; a folder is read from disk when
    // it is first expanded, folders before files, description files hidden;
    // a folder gone from disk leaves when expanded.
    void allSitesModeListsFoldersOnExpand() {
        Home h;
        QVERIFY(test::writeSettings(h.home.path(), h.download.path()));
        const QString dir = h.download.path() + "/";
        writeFile(dir + "www.example.com/index.html");
        writeFile(dir + "ftp@files.example.com/pub/readme.txt");
        writeFile(dir + "gone.example.com/old/a.html");

        ProgramSession session;
        session.Start();
        session.window().MapMode = 1;
        gui::TMainForm form(session);
        QStringList opened;
        form.mapTab()->OpenFile = [&](const QString& file) { opened << file; };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        openMapTab(form);
        gui::TDirTree* map = form.mapTab()->SiteMap();
        QAbstractItemModel* model = map->model();
        const QModelIndex top = model->index(0, 0);
        QCOMPARE(top.data().toString(), QString("Web Sites"));
        QVERIFY(map->isExpanded(top));
        QCOMPARE(captions(model, top), QStringList({"ftp://files.example.com", "gone.example.com", "www.example.com"}));

        // Written after the map was built: seen because the folder is read on expand.
        const QModelIndex site = child(model, top, "www.example.com");
        QCOMPARE(model->rowCount(site), 0);
        QVERIFY(model->hasChildren(site));
        writeFile(dir + "www.example.com/a.htm");
        writeFile(dir + "www.example.com/z/b.html");
        writeFile(dir + "www.example.com/Descr.DV3");
        writeFile(dir + "www.example.com/a.htm.primary");
        keyOn(map, site, Qt::Key_Right);
        QVERIFY(map->isExpanded(site));
        QCOMPARE(captions(model, site), QStringList({"z", "a.htm", "index.html"}));
        QCOMPARE(model->rowCount(child(model, site, "z")), 0);

        // The stored ftp folder keeps its at sign in the node's path.
        const QModelIndex ftp = child(model, top, "ftp://files.example.com");
        doubleClickOn(map, ftp);
        QTRY_VERIFY(map->isExpanded(ftp));
        const QModelIndex pub = child(model, ftp, "pub");
        QVERIFY(pub.isValid());
        QCOMPARE(gui::TDirTreeModel::NodePath(map->Model().NodeOf(pub)), std::string("ftp@files.example.com/pub/"));
        keyOn(map, pub, Qt::Key_Right);
        keyOn(map, child(model, pub, "readme.txt"), Qt::Key_Enter);
        QCOMPARE(opened, QStringList{dir + "ftp@files.example.com/pub/readme.txt"});

        // A folder deleted since the map was built goes when expanded.
        QVERIFY(QDir(dir + "gone.example.com").removeRecursively());
        keyOn(map, child(model, top, "gone.example.com"), Qt::Key_Right);
        QTRY_COMPARE(captions(model, top), QStringList({"ftp://files.example.com", "www.example.com"}));

        // A file stored now joins its listed folder in order.
        writeFile(dir + "www.example.com/b.htm");
        QVERIFY(map->AddStoredFile((dir + "www.example.com/b.htm").toStdString()));
        QCOMPARE(captions(model, child(model, top, "www.example.com")), QStringList({"z", "a.htm", "b.htm", "index.html"}));

        // Refresh from the node's menu reads the folder again and keeps it open.
        writeFile(dir + "www.example.com/c.htm");
        QVERIFY(QFile::remove(dir + "www.example.com/a.htm"));
        const QModelIndex www = child(model, top, "www.example.com");
        const QPoint at = map->visualRect(www).center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, map->viewport()->mapToGlobal(at));
        QApplication::sendEvent(map->viewport(), &menuEvent);
        auto* menu = form.mapTab()->findChild<QMenu*>();
        QTRY_VERIFY(menu && menu->isVisible());
        QAction* refresh = form.mapTab()->findChild<QAction*>("mpTRefresh");
        QCOMPARE(refresh->text(), QString("&Refresh"));
        QVERIFY(refresh->isEnabled());
        refresh->trigger();
        menu->close();
        QVERIFY(map->isExpanded(www));
        QCOMPARE(captions(model, www), QStringList({"z", "b.htm", "c.htm", "index.html"}));
        QVERIFY(form.close());
    }

    // The commands on the Map tab's stored files: Find (also inside folders
    // not read yet), Browse, View In and Edit In on the file that has the
    // focus, and Delete, which takes the file or folder off the disk.
    void mapTabCommandsActOnStoredFiles() {
        Home h;
        QVERIFY(test::writeSettings(h.home.path(), h.download.path()));
        const QString dir = h.download.path() + "/";
        writeFile(dir + "www.example.com/index.html", "<p>harbour</p>");
        writeFile(dir + "www.example.com/docs/guide.html", "<p>harbour</p>");
        writeFile(dir + "www.example.com/docs/guide.html.primary");
        writeFile(dir + "other.example.com/deep/x/Needle.txt");
        // Both pages in the search index; the pages it finds for their word.
        const QString dataDir = QString::fromStdString(h.home.path());
        {
            TSearchWriter writer(dataDir);
            for (const char* page : {"www.example.com/index.html", "www.example.com/docs/guide.html"})
                writer.Add({"1", "http://x/", (dir + page).toStdString(), "text/html"});
        }
        const auto indexed = [&] {
            TSearchIndex index(SearchIndexFileOf(dataDir));
            TSearchRequest request;
            request.Words = "harbour";
            QStringList pages;
            for (const TSearchHit& hit : index.Search(request).Hits) pages << hit.StoredPath.mid(dir.size());
            pages.sort();
            return pages;
        };
        QCOMPARE(indexed(), (QStringList{"www.example.com/docs/guide.html", "www.example.com/index.html"}));
        // A viewer that writes down its arguments, kept out of the download directory.
        QTemporaryDir tools;
        const QString recorder = tools.filePath("record.sh");
        const QString out = tools.filePath("args.txt");
        QVERIFY(test::writeAll(recorder.toStdString(),
                               ("#!/bin/sh\nprintf '[%s]' \"$@\" > '" + out + ".tmp'\nmv '" + out + ".tmp' '" + out +
                                "'\n").toUtf8()));
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        ProgramSession session;
        session.Start();
        session.window().MapMode = 1;
        session.window().Viewers = {"Recorder=" + recorder.toStdString() + "x"};
        gui::TMainForm form(session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        openMapTab(form);
        gui::TDirTree* map = form.mapTab()->SiteMap();
        QAbstractItemModel* model = map->model();
        const QModelIndex top = model->index(0, 0);

        // Find: with match case off a name in a folder never expanded is found
        // and read into the map; with match case on it is not, and says so.
        const gui::MainActions& a = form.actions();
        a.miEFindFiles->trigger();
        auto* find = form.findChild<QDialog*>("FindDialog");
        QVERIFY(find && find->isVisible());
        QTest::keyClicks(find->findChild<QLineEdit*>("edtFindWhat"), "needle");
        QTest::mouseClick(find->findChild<QPushButton*>("btnFindNext"), Qt::LeftButton);
        const QModelIndex x = child(model, child(model, child(model, top, "other.example.com"), "deep"), "x");
        QCOMPARE(map->currentIndex(), child(model, x, "Needle.txt"));
        QVERIFY(map->isExpanded(x));
        {
            test::BoxAnswers boxes({QMessageBox::Ok});
            find->findChild<QCheckBox*>("cbMatchCase")->setChecked(true);
            keyOn(map, top, Qt::Key_Home);
            QTest::mouseClick(find->findChild<QPushButton*>("btnFindNext"), Qt::LeftButton);
            QTRY_VERIFY(boxes.done());
            QCOMPARE(boxes.texts(), QStringList{QString::fromStdString(UIString(46))});
            QCOMPARE(map->currentIndex(), top);
        }
        find->close();
        form.activateWindow();
        QTRY_VERIFY(form.isActiveWindow());

        // The top node is no stored file: nothing to browse, view or delete.
        keyOn(map, top, Qt::Key_Home);
        QVERIFY(map->hasFocus());
        QVERIFY(!a.tbBrowse->isEnabled());
        QVERIFY(!a.miFDelete->isEnabled());
        QVERIFY(!form.findChild<QMenu*>("miVViewIn")->menuAction()->isVisible());
        const QModelIndex www = child(model, top, "www.example.com");
        keyOn(map, www, Qt::Key_Right);
        const QModelIndex docs = child(model, www, "docs");
        keyOn(map, docs, Qt::Key_Right);
        keyOn(map, child(model, docs, "guide.html"), Qt::Key_Right);
        QVERIFY(a.tbBrowse->isEnabled());
        QVERIFY(a.miFDelete->isEnabled());
        QMenu* viewIn = form.findChild<QMenu*>("miVViewIn");
        QVERIFY(viewIn->menuAction()->isVisible());
        QCOMPARE(form.browserCommands()->SelectedStoredFile(), dir + "www.example.com/docs/guide.html");
        emit form.findChild<QMenu*>("miView")->aboutToShow();
        QCOMPARE(viewIn->actions().size(), 1);
        viewIn->actions()[0]->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
        QCOMPARE(QString::fromUtf8(test::readAll(out.toStdString())),
                 "[" + dir + "www.example.com/docs/guide.html]");
        // The map's pop-up offers the same commands.
        auto* popup = form.mapTab()->findChild<QMenu*>("pmSiteMap");
        QVERIFY(popup->actions().contains(a.tbBrowse));
        QVERIFY(popup->findChild<QMenu*>("mpMViewIn") && popup->findChild<QMenu*>("mpMEditIn"));

        // Delete: No keeps the folder; Yes takes it off the disk with
        // everything in it, and out of the map.
        form.activateWindow();
        QTRY_VERIFY(form.isActiveWindow());
        {
            test::BoxAnswers boxes({QMessageBox::No, QMessageBox::Yes});
            keyOn(map, docs, Qt::Key_Delete);
            QVERIFY(QFile::exists(dir + "www.example.com/docs/guide.html"));
            QVERIFY(child(model, www, "docs").isValid());
            // The offscreen platform does not give the window back its activation after a box.
            form.activateWindow();
            QTRY_VERIFY(form.isActiveWindow());
            keyOn(map, child(model, www, "docs"), Qt::Key_Delete);
            QTRY_VERIFY(boxes.done());
            const QString question = QString::fromStdString(UIString(5)) + "\nwww.example.com/docs ?";
            QCOMPARE(boxes.texts(), QStringList({question, question}));
            QCOMPARE(boxes.unexpected(), 0);
        }
        QVERIFY(!QDir(dir + "www.example.com/docs").exists());
        QVERIFY(QFile::exists(dir + "www.example.com/index.html"));
        QCOMPARE(captions(model, www), QStringList{"index.html"});
        // The folder's pages left the search index with it.
        QCOMPARE(indexed(), QStringList{"www.example.com/index.html"});
        QVERIFY(form.close());
    }

    // Renaming the Project the map shows renames the map's top node, with
    // no rebuild; the map of another Project is left alone.
    void renamedProjectRenamesTheMap() {
        Home h;
        QVERIFY(!test::WriteProjectTree({{"Sites", "Alpha"}, {"Sites", "Beta"}}, h.download.path().toStdString())
                     .isEmpty());
        ProgramSession session;
        session.Start();
        session.window().MapMode = 0;
        gui::TMainForm form(session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* tree = form.findChild<gui::ProjectTreeView*>("PrTree");
        auto* tabs = form.findChild<QTabWidget*>("pgcItem");
        const auto select = [&](const char* caption) {
            const QModelIndexList hits =
                tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, caption, 1, Qt::MatchRecursive);
            QVERIFY(!hits.isEmpty());
            tree->setCurrentIndex(hits.first());
        };
        select("Alpha");
        openMapTab(form);
        QAbstractItemModel* map = form.mapTab()->SiteMap()->model();
        const QPersistentModelIndex top = map->index(0, 0);
        QCOMPARE(top.data().toString(), QString("Alpha"));

        tabs->setCurrentIndex(0);
        tree->setFocus();
        form.actions().miFRename->trigger();
        QTRY_VERIFY(tree->findChild<QLineEdit*>());
        QLineEdit* editor = tree->findChild<QLineEdit*>();
        editor->selectAll();
        QTest::keyClicks(editor, "Alpha renamed");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(top.data().toString(), QString("Alpha renamed"));
        openMapTab(form);
        QVERIFY(top.isValid());  // the same tree: not built again
        QCOMPARE(top.data().toString(), QString("Alpha renamed"));

        tabs->setCurrentIndex(0);
        select("Beta");
        tree->setFocus();
        form.actions().miFRename->trigger();
        QTRY_VERIFY(tree->findChild<QLineEdit*>() && tree->findChild<QLineEdit*>()->isVisible());
        editor = tree->findChild<QLineEdit*>();
        editor->selectAll();
        QTest::keyClicks(editor, "Beta renamed");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(tree->currentIndex().data().toString(), QString("Beta renamed"));
        QCOMPARE(top.data().toString(), QString("Alpha renamed"));
        QVERIFY(form.close());
    }

    // Project mode: a stored file under another known download directory is
    // shown under its server with that directory as its base, and the file's
    // known type reaches the image handler; a file gone from disk is left out.
    void projectFilesFromSeveralDownloadDirectories() {
        QTemporaryDir main, other;
        const QString mainDir = main.path() + "/", otherDir = other.path() + "/";
        writeFile(otherDir + "srv/a.htm");
        writeFile(mainDir + "srv/b.html");
        AddDownloadDir(otherDir.toStdString());
        QStringList files{otherDir + "srv/a.htm\ttext/html", mainDir + "srv/b.html", mainDir + "srv/gone.html"};
        gui::TDirTree map;
        QStringList seen;
        map.Model().OnGetIndex = [&](const QString& path, const QString& name, int& index, QString& mime) {
            seen << path + name + " " + mime;
            index = 12;
        };
        map.MapMode = 0;
        map.ProjectFiles = &files;
        map.RootCaption = "Site";
        map.SetDirectory(mainDir.toStdString());
        map.SetActive(true);
        QAbstractItemModel* model = map.model();
        const QModelIndex srv = child(model, model->index(0, 0), "srv");
        QCOMPARE(model->index(0, 0).data().toString(), QString("Site"));
        QCOMPARE(captions(model, srv), QStringList({"a.htm", "b.html"}));
        // A file's picture is looked up when its row is shown.
        QVERIFY(seen.isEmpty());
        for (int row = 0; row < model->rowCount(srv); ++row) model->index(row, 0, srv).data(Qt::DecorationRole);
        QCOMPARE(seen, QStringList({otherDir + "srv/a.htm text/html", mainDir + "srv/b.html "}));
        const gui::TDirNode* a = map.Model().NodeOf(child(model, srv, "a.htm"));
        QCOMPARE(map.Model().FullName(a), (otherDir + "srv/a.htm").toStdString());
        QCOMPARE(a->image, 12);
        map.ProjectFiles = nullptr;
        map.SetActive(false);
        map.SetActive(true);
        QCOMPARE(captions(model, {}), QStringList{"No Project selected"});
    }

    void fileKinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("image");
        QTest::newRow("asp") << "a.asp" << "" << 12;
        QTest::newRow("plain without extension") << "readme" << "text/plain" << 13;
        QTest::newRow("bin") << "a.bin" << "" << 27;
        QTest::newRow("one letter m") << "a.m" << "" << 12;
        QTest::newRow("image type over extension") << "pic.php" << "image/png" << 14;
        QTest::newRow("no extension") << "README" << "" << 27;
        QTest::newRow("archive") << "a.tar.gz" << "" << 20;
    }
    // The kind of a file whose type the icon theme has no picture for.
    void fileKinds() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(int, image);
        QCOMPARE(gui::SiteMapKindImage(name, type), image);
    }
};

QTEST_MAIN(TestSiteMap)
#include "test_site_map.moc"
