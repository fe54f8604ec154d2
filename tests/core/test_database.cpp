// The Project database and the template file: safe saving, the fall-back to
// the temporary file, older files with Projects outside folders, damaged
// files, the template list and the one-time migration from the settings key.
#include "platform/registry.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "projects/templates.h"
#include "config/settings.h"
#include "support/test_support.h"

#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace quarrow;

namespace {

// A Project with every stored field away from its default.
std::unique_ptr<TDClass> busyProject(int iid, const std::string& caption) {
    // ResetToDefaults runs first, so any field not set below has a known value, and two calls with
    // the same arguments build equal Projects.
    auto p = std::make_unique<TDClass>();
    p->ResetToDefaults();
    p->IID = iid;
    p->Caption = caption;
    // The URL holds '?', '&' and '='. The password below holds '=' and a space. Coming back whole
    // after a round trip shows that such values are not split at those characters.
    p->URL = "http://example.com/a?b=1&c=2";
    p->Lev = 1000003;
    p->When = 5;
    p->Hour = 2;
    p->Minute = 30;
    p->Weekday = 3;
    p->Day = 14;
    p->Month = 11;
    p->User = "user";
    p->Psw = "p=ss word";
    p->ThisWay = true;
    p->LimBTSize = true;
    p->LimTSize = 777;
    p->EnableJava = false;
    p->SrvImg = false;
    p->FMGroup = 3;
    p->FM3Lev = 2;
    p->LTranslate = true;
    p->LTMethod = 1;
    p->Once = true;
    p->pswMethod = 2;
    p->FileTypes[ftImages].Exclude = true;
    p->FileTypes[ftVideo].MaxKB = 512;
    p->FileTypes[ftOther].Location = 3;
    // Exts is a CRLF-separated list, and one entry has a leading space. RPathEx below also has an
    // entry with a leading space, so the round trip shows that the space survives.
    p->FileTypes[ftUDef].Exts = "pdf\r\nps\r\n xo";
    p->RSrvsBx = 2;
    p->RSrvsIn = {"^www", "example$"};
    p->RPathEx = {"cgi-bin", " x"};
    p->RProtBx = 2;
    p->RProt = 5;
    // Both values are fractional doubles. LastEnd is compared exactly after loading, so the text
    // written for it must read back to the same number.
    p->LastStart = 46000.5;
    p->LastEnd = 46000.75;
    p->S200 = 10;
    p->S304 = 4;
    p->S400 = 3;
    p->SErr = 2;
    p->SAbr = 1;
    p->SPar = 6;
    return p;
}

// Default / {Project 1, Sub / {Project 2, Deeper / {Project 3}}}, Other / {}
void buildTree(ProjectTree& tree) {
    auto top = std::make_unique<TDContainer>();
    top->Caption = "Default";
    top->Dir = "/srv/mirror/";
    top->AddChild(busyProject(1, "First"));
    auto sub = std::make_unique<TDContainer>();
    sub->Caption = "Sub";
    // Sub gets a non-default Levl, so a folder field also has to survive the byte-for-byte second
    // save.
    sub->Levl = 1;
    sub->AddChild(busyProject(2, "Second"));
    auto deeper = std::make_unique<TDContainer>();
    deeper->Caption = "Deeper";
    deeper->AddChild(busyProject(3, "Third"));
    sub->AddChild(std::move(deeper));
    top->AddChild(std::move(sub));
    // The children were moved into their parents before this point. From here on the tree owns
    // every node through unique_ptr, and the locals top, sub and deeper are empty.
    tree.Folders.push_back(std::move(top));
    auto other = std::make_unique<TDContainer>();
    other->Caption = "Other";
    tree.Folders.push_back(std::move(other));
}

// Captions of the tree in order, with their depth, for comparing shapes.
QStringList shape(const ProjectTree& tree) {
    QStringList out;
    // walk is a std::function so that the lambda can call itself. Each entry is the caption after
    // one space per level: Third, three levels down, becomes "   Third".
    std::function<void(const TDVClass&, int)> walk = [&](const TDVClass& node, int depth) {
        out << QString(depth, ' ') + QString::fromStdString(node.Caption);
        // Only folders are descended into. Any other node adds its own line and nothing below it.
        if (auto* f = dynamic_cast<const TDContainer*>(&node))
            for (const auto& c : f->Children) walk(*c, depth + 1);
    };
    for (const auto& f : tree.Folders) walk(*f, 0);
    return out;
}

// Builds one Type=0 object section, which loads as a Project. The keys passed in must already end
// each line with CRLF.
std::string project(const std::string& keys) { return "[Object]\r\nType=0\r\n" + keys; }

}  // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function. NextIID, the template list and the settings are globals
    // that LoadTemplates and MigrateTemplates change, so resetting them keeps one test's
    // identifiers and default template out of the next.
    void init() {
        NextIID = 1;
        ClearTemplates();
        SetDefaultSettings();
    }

    void roundTripKeepsEveryKey() {
        // TempHome gives the test its own folder, and home.file builds names inside it. Nothing is
        // shared between tests.
        test::TempHome home;
        ProjectTree tree;
        buildTree(tree);
        QCOMPARE(tree.NodeCount(), 7);
        QVERIFY(SaveDatabase(tree, home.path()));
        const QByteArray first = test::readAll(home.file("Kelvane.dat"));
        // The header line and ObjectsCount (7, the node count) come first. The objects follow in
        // depth-first order, starting with the first folder; a folder is Type=1, with its caption
        // under Text.
        QVERIFY(first.startsWith("Stream 1.1 File\r\nObjectsCount=7\r\n[Object]\r\nType=1\r\nText=Default\r\n"));

        ProjectTree back;
        std::vector<std::string> problems;
        // Problems are collected rather than thrown. An empty list means every object and key was
        // read.
        LoadDatabase(back, home.path(), &problems);
        QVERIFY(problems.empty());
        QCOMPARE(shape(back), shape(tree));
        // FindProject looks through nested folders by IID. Project 2 sits one level down, in Sub.
        auto* p2 = back.Folders[0]->FindProject(2);
        QVERIFY(p2);
        QCOMPARE(p2->Psw, std::string("p=ss word"));
        QCOMPARE(p2->RSrvsIn, (std::vector<std::string>{"^www", "example$"}));
        QCOMPARE(p2->LastEnd, 46000.75);
        // The load sets each Project's FolderNode back-link to the folder that directly holds it,
        // which here is Sub, not Default.
        QVERIFY(p2->FolderNode);
        QCOMPARE(p2->FolderNode->Caption, std::string("Sub"));

        // Written again, the file is the same byte for byte: every key of
        // every object came back.
        QVERIFY(SaveDatabase(back, home.path()));
        // The file is byte-identical to the first save.
        QCOMPARE(test::readAll(home.file("Kelvane.dat")), first);
        // The .bak copy holds the previous .dat. It equals the new one here only because nothing
        // changed between the saves.
        QCOMPARE(test::readAll(home.file("Kelvane.bak")), first);
        // A completed save leaves no temporary .$$$ file behind.
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.$$$"))));
        // 0x0077 covers the group and other bits of QFileDevice::Permissions. A result of 0 means
        // only the owner can read or write the saved database.
        QCOMPARE(QFileInfo(QString::fromStdString(home.file("Kelvane.dat"))).permissions() & 0x0077, 0);
    }

    void backupHoldsThePreviousDatabase() {
        test::TempHome home;
        ProjectTree tree;
        buildTree(tree);
        QVERIFY(SaveDatabase(tree, home.path()));
        const QByteArray before = test::readAll(home.file("Kelvane.dat"));
        // Changing one caption makes the old and new files differ, so the .bak comparison below
        // shows which one the backup holds.
        tree.Folders[1]->Caption = "Renamed";
        QVERIFY(SaveDatabase(tree, home.path()));
        QCOMPARE(test::readAll(home.file("Kelvane.bak")), before);
        QVERIFY(test::readAll(home.file("Kelvane.dat")).contains("Text=Renamed"));
    }

    void emptyTreeWritesNothing() {
        test::TempHome home;
        // The existing .dat holds arbitrary bytes. Saving an empty tree reports success but leaves
        // it untouched, so an empty tree never replaces a stored database.
        test::writeAll(home.file("Kelvane.dat"), "keep me");
        ProjectTree empty;
        QVERIFY(SaveDatabase(empty, home.path()));
        QCOMPARE(test::readAll(home.file("Kelvane.dat")), QByteArray("keep me"));
    }

    void choiceOfFile_data() {
        QTest::addColumn<bool>("dat");
        QTest::addColumn<bool>("tmp");
        QTest::addColumn<QStringList>("expected");
        // In these files there is neither ObjectsCount nor Count, yet each still loads. The .dat
        // is preferred whenever it exists, the .$$$ file is read only without it, and with neither
        // the tree stays empty.
        QTest::newRow("both: .dat wins") << true << true << QStringList{"FromDat"};
        QTest::newRow("only .$$$") << false << true << QStringList{"FromTmp"};
        QTest::newRow("neither") << false << false << QStringList{};
    }
    void choiceOfFile() {
        QFETCH(bool, dat);
        QFETCH(bool, tmp);
        QFETCH(QStringList, expected);
        test::TempHome home;
        if (dat) test::writeAll(home.file("Kelvane.dat"), "Stream 1.1 File\r\n[Object]\r\nType=1\r\nText=FromDat\r\n");
        if (tmp) test::writeAll(home.file("Kelvane.$$$"), "Stream 1.1 File\r\n[Object]\r\nType=1\r\nText=FromTmp\r\n");
        ProjectTree tree;
        LoadDatabase(tree, home.path());
        QCOMPARE(shape(tree), expected);
        // In the case where only the temporary file could be read, the save must write a .dat and
        // remove the .$$$.
        if (!dat && tmp) {
            // The next save puts a complete database back under its own name.
            QVERIFY(SaveDatabase(tree, home.path()));
            QVERIFY(test::readAll(home.file("Kelvane.dat")).contains("Text=FromTmp"));
            QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.$$$"))));
        }
    }

    void olderFilesWithTopLevelProjects_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");
        // ObjectsCount says 99 for three objects, and the load neither stops nor fails on it.
        // Projects that appear before any folder are gathered into a new folder named Default.
        QTest::newRow("three Projects, no folder")
            << QByteArray::fromStdString("Stream 1.1 File\r\nObjectsCount=99\r\n" + project("IID=1\r\nCaption=A\r\n") +
                                         project("IID=2\r\nCaption=B\r\n") + project("IID=3\r\nCaption=C\r\n"))
            << QStringList{"Default", " A", " B", " C"};
        // A Project after a folder whose Count is 0 still lands in that folder, the last top-level
        // folder seen before it.
        QTest::newRow("folder then a top-level Project")
            << QByteArray::fromStdString("Stream 1.1 File\r\n[Object]\r\nType=1\r\nText=Sites\r\nCount=0\r\n" +
                                         project("IID=4\r\nCaption=D\r\n"))
            << QStringList{"Sites", " D"};
        // The Type=2 object and the Type=65535 object leave no node in the tree. Only the folder
        // and the Project after them do.
        QTest::newRow("download items and bare objects are dropped")
            << QByteArray::fromStdString("Stream 1.1 File\r\n[Object]\r\nType=1\r\nText=F\r\nCount=0\r\n"
                                         "[Object]\r\nType=2\r\nURL=http://x/\r\n[Object]\r\nType=65535\r\n" +
                                         project("IID=5\r\nCaption=E\r\n"))
            << QStringList{"F", " E"};
    }
    void olderFilesWithTopLevelProjects() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        test::TempHome home;
        test::writeAll(home.file("Kelvane.dat"), text);
        ProjectTree tree;
        LoadDatabase(tree, home.path());
        QCOMPARE(shape(tree), expected);
    }

    void damagedFilesLoadWhatCanBeRead_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");
        // Count=3 in this folder header is shared by every row below.
        const std::string folder = "Stream 1.1 File\r\n[Object]\r\nType=1\r\nText=F\r\nCount=3\r\n";
        // Only the Lev key of B is unreadable. B itself and the Projects around it still load.
        QTest::newRow("non-number in an integer key")
            << QByteArray::fromStdString(folder + project("IID=1\r\nCaption=A\r\n") +
                                         project("IID=2\r\nCaption=B\r\nLev=deep\r\n") + project("IID=3\r\nCaption=C\r\n"))
            << QStringList{"F", " A", " B", " C"};
        // The last object stops inside a key name. A Project is still created for it, with an
        // empty caption, which shape shows as a single space.
        QTest::newRow("cut off mid-object")
            << QByteArray::fromStdString(folder + project("IID=1\r\nCaption=A\r\n") + "[Object]\r\nType=0\r\nIID=2\r\nCapt")
            << QStringList{"F", " A", " "};
        QByteArray garbage = QByteArray::fromStdString(folder + project("IID=1\r\nCaption=A\r\n"));
        // Appends 4096 bytes from a repeating formula of i. Only the objects before them are
        // required to load.
        for (int i = 0; i < 4096; ++i) garbage.append(char((i * 7919) & 0xFF));
        QTest::newRow("binary garbage after a good object") << garbage << QStringList{"F", " A"};
    }
    void damagedFilesLoadWhatCanBeRead() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        test::TempHome home;
        test::writeAll(home.file("Kelvane.dat"), text);
        ProjectTree tree;
        std::vector<std::string> problems;
        LoadDatabase(tree, home.path(), &problems);
        const QStringList got = shape(tree);
        QCOMPARE(got.mid(0, expected.size()), expected);
        // The garbage row may yield extra nodes after the expected ones, so for it only the
        // leading part of the shape is compared.
        if (QString(QTest::currentDataTag()) != QLatin1String("binary garbage after a good object"))
            QCOMPARE(got.size(), expected.size());
        // Anything that could not be read is reported, and the original is
        // kept beside the database before a save can replace it.
        QVERIFY(!problems.empty());
        // The load copies the damaged file byte for byte to .dat.damaged before any save can run.
        QCOMPARE(test::readAll(home.file("Kelvane.dat.damaged")), text);
        QVERIFY(SaveDatabase(tree, home.path()));
        // The save replaces the .dat but leaves the .damaged copy as it was.
        QCOMPARE(test::readAll(home.file("Kelvane.dat.damaged")), text);
    }

    // An object of a type this version does not know (a later version wrote
    // it) is no damage: the rest is read, and a save writes it back as it
    // was, between the same neighbours, counted by its folder.
    void unknownObjectsAreKeptInTheirPlace_data() {
        // Each row gives the file text, the unknown object's bytes, the expected shape, and texts
        // that must appear in the saved file in the listed order.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("unknown");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("order");  // texts of the saved file, in this order
        // This Type=7 object has a value with '=' and trailing spaces, a line without '=' and a
        // blank line. The test finds all of these bytes unchanged in the saved file.
        const std::string odd = "[Object]\r\nType=7\r\nCaption=X\r\nQuery=a=1&b==2  \r\nno equals sign\r\n\r\n";
        const std::string a = project("IID=1\r\nCaption=A\r\n"), b = project("IID=2\r\nCaption=B\r\n");
        // The folder's Count=3 includes the unknown object, which sits between A and B.
        QTest::newRow("between two Projects")
            << QByteArray::fromStdString("Stream 1.1 File\r\n[Object]\r\nType=1\r\nText=F\r\nCount=3\r\n" + a + odd + b)
            << QByteArray::fromStdString(odd) << QStringList{"F", " A", " B"}
            << QStringList{"Count=3", "Caption=A", "Type=7", "Caption=B"};
        // The unknown object comes first in F. The order list puts Type=40000 before Text=G, so
        // that second unknown object stays in F after A rather than moving to G.
        QTest::newRow("first and last in a folder")
            << QByteArray::fromStdString("Stream 1.1 File\r\n[Object]\r\nType=1\r\nText=F\r\nCount=3\r\n" + odd + a +
                                         "[Object]\r\nType=40000\r\nLast=1\r\n[Object]\r\nType=1\r\nText=G\r\nCount=0\r\n")
            << QByteArray::fromStdString(odd) << QStringList{"F", " A", "G"}
            << QStringList{"Count=3", "Type=7", "Caption=A", "Type=40000", "Text=G"};
        // With Count=1, F ends after A. The unknown object lies between the two top-level folders
        // and is written back there, before Text=G.
        QTest::newRow("between top-level folders")
            << QByteArray::fromStdString("Stream 1.1 File\r\n[Object]\r\nType=1\r\nText=F\r\nCount=1\r\n" + a + odd +
                                         "[Object]\r\nType=1\r\nText=G\r\nCount=1\r\n" + b)
            << QByteArray::fromStdString(odd) << QStringList{"F", " A", "G", " B"}
            << QStringList{"Count=1", "Caption=A", "Type=7", "Text=G", "Caption=B"};
    }
    void unknownObjectsAreKeptInTheirPlace() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, unknown);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, order);
        test::TempHome home;
        test::writeAll(home.file("Kelvane.dat"), text);
        ProjectTree tree;
        std::vector<std::string> problems;
        // The returned StoredFileRead reports on the whole read. Damaged must be false, since
        // unknown types are not damage.
        const StoredFileRead read = LoadDatabase(tree, home.path(), &problems);
        QVERIFY2(problems.empty(), problems.empty() ? "" : problems.front().c_str());
        QVERIFY(!read.Damaged());
        QVERIFY(!QFile::exists(QString::fromStdString(home.file("Kelvane.dat.damaged"))));
        QCOMPARE(shape(tree), expected);

        QVERIFY(SaveDatabase(tree, home.path()));
        const QByteArray saved = test::readAll(home.file("Kelvane.dat"));
        QVERIFY2(saved.contains(unknown), saved.constData());
        // Each search starts at the previous hit, so a part found only earlier in the file fails
        // the check and the listed order is enforced.
        qsizetype at = 0;
        for (const QString& part : order) {
            const qsizetype found = saved.indexOf(part.toUtf8(), at);
            QVERIFY2(found >= 0, qPrintable(part + " missing or out of place in:\n" + QString::fromUtf8(saved)));
            at = found;
        }
        // Read and written again, it is the same file.
        ProjectTree again;
        // The problems vector is still empty from the check above, so any entry comes from this
        // second load.
        LoadDatabase(again, home.path(), &problems);
        QVERIFY(problems.empty());
        // DatabaseText gives the same text that SaveDatabase wrote. Loading and writing again is
        // therefore stable, unknown objects included.
        QCOMPARE(DatabaseText(again), saved.toStdString());
    }

    void killedSaveAlwaysLeavesAReadableDatabase() {
        test::TempHome home;
        ProjectTree a, b;
        buildTree(a);
        buildTree(b);
        // The 300 extra Projects make b's save much longer than a's, so the kills are more likely
        // to land while a file is being written.
        for (int i = 0; i < 300; ++i) b.Folders[1]->AddChild(busyProject(100 + i, "Bulk " + std::to_string(i)));
        // A is saved once before any child starts, so a complete database exists from the first
        // round.
        QVERIFY(SaveDatabase(a, home.path()));
        const QStringList shapeA = shape(a), shapeB = shape(b);

        for (int round = 0; round < 25; ++round) {
            // The child saves b and a alternately for as long as it runs. SIGKILL is its only end,
            // so no cleanup or destructor in it ever runs.
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                for (;;) {
                    SaveDatabase(b, home.path());
                    SaveDatabase(a, home.path());
                }
            }
            // The delay grows with each round, from 2000 µs at round 0 to 2000 + 24 * 1700 = 42800
            // µs at round 24, so the kills fall at many points of a save.
            QThread::usleep(static_cast<unsigned long>(2000 + round * 1700));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);

            ProjectTree loaded;
            std::vector<std::string> problems;
            // Whatever moment the kill hit, the load must report no problems and give exactly the
            // shape of a or of b, never a mix.
            LoadDatabase(loaded, home.path(), &problems);
            QVERIFY2(problems.empty(), problems.empty() ? "" : problems.front().c_str());
            const QStringList got = shape(loaded);
            QVERIFY2(got == shapeA || got == shapeB, qPrintable(QString("round %1: %2 nodes").arg(round).arg(got.size())));
        }
    }

    void templateFileAndDefault() {
        test::TempHome home;
        // Count is 3 and DTemplate=2 picks by a zero-based index. The objects use the same Type=0
        // sections as Projects.
        test::writeAll(home.file("Template.dat"),
                       QByteArray::fromStdString("Stream 1.1 File\r\nCount=3\r\nDTemplate=2\r\n" +
                                                 project("IID=7\r\nCaption=One\r\nFTText.Exts=html\r\nFTImages.Exts=gif\x02\x01jpg\r\n") + project("IID=8\r\nCaption=Two\r\n") +
                                                 project("IID=9\r\nCaption=Three\r\nLev=4\r\n")));
        // LoadTemplates returns true here because a template file was found and read.
        QVERIFY(LoadTemplates(home.path()));
        QCOMPARE(Templates.size(), size_t(3));
        QCOMPARE(DTemplateIndex, 2);
        QVERIFY(DefaultTemplate);
        // Index 2 is the third template, Three.
        QCOMPARE(DefaultTemplate->Caption, std::string("Three"));
        // The highest template IID is 9, so the next identifier handed out is 10.
        QCOMPARE(NextIID, 10);  // templates count for identifiers too

        // A stored template keeps its own extension lists, not the factory's.
        QCOMPARE(Templates[0]->FileTypes[ftImages].Exts, std::string("gif\r\njpg"));
        // The file has no key for the video list, and the list stays empty rather than taking a
        // default.
        QCOMPARE(Templates[0]->FileTypes[ftVideo].Exts, std::string());

        QVERIFY(SaveTemplates(home.path()));
        const QByteArray saved = test::readAll(home.file("Template.dat"));
        // The save writes Count and DTemplate ahead of the objects, in the same layout it read.
        QVERIFY(saved.startsWith("Stream 1.1 File\r\nCount=3\r\nDTemplate=2\r\n[Object]\r\nType=0\r\nIID=7\r\n"));
        QVERIFY(LoadTemplates(home.path()));
        QVERIFY(SaveTemplates(home.path()));
        // A second load and save gives the same bytes.
        QCOMPARE(test::readAll(home.file("Template.dat")), saved);
    }

    void templateFileWithoutUsableDefault_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count");
        // Even with Count=0 and no objects, one template exists after loading, so DefaultTemplate
        // is never null.
        QTest::newRow("no template") << QByteArray("Stream 1.1 File\r\nCount=0\r\nDTemplate=0\r\n") << 1;
        // DTemplate=5 points past the single template, and the index falls back to 0.
        QTest::newRow("index outside the list")
            << QByteArray::fromStdString("Stream 1.1 File\r\nDTemplate=5\r\n" + project("IID=1\r\nCaption=Only\r\n")) << 1;
        // Without a DTemplate key, both templates load and the first becomes the default.
        QTest::newRow("no DTemplate")
            << QByteArray::fromStdString("Stream 1.1 File\r\n" + project("Caption=A\r\n") + project("Caption=B\r\n")) << 2;
    }
    void templateFileWithoutUsableDefault() {
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        test::TempHome home;
        test::writeAll(home.file("Template.$$$"), text);  // read when "Template.dat" is missing
        QVERIFY(LoadTemplates(home.path()));
        QCOMPARE(int(Templates.size()), count);
        QCOMPARE(DTemplateIndex, 0);
        // DefaultTemplate points at an element owned by Templates, not at a separate copy.
        QCOMPARE(DefaultTemplate, Templates.front().get());
    }

    void migrationWithoutDefaultsKey() {
        test::TempHome home;
        // The registry file does not exist yet, so the settings key has no Defaults subkey.
        Registry reg(home.file("registry.reg"));
        RegKey key = StartUpSettings(reg);
        // No template file exists, so LoadTemplates returns false. MigrateTemplates then builds
        // one template from built-in values: Lev 1, LimNumber 5000, and a text list that includes
        // html.
        QVERIFY(!LoadTemplates(home.path()));
        MigrateTemplates(key);
        QCOMPARE(Templates.size(), size_t(1));
        QCOMPARE(DTemplateIndex, 0);
        QCOMPARE(DefaultTemplate->Caption, std::string());
        QCOMPARE(DefaultTemplate->Lev, 1);
        QCOMPARE(DefaultTemplate->LimNumber, 5000);
        QVERIFY(DefaultTemplate->FileTypes[ftText].Exts.find("html") != std::string::npos);
    }

    void migrationFromDefaultsKeyRunsOnce() {
        test::TempHome home;
        // The registry file holds a Defaults key under the program's parameters, whose values are
        // migrated below.
        test::writeAll(home.file("registry.reg"),
                       "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters\\Defaults]\r\n"
                       "\"Usr\"=\"webuser\"\r\n\"Lev\"=\"3\"\r\n\"SrvImg\"=dword:00000000\r\n"
                       "\"FTImages.B\"=\"xoooo\"\r\n\"FTSizes\"=\"0,0,100,5\"\r\n"
                       "\"RSrvsIn\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n\"RProt\"=dword:00000003\r\n");
        Registry reg(home.file("registry.reg"));
        RegKey key = StartUpSettings(reg);
        // Migration reads the Defaults values into the single template and then deletes the key.
        MigrateTemplates(key);
        TDClass& t = *DefaultTemplate;
        // The template's caption comes from the key name, Defaults.
        QCOMPARE(t.Caption, std::string("Defaults"));
        QCOMPARE(t.User, std::string("webuser"));
        QCOMPARE(t.Lev, 3);
        QCOMPARE(t.SrvImg, false);
        QCOMPARE(t.FileTypes[ftImages].Exclude, true);
        // The test expects the third and fourth numbers of FTSizes to become the image maximum and
        // minimum sizes, 100 and 5.
        QCOMPARE(t.FileTypes[ftImages].MaxKB, 100);
        QCOMPARE(t.FileTypes[ftImages].MinKB, 5);
        QCOMPARE(t.RSrvsIn, (std::vector<std::string>{"a", "b"}));
        QCOMPARE(t.RProt, 3);
        // With the key gone, a later MigrateTemplates finds no Defaults to read, so the migration
        // runs once.
        QVERIFY(!key.KeyExists("Defaults"));

        // With the template file written, the next start reads it instead.
        QVERIFY(SaveTemplates(home.path()));
        // Clearing memory first means the values checked below can only have come from the saved
        // file.
        ClearTemplates();
        QVERIFY(LoadTemplates(home.path()));
        QCOMPARE(DefaultTemplate->User, std::string("webuser"));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
