// The Projects named on the command line: folder/Project, folder/position,
// folder/all, a position alone, and the two flags.
#include "projects/database.h"
#include "projects/folder.h"
#include "shell/command_line_projects.h"

#include <QtTest>

using namespace quarrow;

namespace {

// The tree's vector owns the folder; the returned pointer stays valid when the vector grows,
// because the unique_ptr keeps the object in place.
TDContainer* addFolder(std::vector<std::unique_ptr<TDContainer>>& list, const std::string& caption) {
    auto folder = std::make_unique<TDContainer>();
    folder->Caption = caption;
    list.push_back(std::move(folder));
    return list.back().get();
}

void addProject(TDContainer& folder, const std::string& caption, int iid) {
    auto project = std::make_unique<TDClass>();
    project->Caption = caption;
    project->IID = iid;
    folder.AddChild(std::move(project));
}

// Sites: Alpha(1) Beta(2) Inner/[Gamma(3)] Delta(4); Other: Alpha(5); sites: Zeta(6)
void buildTree(ProjectTree& tree) {
    // "Sites" is added before "sites", so a lookup that ignores letter case finds "Sites" first
    // and never reaches Zeta.
    TDContainer* sites = addFolder(tree.Folders, "Sites");
    addProject(*sites, "Alpha", 1);
    addProject(*sites, "Beta", 2);
    // Inner is the third child of Sites, so with positions counted from 0 it sits at position 2,
    // and Delta at position 3.
    auto inner = std::make_unique<TDContainer>();
    inner->Caption = "Inner";
    addProject(*inner, "Gamma", 3);
    sites->AddChild(std::move(inner));
    addProject(*sites, "Delta", 4);
    // The same caption, Alpha, in a second folder: a Project is looked up by caption only inside
    // the folder named with it.
    addProject(*addFolder(tree.Folders, "Other"), "Alpha", 5);
    addProject(*addFolder(tree.Folders, "sites"), "Zeta", 6);
}

}  // namespace

class TestCommandLineProjects : public QObject {
    Q_OBJECT

private slots:
    void resolve_data() {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QList<int>>("started");  // IIDs in order
        QTest::addColumn<QStringList>("unmatched");
        // "sites/all" resolves to the first folder, "Sites", and its projects come out in tree
        // order with Inner's Gamma in its place: 1, 2, 3, 4.
        QTest::newRow("folder/all, any letter case, first folder of that name")
            << QStringList{"sites/all"} << QList<int>{1, 2, 3, 4} << QStringList{};
        // Position 2 is the Inner sub-folder, which expands to its only project, Gamma (3).
        QTest::newRow("folder/position of a sub-folder") << QStringList{"SITES/2"} << QList<int>{3} << QStringList{};
        // A bare number counts positions in the first folder from 0: 3 is Delta (4).
        QTest::newRow("position alone: first folder") << QStringList{"3"} << QList<int>{4} << QStringList{};
        // Results follow the order of the parameters, and captions match whatever their letter
        // case.
        QTest::newRow("folder/Project by caption") << QStringList{"Other/alpha", "sites/BETA"} << QList<int>{5, 2}
                                                   << QStringList{};
        // Every unmatched parameter is reported as written, in order: an unknown folder, position
        // 9 past the end, a missing or empty part, -1, and Zeta, which lives only in the second
        // "sites" folder.
        QTest::newRow("names that match nothing")
            << QStringList{"nosuch/all", "sites/9", "sites/", "sites", "Sites/Zeta", "-1", "9"} << QList<int>{}
            << QStringList{"nosuch/all", "sites/9", "sites/", "sites", "Sites/Zeta", "-1", "9"};
        // Both flags are taken as flags whatever their case and are not reported as unmatched; "0"
        // is the first folder's first project, Alpha.
        QTest::newRow("flags are not names") << QStringList{"/close", "0", "/SHUTDOWN"} << QList<int>{1}
                                             << QStringList{};
    }
    void resolve() {
        QFETCH(QStringList, parameters);
        QFETCH(QList<int>, started);
        QFETCH(QStringList, unmatched);
        ProjectTree tree;
        buildTree(tree);
        std::vector<std::string> params;
        for (const QString& p : parameters) params.push_back(p.toStdString());
        const TCommandLineStarts starts = ResolveCommandLine(tree, params);
        QList<int> iids;
        // A resolved node may be a folder or a single project; ProjectsOfNode expands it into the
        // projects it stands for.
        for (TDVClass* node : starts.Nodes)
            for (TDClass* project : ProjectsOfNode(*node)) iids << project->IID;
        QCOMPARE(iids, started);
        QStringList missed;
        for (const std::string& u : starts.Unmatched) missed << QString::fromStdString(u);
        QCOMPARE(missed, unmatched);
        // Only the flags row holds these exact strings, so every other row expects both flags off.
        QCOMPARE(starts.Close, parameters.contains("/close"));
        QCOMPARE(starts.Shutdown, parameters.contains("/SHUTDOWN"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLineProjects)
#include "test_command_line_projects.moc"
