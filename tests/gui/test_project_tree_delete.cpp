// Delete on the Projects tab with stored files in a temporary download
// directory: the confirmation texts, the files of the deleted Projects
// removed and their emptied folders with them, files another Project lists
// kept, nothing outside the download directory touched, and the last
// folder refused.
#include "support/project_tree_window.h"

#include "gui/log/log_window.h"
#include "search/search_index.h"
#include "search/search_writer.h"

#include <QDir>
#include <QFile>

using namespace quarrow;
using test::ProjectTreeWindow;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("stored");
}

// A download directory with One's, Two's and Three's files, a file both One
// and Two list, and One's list naming files outside the directory (by
// "..", and through a link to a folder outside).
struct StoredSites {
    test::TempHome home;
    QString downloads, outside;
    QMap<QString, int> iids;

    StoredSites() {
        downloads = QString::fromStdString(home.path()) + "/downloads";
        outside = QString::fromStdString(home.path()) + "/outside";
        iids = test::WriteProjectTree({{"Alpha", "One"}, {"Alpha", "Two"}, {"Beta", "Three"}, {"Gamma", nullptr}},
                                      downloads.toStdString() + "/");
        for (const char* name : {"/one.test/index.html", "/one.test/index.html.primary", "/one.test/Descr.DV3",
                                 "/one.test/img/a.png", "/one.test/img/Descr.DV3", "/shared.test/style.css",
                                 "/shared.test/Descr.DV3", "/two.test/index.html", "/three.test/index.html"})
            touch(downloads + name);
        touch(outside + "/secret.txt");
        QFile::link(outside, downloads + "/linked");
        list("One", {downloads + "/one.test/index.html", downloads + "/one.test/img/a.png",
                     downloads + "/shared.test/style.css", downloads + "/../outside/secret.txt",
                     downloads + "/linked/secret.txt", outside + "/secret.txt"});
        list("Two", {downloads + "/shared.test/style.css", downloads + "/two.test/index.html"});
        list("Three", {downloads + "/three.test/index.html"});
    }
    QString mapFile(const QString& caption) const {
        return QString::fromStdString(home.file(std::to_string(iids.value(caption)) + ".map"));
    }
    void list(const QString& caption, const QStringList& files) {
        QVERIFY(test::writeAll(mapFile(caption).toStdString(), (files.join("\r\n") + "\r\n").toUtf8()));
    }
    bool exists(const QString& name) const { return QFileInfo::exists(downloads + name); }
    // The three sites' start pages in the search index of the data directory.
    void indexPages() const {
        TSearchWriter writer(QString::fromStdString(home.path()));
        for (const char* caption : {"One", "Two", "Three"}) {
            const QString page = downloads + "/" + QString(caption).toLower() + ".test/index.html";
            writer.Add({std::to_string(iids.value(caption)), "http://x/", page.toStdString(), "text/html"});
        }
    }
    // The pages the index finds for the word all of them hold.
    QStringList indexed() const {
        TSearchIndex index(SearchIndexFileOf(QString::fromStdString(home.path())));
        TSearchRequest request;
        request.Words = "stored";
        QStringList pages;
        for (const TSearchHit& hit : index.Search(request).Hits) pages << hit.StoredPath.mid(downloads.size());
        pages.sort();
        return pages;
    }
};

}  // namespace

class TestProjectTreeDelete : public QObject {
    Q_OBJECT
private slots:
    void deletesAProjectAndItsFiles() {
        StoredSites sites;
        QVERIFY(!sites.iids.isEmpty());
        sites.indexPages();
        QCOMPARE(sites.indexed(), (QStringList{"/one.test/index.html", "/three.test/index.html", "/two.test/index.html"}));
        ProjectTreeWindow w;
        w.click("One");
        test::BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Yes});
        w.press("tbDelete");
        QCOMPARE(boxes.texts(), (QStringList{"Do you want to remove\n'One' ?", "Do you want to remove all Project(s) files ?"}));
        QCOMPARE(boxes.seen().front().Title, QString("Confirmaton"));
        QCOMPARE(boxes.unexpected(), 0);
        QCOMPARE(w.children("Alpha"), QStringList{"Two"});
        QCOMPARE(w.tree->CurrentNode(), w.find("Two"));
        QVERIFY(!QFile::exists(sites.mapFile("One")));
        // One's own files go, with the folders they leave holding only descriptions.
        QVERIFY(!sites.exists("/one.test"));
        // Two lists the shared file: it stays, with its folder.
        QVERIFY(sites.exists("/shared.test/style.css"));
        QVERIFY(sites.exists("/two.test/index.html"));
        // Nothing outside the download directory, even through the link.
        QVERIFY(QFileInfo::exists(sites.outside + "/secret.txt"));
        QVERIFY(QFileInfo(sites.downloads + "/linked").isSymLink());
        QVERIFY(QFileInfo(sites.downloads).isDir());
        const QStringList log = w.form->logWindow()->Lines();
        QVERIFY2(!log.filter("3 of the files listed for Project \"One\" lie outside").isEmpty(), qPrintable(log.join('\n')));
        // The deleted Project's pages leave the search index; the others stay.
        QCOMPARE(sites.indexed(), (QStringList{"/three.test/index.html", "/two.test/index.html"}));
    }

    // No to the files question keeps them; Cut asks only that question, and
    // the Project pasted elsewhere still knows its files.
    void keepsTheFilesWhenAskedTo() {
        StoredSites sites;
        sites.indexPages();
        ProjectTreeWindow w;
        w.click("One");
        {
            test::BoxAnswers boxes({QMessageBox::No});
            w.press("tbCut1");
            QCOMPARE(boxes.texts(), QStringList{"Do you want to remove all Project(s) files ?"});
        }
        QCOMPARE(w.children("Alpha"), QStringList{"Two"});
        QVERIFY(sites.exists("/one.test/index.html") && sites.exists("/one.test/img/a.png"));
        w.click("Gamma");
        w.press("tbPaste1");
        QCOMPARE(w.children("Gamma"), QStringList{"One"});
        QCOMPARE(w.project("One")->IID, sites.iids.value("One"));
        QCOMPARE(w.project("One")->GetSiteMap().Count(), 6);
        // Cut and pasted, the Project keeps its pages in the index.
        QVERIFY(sites.indexed().contains("/one.test/index.html"));

        // Deleted with No, the list goes and the files stay.
        w.click("One");
        test::BoxAnswers again({QMessageBox::Yes, QMessageBox::No});
        w.press("tbDelete");
        QCOMPARE(again.seen().size(), 2);
        QVERIFY(!QFile::exists(sites.mapFile("One")));
        QVERIFY(sites.exists("/one.test/index.html"));
        // Deleted, it leaves the index, though its files stay.
        QCOMPARE(sites.indexed(), (QStringList{"/three.test/index.html", "/two.test/index.html"}));
    }

    // A folder: Cancel keeps everything; Yes removes its Projects' files too,
    // No only the Projects. The last folder stays.
    void deletesFolders() {
        StoredSites sites;
        ProjectTreeWindow w;
        w.click("Beta");
        {
            test::BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Cancel});
            w.press("tbDelete");
            QCOMPARE(boxes.texts(), (QStringList{"You are about to remove this folder and all Projects in this folder.\n'Beta' ?",
                                                 "Do you want to remove all Project(s) files ?"}));
            QCOMPARE(w.topFolders(), (QStringList{"Alpha", "Beta", "Gamma"}));
            QVERIFY(QFile::exists(sites.mapFile("Three")));
        }
        {
            w.click("Beta");
            test::BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Yes});
            w.press("tbDelete");
            QCOMPARE(boxes.seen().size(), 2);
            QCOMPARE(w.topFolders(), (QStringList{"Alpha", "Gamma"}));
            QCOMPARE(w.tree->CurrentNode(), w.find("Gamma"));
            QVERIFY(!sites.exists("/three.test"));
            QVERIFY(!QFile::exists(sites.mapFile("Three")));
        }
        w.session.window().ConfirmDel = false;
        w.click("Alpha");
        {
            test::BoxAnswers boxes({QMessageBox::No});
            w.press("tbDelete");
            QCOMPARE(boxes.texts(), QStringList{"Do you want to remove all Project(s) files ?"});
            QCOMPARE(w.topFolders(), QStringList{"Gamma"});
            QVERIFY(sites.exists("/one.test/index.html") && sites.exists("/two.test/index.html"));
            QVERIFY(!QFile::exists(sites.mapFile("One")) && !QFile::exists(sites.mapFile("Two")));
        }
        {
            w.click("Gamma");
            test::BoxAnswers boxes({QMessageBox::Ok});
            w.press("tbDelete");
            QCOMPARE(boxes.texts(), QStringList{"At least one folder should remain."});
            QCOMPARE(boxes.seen().front().Title, QString("Error"));
            QCOMPARE(w.topFolders(), QStringList{"Gamma"});
        }
        QVERIFY(w.form->SaveChanges());
        QCOMPARE(test::SavedTree(), QStringList{"Gamma"});
    }
};

QTEST_MAIN(TestProjectTreeDelete)
#include "test_project_tree_delete.moc"
