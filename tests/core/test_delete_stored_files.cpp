// Deleting a Project's stored files: only inside its root, never through a
// symbolic link out of it, folders removed only when nothing but their
// description files is left, files another Project lists kept.
#include "shell/delete_stored_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

}  // namespace

class TestDeleteStoredFiles : public QObject {
    Q_OBJECT
private slots:
    // Shared folders are looked at once; a folder that holds anything else
    // survives with all its parents; the root itself stays.
    void removesFilesAndTheFoldersTheyEmpty() {
        QTemporaryDir dir;
        const QString root = dir.path() + "/root";
        for (const char* name : {"/www.a.test/x.html", "/www.a.test/x.html.primary", "/www.a.test/Descr.DV3",
                                 "/www.a.test/img/y.png", "/www.a.test/img/descr.dat", "/www.b.test/w.html",
                                 "/www.b.test/Descr.DV3", "/www.b.test/kept-by-nobody.txt", "/top.html"})
            touch(root + name);
        std::vector<int> positions;
        DeleteStoredFilesCall call;
        call.Root = root.toStdString() + "/";
        for (const char* name : {"/www.a.test/x.html", "/www.a.test/img/y.png", "/www.b.test/w.html", "/top.html"})
            call.Files.push_back((root + name).toStdString());
        call.Progress = [&positions](int position) { positions.push_back(position); };
        const DeletedFilesCount count = DeleteStoredFiles(call);
        QCOMPARE(count.Deleted, 4);
        QCOMPARE(count.Refused, 0);
        QCOMPARE(count.Folders, 2);
        QVERIFY(!QFileInfo::exists(root + "/www.a.test"));
        QVERIFY(QFileInfo::exists(root + "/www.b.test/kept-by-nobody.txt"));
        QVERIFY(QFileInfo::exists(root + "/www.b.test/Descr.DV3"));
        QVERIFY(!QFileInfo::exists(root + "/www.b.test/w.html"));
        QVERIFY(!QFileInfo::exists(root + "/top.html"));
        QVERIFY(QFileInfo(root).isDir());
        QCOMPARE(positions.front(), 0);
        QCOMPARE(positions.back(), 200);
        QVERIFY(std::is_sorted(positions.begin(), positions.end()));
    }

    // Names that leave the root by "..", lie elsewhere, or reach outside
    // through a linked folder are left alone; a listed link is removed
    // itself, never what it points to.
    void neverLeavesTheRoot_data() {
        QTest::addColumn<QString>("listed");  // relative to the root; "@" stands for the outside folder
        QTest::addColumn<QString>("outsideFile");
        QTest::addColumn<bool>("refused");
        QTest::newRow("dot-dot") << "www.a.test/../../outside/secret.txt" << "secret.txt" << true;
        QTest::newRow("another folder") << "@/secret.txt" << "secret.txt" << true;
        QTest::newRow("linked folder") << "linked/secret.txt" << "secret.txt" << true;
        QTest::newRow("linked file") << "www.a.test/link.html" << "secret.txt" << false;
    }
    void neverLeavesTheRoot() {
        QFETCH(QString, listed);
        QFETCH(QString, outsideFile);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString root = dir.path() + "/root";
        const QString outside = dir.path() + "/outside";
        touch(outside + "/" + outsideFile);
        touch(root + "/www.a.test/page.html");
        QVERIFY(QFile::link(outside, root + "/linked"));
        QVERIFY(QFile::link(outside + "/secret.txt", root + "/www.a.test/link.html"));
        DeleteStoredFilesCall call;
        call.Root = root.toStdString();
        const QString path = listed.startsWith('@') ? outside + listed.mid(1) : root + "/" + listed;
        call.Files = {path.toStdString()};
        const DeletedFilesCount count = DeleteStoredFiles(call);
        QCOMPARE(count.Refused, refused ? 1 : 0);
        QVERIFY(QFileInfo::exists(outside + "/" + outsideFile));
        QVERIFY(QFileInfo::exists(root + "/www.a.test/page.html"));
        QCOMPARE(QFileInfo(root + "/www.a.test/link.html").isSymLink(), refused);
    }

    void keepsWhatAnotherProjectLists() {
        QTemporaryDir dir;
        const QString root = dir.path() + "/root";
        touch(root + "/www.a.test/shared.css");
        touch(root + "/www.a.test/own.html");
        DeleteStoredFilesCall call;
        call.Root = root.toStdString();
        call.Files = {(root + "/www.a.test/own.html").toStdString(), (root + "/www.a.test/shared.css").toStdString()};
        call.KeptByOther = [](const std::string& file) { return file.ends_with("shared.css"); };
        const DeletedFilesCount count = DeleteStoredFiles(call);
        QCOMPARE(count.Deleted, 1);
        QCOMPARE(count.Shared, 1);
        QVERIFY(QFileInfo::exists(root + "/www.a.test/shared.css"));
        QVERIFY(!QFileInfo::exists(root + "/www.a.test/own.html"));
    }

    // A root that does not exist (or is empty) deletes nothing at all.
    void missingRootDeletesNothing() {
        QTemporaryDir dir;
        touch(dir.path() + "/file.html");
        for (const QString& root : {QString(), dir.path() + "/gone"}) {
            DeleteStoredFilesCall call;
            call.Root = root.toStdString();
            call.Files = {(dir.path() + "/file.html").toStdString()};
            QCOMPARE(DeleteStoredFiles(call).Refused, 1);
            QVERIFY(QFileInfo::exists(dir.path() + "/file.html"));
        }
    }
};

QTEST_GUILESS_MAIN(TestDeleteStoredFiles)
#include "test_delete_stored_files.moc"
