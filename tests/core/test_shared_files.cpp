// The database and the template file shared by several processes: each
// process's own changes are merged into what the others saved meanwhile,
// identifiers stay unique across processes, a process that changed nothing
// writes nothing, and a damaged file is never saved over.
#include "platform/file_lock.h"
#include "platform/registry.h"
#include "projects/data_lock.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "projects/shared_files.h"
#include "projects/templates.h"
#include "projects/tree_merge.h"
#include "shell/program_session.h"
#include "config/settings.h"
#include "support/stderr_capture.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <thread>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace quarrow;
using quarrow::test::StderrCapture;

namespace {

std::string project(int iid, const std::string& caption, const std::string& extra = {}) {
    return "[Object]\r\nType=0\r\nIID=" + std::to_string(iid) + "\r\nCaption=" + caption +
           "\r\nURL=http://example.com/" + caption + "\r\n" + extra;
}

std::string folder(const std::string& caption, int count, const std::string& dir = {}) {
    return "[Object]\r\nType=1\r\nText=" + caption + "\r\nLevl=0\r\nDir=" + dir + "\r\nCount=" + std::to_string(count) +
           "\r\n";
}

// Sites {1 One, 2 Two}, Other {3 Three}, Empty {}, Gone {9 Nine}
std::string baseDatabase() {
    return "Stream 1.1 File\r\nObjectsCount=9\r\n" + folder("Sites", 2) + project(1, "One") + project(2, "Two") +
           folder("Other", 1) + project(3, "Three") + folder("Empty", 0) + folder("Gone", 1) + project(9, "Nine");
}

// One process's view of the database: its tree and the file it saves through.
struct Process {
    explicit Process(const std::string& home) : dir(home), file(home) { file.Load(tree, "Default"); }

    bool save() {
        DataDirLock lock(dir);
        problems.clear();
        return file.Save(tree, problems);
    }
    TDContainer* top(const std::string& caption) const {
        for (const auto& f : tree.Folders)
            if (f->Caption == caption) return f.get();
        return nullptr;
    }
    TDClass* find(int iid) const {
        for (const auto& f : tree.Folders)
            if (TDClass* p = f->FindProject(iid)) return p;
        return nullptr;
    }
    TDContainer* addFolder(const std::string& caption, const std::string& downloadDir = {}) {
        auto f = std::make_unique<TDContainer>();
        f->Caption = caption;
        f->Dir = downloadDir;
        tree.Folders.push_back(std::move(f));
        return tree.Folders.back().get();
    }
    TDClass* addProject(TDContainer* to, const std::string& caption) {
        auto p = std::make_unique<TDClass>();
        p->ResetToDefaults();
        p->IID = AllocateSharedIID(dir);
        p->Caption = caption;
        p->URL = "http://example.com/" + caption;
        return static_cast<TDClass*>(to->AddChild(std::move(p)));
    }
    void remove(TDVClass* node) {
        if (auto* p = dynamic_cast<TDClass*>(node)) p->FolderNode->TakeChild(p);
        else if (auto* f = dynamic_cast<TDContainer*>(node); f && f->Parent) f->Parent->TakeChild(f);
        else
            for (auto it = tree.Folders.begin(); it != tree.Folders.end(); ++it)
                if (it->get() == node) {
                    tree.Folders.erase(it);
                    break;
                }
    }

    std::string dir;
    ProjectTree tree;
    DatabaseFile file;
    std::vector<FileProblem> problems;
};

// Folder captions with their Projects' identifiers: "Sites: 1 2".
QStringList shape(const ProjectTree& tree) {
    QStringList out;
    std::function<void(const TDContainer&, const QString&)> walk = [&](const TDContainer& f, const QString& indent) {
        QString line = indent + QString::fromStdString(f.Caption) + ":";
        for (const auto& c : f.Children)
            if (auto* p = dynamic_cast<const TDClass*>(c.get())) line += " " + QString::number(p->IID);
        out << line;
        for (const auto& c : f.Children)
            if (auto* sub = dynamic_cast<const TDContainer*>(c.get())) walk(*sub, indent + " ");
    };
    for (const auto& f : tree.Folders) walk(*f, "");
    return out;
}

struct OnDisk {
    ProjectTree tree;
    std::vector<std::string> problems;
    explicit OnDisk(const std::string& dir) { LoadDatabase(tree, dir, &problems); }
    TDClass* find(int iid) const {
        for (const auto& f : tree.Folders)
            if (TDClass* p = f->FindProject(iid)) return p;
        return nullptr;
    }
};

QDateTime modified(const std::string& file) {
    return QFileInfo(QString::fromStdString(file)).fileTime(QFileDevice::FileModificationTime);
}


// Runs call on a thread of its own and tells whether it returned within ms.
// When it did not, unblock() lets it finish, so the test goes on (and fails)
// instead of hanging.
bool returnsWithin(const std::function<void()>& call, int ms, const std::function<void()>& unblock) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    const bool returned = finished.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    if (!returned) unblock();
    worker.join();
    return returned;
}

// Another process's hold on the data directory's lock: a descriptor of
// its own, which conflicts with every other one, in this process too.
class ForeignLock {
public:
    explicit ForeignLock(const std::string& dir) {
        m_fd = ::open(DataDirLock::FileOf(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) Release();
    }
    ~ForeignLock() { Release(); }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;
    bool Held() const { return m_fd >= 0; }
    void Release() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

QString problemText(const std::vector<FileProblem>& problems) {
    QStringList lines;
    for (const FileProblem& p : problems) lines << QString::fromStdString(p.File + ": " + p.Text);
    return lines.join('\n');
}

}  // namespace

class TestSharedFiles : public QObject {
    Q_OBJECT

private slots:
    void init() {
        NextIID = 1;
        ClearTemplates();
        SetDefaultSettings();
    }

    // Two processes read the same database, each changes its own things, and
    // both save: everything either did is in the file.
    void concurrentAddsChangesAndDeletesAreKept() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("Kelvane.dat"), QByteArray::fromStdString(baseDatabase())));
        Process a(home.path()), b(home.path());

        TDClass* newA = a.addProject(a.top("Sites"), "FromA");
        a.find(1)->S200 = 5;
        a.find(1)->LastEnd = 46000.5;
        a.find(1)->Caption = "Named by A";
        TDClass* newB = b.addProject(b.addFolder("New"), "FromB");
        b.find(1)->Lev = 3;
        b.find(1)->Caption = "Named by B";
        b.find(2)->S304 = 7;
        b.remove(b.find(3));
        QVERIFY(newA->IID != newB->IID);
        QVERIFY(newA->IID > 9 && newB->IID > 9);

        QVERIFY(a.save());
        QVERIFY2(b.save(), qPrintable(problemText(b.problems)));

        OnDisk disk(home.path());
        QVERIFY(disk.problems.empty());
        QCOMPARE(shape(disk.tree), (QStringList{"Sites: 1 2 " + QString::number(newA->IID), "Other:", "Empty:",
                                                "Gone: 9", "New: " + QString::number(newB->IID)}));
        TDClass* one = disk.find(1);
        QVERIFY(one && disk.find(2));
        QCOMPARE(one->S200, 5);                       // A's figures
        QCOMPARE(one->LastEnd, 46000.5);
        QCOMPARE(one->Lev, 3);                        // B's setting
        QCOMPARE(one->Caption, std::string("Named by B"));  // both changed it: the later save wins
        QCOMPARE(disk.find(2)->S304, 7);
        QVERIFY(!disk.find(3));

        // A saves again after B: B's work stays, A's later figures join it.
        a.find(1)->S200 = 6;
        QVERIFY(a.save());
        OnDisk again(home.path());
        QCOMPARE(shape(again.tree), shape(disk.tree));
        QVERIFY(again.find(1) && again.find(2));
        QCOMPARE(again.find(1)->S200, 6);
        QCOMPARE(again.find(1)->Lev, 3);
        QCOMPARE(again.find(2)->S304, 7);
    }

    void deletionWinsOverAChange_data() {
        QTest::addColumn<bool>("deleterSavesFirst");
        QTest::newRow("deleted, then changed elsewhere") << true;
        QTest::newRow("changed, then deleted elsewhere") << false;
    }
    void deletionWinsOverAChange() {
        QFETCH(bool, deleterSavesFirst);
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("Kelvane.dat"), QByteArray::fromStdString(baseDatabase())));
        Process deleter(home.path()), changer(home.path());
        deleter.remove(deleter.find(2));
        changer.find(2)->S200 = 12;
        changer.find(1)->S200 = 4;
        if (deleterSavesFirst) QVERIFY(deleter.save());
        QVERIFY(changer.save());
        if (!deleterSavesFirst) QVERIFY(deleter.save());
        OnDisk disk(home.path());
        QVERIFY(!disk.find(2));
        QVERIFY(disk.find(1));
        QCOMPARE(disk.find(1)->S200, 4);
    }

    // One Project's keys as we read them (base), as we have them and as the
    // file holds them now: a missing key is a value too, so a key removed by
    // one process stays removed unless the other changed it as well, and then
    // the later save (ours) wins.
    void projectKeysMergeRemovals_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("they removed the trust, we saved figures")
            << "TrustedHosts=a;S200=1" << "TrustedHosts=a;S200=5" << "S200=1" << "S200=5";
        QTest::newRow("we removed the trust, they saved figures")
            << "TrustedHosts=a;S200=1" << "S200=1" << "TrustedHosts=a;S200=7" << "S200=7";
        QTest::newRow("we removed it, they changed it") << "TrustedHosts=a" << "" << "TrustedHosts=b" << "";
        QTest::newRow("they removed it, we changed it") << "TrustedHosts=a" << "TrustedHosts=b" << "" << "TrustedHosts=b";
        QTest::newRow("they set it") << "S200=1" << "S200=5" << "TrustedHosts=b;S200=1" << "S200=5;TrustedHosts=b";
        QTest::newRow("we set it") << "S200=1" << "TrustedHosts=a;S200=1" << "S200=4" << "S200=4;TrustedHosts=a";
        QTest::newRow("both set it") << "" << "TrustedHosts=a" << "TrustedHosts=b" << "TrustedHosts=a";
        QTest::newRow("they changed a key, we another")
            << "Lev=1;S200=1" << "Lev=1;S200=2" << "Lev=3;S200=1" << "Lev=3;S200=2";
        QTest::newRow("they removed a key we did not know") << "Later=x;Lev=1" << "Later=x;Lev=2" << "Lev=1" << "Lev=2";
        QTest::newRow("both removed it") << "TrustedHosts=a;Lev=1" << "Lev=2" << "Lev=1" << "Lev=2";
    }
    void projectKeysMergeRemovals() {
        QFETCH(QString, base);
        QFETCH(QString, ours);
        QFETCH(QString, theirs);
        QFETCH(QString, expected);
        auto form = [](const QString& keys) {
            std::string text = "[Object]\r\nType=0\r\n";
            for (const QString& line : keys.split(';', Qt::SkipEmptyParts)) text += line.toStdString() + "\r\n";
            return text;
        };
        auto keysOf = [](const std::string& text) {
            QStringList lines = QString::fromStdString(text).split("\r\n", Qt::SkipEmptyParts);
            lines.removeAll("[Object]");
            lines.removeAll("Type=0");
            lines.sort();
            return lines;
        };
        QStringList want = expected.split(';', Qt::SkipEmptyParts);
        want.sort();
        QCOMPARE(keysOf(MergeProjectKeys(form(base), form(ours), form(theirs))), want);
    }

    // The window removes the trust of a host while a command that runs the
    // same Project saves its figures: whichever saves last, the trust stays
    // removed and the figures stay.
    void removedTrustStaysRemoved_data() {
        QTest::addColumn<bool>("windowSavesFirst");
        QTest::newRow("window first") << true;
        QTest::newRow("command first") << false;
    }
    void removedTrustStaysRemoved() {
        QFETCH(bool, windowSavesFirst);
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("Kelvane.dat"),
                               QByteArray::fromStdString("Stream 1.1 File\r\n" + folder("Sites", 1) +
                                                         project(1, "One", "S200=1\r\nTrustedHosts=self.example\r\n"))));
        Process window(home.path()), command(home.path());
        QCOMPARE(window.find(1)->TrustedHosts, std::string("self.example"));
        window.find(1)->TrustedHosts.clear();
        command.find(1)->S200 = 8;
        if (windowSavesFirst) QVERIFY(window.save());
        QVERIFY2(command.save(), qPrintable(problemText(command.problems)));
        if (!windowSavesFirst) QVERIFY(window.save());
        OnDisk disk(home.path());
        QVERIFY(disk.find(1));
        QCOMPARE(disk.find(1)->TrustedHosts, std::string());
        QCOMPARE(disk.find(1)->S200, 8);
        QVERIFY(!test::readAll(home.file("Kelvane.dat")).contains("TrustedHosts"));
    }

    // Two processes change the Projects around an object of a type they do
    // not know: both changes are saved, and the object stays once, in its place.
    void unknownObjectSurvivesMergedSaves() {
        test::TempHome home;
        const std::string unknown = "[Object]\r\nType=7\r\nCaption=Later\r\nIID=2\r\n";
        QVERIFY(test::writeAll(home.file("Kelvane.dat"),
                               QByteArray::fromStdString("Stream 1.1 File\r\n" + folder("Sites", 3) + project(1, "One") +
                                                         unknown + project(2, "Two"))));
        Process a(home.path()), b(home.path());
        QCOMPARE(shape(a.tree), QStringList{"Sites: 1 2"});
        a.find(2)->S200 = 5;
        b.find(1)->Lev = 4;
        b.find(2)->S304 = 6;
        QVERIFY2(a.save(), qPrintable(problemText(a.problems)));
        QVERIFY2(b.save(), qPrintable(problemText(b.problems)));
        const QByteArray saved = test::readAll(home.file("Kelvane.dat"));
        QCOMPARE(saved.count(QByteArray::fromStdString(unknown)), 1);
        QVERIFY(saved.indexOf("Caption=One") < saved.indexOf("Caption=Later"));
        QVERIFY(saved.indexOf("Caption=Later") < saved.indexOf("Caption=Two"));
        OnDisk disk(home.path());
        QVERIFY(disk.problems.empty());
        QCOMPARE(disk.find(1)->Lev, 4);
        QCOMPARE(disk.find(2)->S200, 5);
        QCOMPARE(disk.find(2)->S304, 6);
        QCOMPARE(disk.find(2)->Caption, std::string("Two"));
    }

    // Moves, folder deletion and order: a folder another process put a
    // Project into survives our deletion of it.
    void movesOrderAndFolderDeletion() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("Kelvane.dat"), QByteArray::fromStdString(baseDatabase())));
        Process a(home.path()), b(home.path());

        TDClass* one = a.find(1);
        a.top("Other")->AddChild(one->FolderNode->TakeChild(one));
        std::swap(a.tree.Folders[0], a.tree.Folders[1]);  // Other before Sites
        a.remove(a.find(9));
        a.remove(a.top("Gone"));
        a.remove(a.top("Empty"));
        a.top("Other")->Dir = "/srv/other/";

        TDClass* inSites = b.addProject(b.top("Sites"), "Late");
        TDClass* inGone = b.addProject(b.top("Gone"), "Kept");
        QVERIFY(b.save());
        QVERIFY(a.save());

        OnDisk disk(home.path());
        QCOMPARE(shape(disk.tree), (QStringList{"Other: 3 1", "Sites: 2 " + QString::number(inSites->IID),
                                                "Gone: " + QString::number(inGone->IID)}));
        QCOMPARE(disk.tree.Folders[0]->Dir, std::string("/srv/other/"));
    }

    // Two processes on a data directory without a database each make the
    // folder for their Project: one folder when they agree on its download
    // directory, two otherwise (so no Project is cut off from its files).
    void sameNewFolderFromTwoProcesses_data() {
        QTest::addColumn<QString>("dirA");
        QTest::addColumn<QString>("dirB");
        QTest::addColumn<int>("folders");
        QTest::newRow("same directory") << "" << "" << 1;
        QTest::newRow("other directories") << "/srv/a/" << "/srv/b/" << 2;
    }
    void sameNewFolderFromTwoProcesses() {
        QFETCH(QString, dirA);
        QFETCH(QString, dirB);
        QFETCH(int, folders);
        test::TempHome home;
        Process a(home.path()), b(home.path());
        TDClass* pa = a.addProject(a.addFolder("Default", dirA.toStdString()), "A");
        TDClass* pb = b.addProject(b.addFolder("Default", dirB.toStdString()), "B");
        QVERIFY(a.save());
        QVERIFY(b.save());
        OnDisk disk(home.path());
        QCOMPARE(int(disk.tree.Folders.size()), folders);
        QVERIFY(disk.find(pa->IID) && disk.find(pb->IID));
        QCOMPARE(disk.find(pa->IID)->FolderNode->Dir, dirA.toStdString());
        QCOMPARE(disk.find(pb->IID)->FolderNode->Dir, dirB.toStdString());
        for (const auto& f : disk.tree.Folders) QCOMPARE(f->Caption, std::string("Default"));
    }

    // Identifiers come from the lock file, so processes that run at the same
    // time never give out the same one, whatever they read at their start.
    void identifiersAreUniqueAcrossProcesses() {
        test::TempHome home;
        constexpr int kChildren = 3, kEach = 200;
        int pipes[kChildren][2];
        pid_t children[kChildren];
        for (int c = 0; c < kChildren; ++c) {
            QVERIFY(::pipe(pipes[c]) == 0);
            children[c] = ::fork();
            QVERIFY(children[c] >= 0);
            if (children[c] == 0) {
                ::close(pipes[c][0]);
                for (int i = 0; i < kEach; ++i) {
                    const int id = AllocateSharedIID(home.path());
                    if (::write(pipes[c][1], &id, sizeof id) != sizeof id) ::_exit(2);
                }
                ::_exit(0);
            }
            ::close(pipes[c][1]);
        }
        std::set<int> seen;
        int count = 0;
        for (int c = 0; c < kChildren; ++c) {
            int id = 0;
            while (::read(pipes[c][0], &id, sizeof id) == sizeof id) {
                ++count;
                seen.insert(id);
            }
            ::close(pipes[c][0]);
            int status = 0;
            QCOMPARE(::waitpid(children[c], &status, 0), children[c]);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        QCOMPARE(count, kChildren * kEach);
        QCOMPARE(int(seen.size()), kChildren * kEach);
        // This process, which has given out none, continues after them.
        QCOMPARE(AllocateSharedIID(home.path()), kChildren * kEach + 1);
        QCOMPARE(test::readAll(home.file("Kelvane.lock")), QByteArray("LastIID=0000000601\n"));
    }

    // When the lock file was lost, two processes may give out one identifier;
    // the later save gives its own Project a new one instead of losing either.
    void takenIdentifierIsRenumberedOnSave() {
        test::TempHome home;
        Process a(home.path()), b(home.path());
        TDClass* pa = a.addProject(a.addFolder("Default"), "A");
        QVERIFY(::unlink(home.file("Kelvane.lock").c_str()) == 0);
        NextIID = pa->IID;
        TDClass* pb = b.addProject(b.addFolder("Default"), "B");
        QCOMPARE(pb->IID, pa->IID);
        QVERIFY(a.save());
        QVERIFY(b.save());
        QVERIFY(pb->IID != pa->IID);
        OnDisk disk(home.path());
        QVERIFY(disk.find(pa->IID) && disk.find(pb->IID));
        QCOMPARE(disk.find(pa->IID)->Caption, std::string("A"));
        QCOMPARE(disk.find(pb->IID)->Caption, std::string("B"));
        // B's next save finds its Project under its new identifier.
        pb->S200 = 3;
        QVERIFY(b.save());
        OnDisk again(home.path());
        QVERIFY(again.find(pb->IID));
        QCOMPARE(again.find(pb->IID)->S200, 3);
        QCOMPARE(shape(again.tree), shape(disk.tree));
    }

    // A process that changed nothing writes nothing, even after another
    // process has saved.
    void unchangedProcessWritesNothing() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("Kelvane.dat"), QByteArray::fromStdString(baseDatabase())));
        Process idle(home.path()), busy(home.path());
        busy.find(1)->S200 = 8;
        QVERIFY(busy.save());
        const QByteArray saved = test::readAll(home.file("Kelvane.dat"));
        const QDateTime stamp = modified(home.file("Kelvane.dat"));
        QVERIFY(idle.save());
        QCOMPARE(test::readAll(home.file("Kelvane.dat")), saved);
        QCOMPARE(modified(home.file("Kelvane.dat")), stamp);
    }

    // The same through the session both front ends use: starting and saving
    // without a change leaves every stored file alone.
    void sessionWithoutChangesLeavesFilesAlone() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("Kelvane.dat"), QByteArray::fromStdString(baseDatabase())));
        {
            ProgramSession first(home.file("registry.reg"), home.path());
            first.Start();
            QVERIFY(first.SaveChanges());  // writes the new settings file; the template file was written at start
        }
        QVERIFY(QFile::exists(QString::fromStdString(home.file("Template.dat"))));
        const QStringList names{"Kelvane.dat", "Template.dat", "registry.reg"};
        QList<QByteArray> bytes;
        QList<QDateTime> stamps;
        for (const QString& n : names) {
            bytes << test::readAll(home.file(n.toStdString()));
            stamps << modified(home.file(n.toStdString()));
        }
        ClearTemplates();
        ProgramSession session(home.file("registry.reg"), home.path());
        session.Start();
        QVERIFY(session.problems().empty());
        QVERIFY(session.SaveChanges());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(test::readAll(home.file(names[i].toStdString())), bytes[i]);
            QCOMPARE(modified(home.file(names[i].toStdString())), stamps[i]);
        }
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.bak"))));
    }

    // Another process holds the data directory's lock for long. Writing a
    // Project's text (a copy to the clipboard, a snapshot) touches no file
    // and returns at once; a save gives up after the wait limit, says so
    // once however often it is tried, and writes everything once the lock
    // is free.
    void lockHeldElsewhereNeverHoldsUpASave() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("Kelvane.dat"), QByteArray::fromStdString(baseDatabase())));
        SetFileLockWaitLimit(std::chrono::milliseconds(200));
        struct RestoreLimit {
            ~RestoreLimit() { SetFileLockWaitLimit(std::chrono::milliseconds(-1)); }
        } restore;
        ProgramSession session(home.file("registry.reg"), home.path());
        session.Start();
        session.TakeProblems();
        TDClass* one = session.tree().Folders.front()->FindProject(1);
        QVERIFY(one);
        one->S200 = 5;
        one->AddToSiteMap("/stored/one/index.html");
        const std::string map = one->SiteMapFileName();

        ForeignLock other(home.path());
        QVERIFY(other.Held());
        std::string text;
        QVERIFY2(returnsWithin([&] { text = ProjectKeys(*one); }, 20000, [&] { other.Release(); }),
                 "writing the Project's text waited for the lock");
        QVERIFY(text.find("S200=5\r\n") != std::string::npos);

        for (int round = 0; round < 2; ++round) {
            bool saved = true;
            QVERIFY2(returnsWithin([&] { saved = session.SaveChanges(); }, 20000, [&] { other.Release(); }),
                     "the save waited for the lock");
            QVERIFY(!saved);
            QVERIFY(session.SaveWaiting());
        }
        const std::vector<FileProblem> said = session.TakeProblems();
        QCOMPARE(said.size(), size_t(1));
        QCOMPARE(said.front().File, DataDirLock::FileOf(home.path()));
        QVERIFY2(QString::fromStdString(said.front().Text).contains("another process holds the lock"),
                 said.front().Text.c_str());
        QCOMPARE(test::readAll(home.file("Kelvane.dat")), QByteArray::fromStdString(baseDatabase()));
        QVERIFY(!QFile::exists(QString::fromStdString(map)));

        other.Release();
        QVERIFY(!ProjectKeys(*one).empty());
        QVERIFY2(!QFile::exists(QString::fromStdString(map)), "writing the Project's text saved its site map");
        QVERIFY2(session.SaveChanges(), qPrintable(problemText(session.problems())));
        QVERIFY(!session.SaveWaiting());
        QVERIFY(session.TakeProblems().empty());
        OnDisk disk(home.path());
        QVERIFY(disk.find(1));
        QCOMPARE(disk.find(1)->S200, 5);
        QCOMPARE(test::readAll(map), QByteArray("/stored/one/index.html\r\n"));
    }

    // A database or template file that cannot be read in full is kept as it
    // is (and copied aside) until the user accepts what could be read; the
    // core says so to its caller and prints nothing.
    void damagedFileIsNeverSavedOver_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("database with a bad number")
            << "Kelvane.dat"
            << QByteArray::fromStdString("Stream 1.1 File\r\n" + folder("Sites", 2) + project(1, "One") +
                                         project(2, "Two", "Lev=deep\r\n"));
        QTest::newRow("database cut off")
            << "Kelvane.dat" << QByteArray::fromStdString("Stream 1.1 File\r\n" + folder("Sites", 2) + project(1, "One") + "[Obj");
        QTest::newRow("template file with a bad number")
            << "Template.dat"
            << QByteArray::fromStdString("Stream 1.1 File\r\nCount=1\r\nDTemplate=0\r\n" + project(4, "T", "LimSize=x\r\n"));
    }
    void damagedFileIsNeverSavedOver() {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        test::TempHome home;
        const std::string file = home.file(name.toStdString());
        QVERIFY(test::writeAll(file, text));
        QVERIFY(test::writeAll(home.file("Kelvane.bak"), "the previous database"));
        ProgramSession session(home.file("registry.reg"), home.path());
        StderrCapture err;
        session.Start();
        QCOMPARE(err.finish(), QByteArray());
        QVERIFY(session.HasDamagedFiles());
        QCOMPARE(session.DamagedFiles(), std::vector<std::string>{file});
        QVERIFY(!session.problems().empty());
        for (const FileProblem& p : session.problems()) QCOMPARE(p.File, file);
        QVERIFY(problemText(session.problems()).contains(QString::fromStdString(file + ".damaged")));
        QCOMPARE(test::readAll(file + ".damaged"), text);

        // Changes are refused for the damaged file, however often one saves.
        session.TakeProblems();
        auto* added = static_cast<TDClass*>(session.tree().Folders.front()->AddChild(std::make_unique<TDClass>()));
        added->IID = session.NewProjectIID();
        added->Caption = "Added";
        Templates.front()->Caption = "Changed";
        for (int round = 0; round < 2; ++round) {
            QVERIFY(!session.SaveChanges());
            QCOMPARE(test::readAll(file), text);
            QCOMPARE(test::readAll(home.file("Kelvane.bak")), QByteArray("the previous database"));
            QVERIFY(problemText(session.TakeProblems()).contains("not saved"));
        }
        QVERIFY(!QFile::exists(QString::fromStdString(file + ".damaged.1")));

        // Once accepted, what was read is written with the changes; the copy stays.
        session.AcceptDamagedFiles();
        QVERIFY(!session.HasDamagedFiles());
        QVERIFY2(session.SaveChanges(), qPrintable(problemText(session.problems())));
        QVERIFY(test::readAll(home.file("Kelvane.dat")).contains("Caption=Added"));
        QVERIFY(test::readAll(home.file("Template.dat")).contains("Caption=Changed"));
        QCOMPARE(test::readAll(file + ".damaged"), text);
    }

    // A database that cannot be read at all is not taken for an empty one.
    void unreadableDatabaseIsNeverSavedOver() {
        test::TempHome home;
        const std::string file = home.file("Kelvane.dat");
        QVERIFY(QDir().mkpath(QString::fromStdString(file)));
        QVERIFY(test::writeAll(file + "/inside", "keep"));
        ProgramSession session(home.file("registry.reg"), home.path());
        session.Start();
        QCOMPARE(session.DamagedFiles(), std::vector<std::string>{file});
        const QString said = problemText(session.TakeProblems());
        QVERIFY2(said.contains(QString::fromStdString(file + ": the file cannot be read: Is a directory")), qPrintable(said));
        QVERIFY(said.contains("no copy of the file could be kept"));
        for (int round = 0; round < 2; ++round) QVERIFY(!session.SaveChanges());
        QCOMPARE(test::readAll(file + "/inside"), QByteArray("keep"));
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.bak"))));
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.$$$"))));
    }

    // A file damaged after the start (by something else) is not saved over
    // either, and is copied aside once.
    void fileDamagedMeanwhileIsNotSavedOver() {
        test::TempHome home;
        QVERIFY(test::writeAll(home.file("Kelvane.dat"), QByteArray::fromStdString(baseDatabase())));
        Process a(home.path());
        const QByteArray junk = QByteArray::fromStdString("Stream 1.1 File\r\n" + folder("Sites", 1) + project(1, "One", "S200=x\r\n"));
        QVERIFY(test::writeAll(home.file("Kelvane.dat"), junk));
        a.find(2)->S200 = 1;
        QVERIFY(!a.save());
        QVERIFY(!a.save());
        QCOMPARE(test::readAll(home.file("Kelvane.dat")), junk);
        QCOMPARE(test::readAll(home.file("Kelvane.dat.damaged")), junk);
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.dat.damaged.1"))));
        QVERIFY(problemText(a.problems).contains("nothing was saved"));
    }

    // Templates: a process that did not change them never writes them; one
    // that did merges its change with another process's.
    void templatesFollowTheSameRule() {
        test::TempHome home;
        const std::string three = "Stream 1.1 File\r\nCount=3\r\nDTemplate=0\r\n" + project(1, "One") +
                                  project(2, "Two") + project(3, "Three");
        QVERIFY(test::writeAll(home.file("Template.dat"), QByteArray::fromStdString(three)));
        Registry reg(home.file("registry.reg"));
        RegKey key = StartUpSettings(reg);
        TemplateFile ours(home.path());
        QVERIFY(!ours.Load(key).Damaged());
        QCOMPARE(Templates.size(), size_t(3));

        // Another process changes template 2 and makes template 3 the default.
        TemplateList theirs;
        std::vector<std::string> found;
        ReadTemplateText(theirs, three, found);
        theirs.Items[1]->Lev = 9;
        QVERIFY(WriteTemplateText(TemplateText(theirs.Items, 2), home.path()));
        const QByteArray theirText = test::readAll(home.file("Template.dat"));

        std::vector<FileProblem> problems;
        {
            DataDirLock lock(home.path());
            QVERIFY(ours.Save(problems));  // nothing of ours changed
        }
        QCOMPARE(test::readAll(home.file("Template.dat")), theirText);

        Templates[0]->LimNumber = 77;
        {
            DataDirLock lock(home.path());
            QVERIFY(ours.Save(problems));
        }
        TemplateList back;
        ReadTemplateText(back, test::readAll(home.file("Template.dat")).toStdString(), found);
        QVERIFY(found.empty());
        QCOMPARE(back.Items.size(), size_t(3));
        QCOMPARE(back.Items[0]->LimNumber, 77);
        QCOMPARE(back.Items[1]->Lev, 9);
        QCOMPARE(back.DefaultIndex, 2);  // we did not choose another default
    }
};

QTEST_GUILESS_MAIN(TestSharedFiles)
#include "test_shared_files.moc"
