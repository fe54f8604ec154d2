// Folders: nested trees written and read back in order, folders without
// "Count", editing helpers, and freeing very deep trees.
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

// Joins the lines, each ended by CRLF.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace

class TestFolders : public QObject {
    Q_OBJECT

private slots:
    // Resets globals, so each test starts with the same IID counter and no default template.
    void init() {
        NextIID = 1;
        DefaultTemplate = nullptr;
    }

    void nestedFoldersRoundTrip() {
        QTemporaryDir dir;
        const std::string file = dir.filePath("tree.dat").toStdString();
        auto top = std::make_unique<TDContainer>();
        top->Caption = "Top";
        top->Dir = "/data/top";
        auto mid = std::make_unique<TDContainer>();
        mid->Caption = "Mid";
        mid->Levl = 2;
        auto low = std::make_unique<TDContainer>();
        low->Caption = "Low";
        for (int i = 1; i <= 3; ++i) {
            auto p = std::make_unique<TDClass>();
            p->IID = i;
            p->Caption = "L" + std::to_string(i);
            low->AddChild(std::move(p));
        }
        auto before = std::make_unique<TDClass>();
        before->IID = 10;
        before->Caption = "before";
        mid->AddChild(std::move(before));
        mid->AddChild(std::move(low));
        auto after = std::make_unique<TDClass>();
        after->IID = 11;
        after->Caption = "after";
        mid->AddChild(std::move(after));
        top->AddChild(std::move(mid));
        top->AddChild(std::make_unique<TDContainer>());
        // Eight nodes below top: Mid, before, Low, L1 to L3, after and the unnamed empty folder;
        // top itself is not counted.
        QCOMPARE(top->NodeCount(), 8);
        {
            TNewStream w(file, true);
            // Top plus its eight nodes makes 9.
            w.WriteInteger("ObjectsCount", 1 + top->NodeCount());
            w.WriteObject(*top);
            // The scope ends the writer before the reader opens the file.
            QVERIFY(w.Close());
        }
        TNewStream r(file, false);
        QCOMPARE(r.ReadInteger("ObjectsCount"), 9);
        auto obj = r.ReadObject();
        // One object took the whole file: every nested node was read as part of it.
        QVERIFY(r.AtEnd());
        auto back = TakeAs<TDContainer>(obj);
        QVERIFY(back);
        QCOMPARE(back->Dir, std::string("/data/top"));
        QCOMPARE(back->NodeCount(), 8);
        std::vector<std::string> order;
        back->ForEachNode([&order](TDVClass& n) { order.push_back(n.Caption); });
        // Depth first, each folder before its children, which keep their order.
        QCOMPARE(order, (std::vector<std::string>{"Mid", "before", "Low", "L1", "L2", "L3", "after", ""}));
        auto* backMid = dynamic_cast<TDContainer*>(back->Children[0].get());
        QVERIFY(backMid);
        QCOMPARE(backMid->Levl, 2);
        // Parent links come back from the file, for folders through Parent and for projects
        // through FolderNode.
        QCOMPARE(backMid->Parent, back.get());
        auto* backLow = dynamic_cast<TDContainer*>(backMid->Children[1].get());
        QVERIFY(backLow);
        QCOMPARE(backLow->Parent, backMid);
        QCOMPARE(dynamic_cast<TDClass*>(backLow->Children[2].get())->FolderNode, backLow);
        QCOMPARE(back->FindProject(3)->Caption, std::string("L3"));
        QCOMPARE(back->FindProject(11)->Caption, std::string("after"));
        // An unknown IID gives null.
        QVERIFY(back->FindProject(99) == nullptr);
        QVERIFY(r.Problems().empty());
    }

    void folderWithoutCount() {
        // Type=1 objects come back as folders; the first lacks Count and the second has Count=0.
        TClpStream r(crlf({"[Object]", "Type=1", "Text=A", "Levl=1", "[Object]", "Type=1", "Text=B", "Count=0",
                           "[Object]", "Type=0", "Caption=loose", "SPar=0"}));
        auto a = r.ReadObject();
        auto b = r.ReadObject();
        auto c = r.ReadObject();
        // Neither folder took the following objects as children, so the third read still gets the
        // project.
        QVERIFY(dynamic_cast<TDContainer&>(*a).Children.empty());
        QVERIFY(dynamic_cast<TDContainer&>(*b).Children.empty());
        QCOMPARE(dynamic_cast<TDClass&>(*c).Caption, std::string("loose"));
        QVERIFY(r.Problems().empty());
    }

    void folderEditing() {
        TDContainer f;
        QCOMPARE(f.Kind, kKindFolder);
        auto* a = f.AddChild(std::make_unique<TDClass>());
        // Inserting at 0 moves a to index 1.
        auto* sub = f.InsertChild(0, std::make_unique<TDContainer>());
        QCOMPARE(f.IndexOf(sub), 0);
        QCOMPARE(f.IndexOf(a), 1);
        QCOMPARE(dynamic_cast<TDContainer*>(sub)->Parent, &f);
        auto taken = f.TakeChild(a);
        QVERIFY(taken);
        // A taken child no longer points at its old folder, and the caller now owns it.
        QCOMPARE(dynamic_cast<TDClass*>(taken.get())->FolderNode, nullptr);
        QCOMPARE(f.IndexOf(a), -1);
        // Taking the same child twice returns null.
        QVERIFY(f.TakeChild(a) == nullptr);
        TDContainer g;
        g.Caption = "G";
        g.Levl = 3;
        g.Dir = "/g";
        g.AddChild(std::make_unique<TDClass>());
        f.AssignSettings(g);
        QCOMPARE(f.Caption, std::string("G"));
        QCOMPARE(f.Levl, 3);
        QCOMPARE(f.Dir, std::string("/g"));
        // AssignSettings copies caption, level and folder path but not the children.
        QCOMPARE(f.Children.size(), size_t(1));  // its own, not g's
    }

    void deepTreeIsFreedWithoutRecursion() {
        auto root = std::make_unique<TDContainer>();
        TDContainer* cur = root.get();
        for (int i = 0; i < 200000; ++i)
            cur = static_cast<TDContainer*>(cur->AddChild(std::make_unique<TDContainer>()));
        cur->AddChild(std::make_unique<TDClass>());
        QCOMPARE(root->NodeCount(), 200001);
        // The only project sits at the bottom; FindProject reaches it at that depth.
        QVERIFY(root->FindProject(0) != nullptr);
        root.reset();  // must not overflow the stack
    }
};

QTEST_GUILESS_MAIN(TestFolders)
#include "test_folders.moc"
