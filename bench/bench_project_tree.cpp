// The Projects tab over a large tree: 10,000 Projects in 500 folders. Times,
// best and median of the rounds, on the offscreen platform:
//   load      the database read at start (ProgramSession::Start)
//   window    from there to the tree's first paint (window built and shown)
//   expand    expanding every folder, to the next paint
//   scroll    paging from the top to the bottom, a paint per page (total and worst page)
//   select    selecting every 100th Project in turn, with the command states (worst)
//   find      a find that runs through the whole tree to its last node
//
//   bench_project_tree [--projects N] [--folders N] [--rounds N]
#include "gui/projects/project_commands.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/main_form.h"
#include "projects/folder.h"
#include "shell/program_session.h"
#include "support/paint_counter.h"
#include "support/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quarrow;

namespace {

using quarrow::bench::PaintCounter;
using quarrow::bench::waitForPaint;

// Builds the database every round reads: it starts a session, replaces its folders with generated
// ones and saves, so each runRound's Start loads this tree.
void writeTree(int projects, int folders) {
    ProgramSession session;
    session.Start();
    // Folders that Start loaded are dropped so the tree holds only the generated ones.
    session.tree().Folders.clear();
    for (int f = 0; f < folders; ++f) {
        TDContainer* folder = session.AddFolder("Folder " + std::to_string(f + 1));
        // Projects are dealt round-robin: folder f gets f, f + folders and so on; with 10,000 and
        // 500 each folder holds 20, folder 0 getting Site 1, Site 501, Site 1001 and so on.
        for (int p = f; p < projects; p += folders) {
            auto project = std::make_unique<TDClass>();
            project->ResetToDefaults();
            project->Caption = "Site " + std::to_string(p + 1);
            project->URL = "http://site" + std::to_string(p + 1) + ".test/";
            project->IID = p + 1;
            NoteIID(p + 1);
            folder->AddChild(std::move(project));
        }
    }
    if (!session.SaveChanges()) std::fprintf(stderr, "the tree could not be saved\n");
}

struct Round {
    double load, window, expand, scroll, worstPage, worstSelect, find;
    int pages, rows;
};

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Each round builds a new session and window, so every step is timed from scratch; the steps keep
// their order because the scroll and the selections act on the tree as the expand left it.
Round runRound() {
    Round r{};
    QElapsedTimer total;
    total.start();
    ProgramSession session;
    session.Start();
    r.load = ms(total);
    QElapsedTimer t;
    t.start();
    gui::TMainForm form(session);
    auto* tree = form.findChild<gui::ProjectTreeView*>("PrTree");
    PaintCounter counter;
    // The counter watches the tree's viewport, so the waits below are tied to paints of the tree
    // itself.
    tree->viewport()->installEventFilter(&counter);
    form.resize(1000, 720);
    form.show();
    waitForPaint(counter);
    r.window = ms(t);

    t.restart();
    tree->expandAll();
    waitForPaint(counter);
    r.expand = ms(t);
    // Rows per page is the viewport height over the first row's height, with the max guarding a
    // zero height; a 600-pixel viewport with 24-pixel rows gives 25.
    r.rows = tree->viewport()->height() / std::max(1, tree->sizeHintForRow(0));

    t.restart();
    QScrollBar* bar = tree->verticalScrollBar();
    bar->setValue(0);
    while (bar->value() < bar->maximum()) {
        QElapsedTimer page;
        page.start();
        // Each page step is followed by a synchronous repaint, so a page's time includes painting
        // it; the loop ends when the bar reaches its maximum.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        tree->viewport()->repaint();
        ++r.pages;
        r.worstPage = std::max(r.worstPage, ms(page));
    }
    r.scroll = ms(t);

    gui::ProjectCommands* commands = form.projectCommands();
    int n = 0;
    for (const auto& folder : session.tree().Folders)
        folder->ForEachNode([&](TDVClass& node) {
            // Only every 100th node in ForEachNode order is selected (the 1st, 101st, 201st and so
            // on), each timed together with its repaint.
            if (n++ % 100 != 0) return;
            QElapsedTimer one;
            one.start();
            tree->SelectNode(&node);
            tree->viewport()->repaint();
            r.worstSelect = std::max(r.worstSelect, ms(one));
        });

    // Starting from the first folder, a find for the caption of the last folder's last child has
    // to pass through the whole tree.
    tree->SelectNode(session.tree().Folders.front().get());
    const QString last = QString::fromStdString(session.tree().Folders.back()->Children.back()->Caption);
    t.restart();
    commands->FindNext(last, true);
    r.find = ms(t);
    if (tree->CurrentNode() != session.tree().Folders.back()->Children.back().get())
        std::fprintf(stderr, "find did not reach the last node\n");
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is only a default; a QT_QPA_PLATFORM that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int projects = 10000, folders = 500, rounds = 5;
    const QStringList args = QApplication::arguments();
    auto option = [&args](const char* name, int& value) {
        // A value is taken only when the flag is found after the program name and has a word after
        // it; a value that is not a number becomes 0.
        if (const int at = static_cast<int>(args.indexOf(name)); at > 0 && at + 1 < args.size()) value = args[at + 1].toInt();
    };
    option("--projects", projects);
    option("--folders", folders);
    option("--rounds", rounds);

    test::TempHome home;
    writeTree(projects, folders);
    std::vector<Round> all;
    for (int i = 0; i < rounds; ++i) all.push_back(runRound());

    std::printf("Projects tab, %d Projects in %d folders, %d rounds (ms, best / median); %d pages of %d rows\n",
                projects, folders, rounds, all.front().pages, all.front().rows);
    // Sorting puts the best value first and the median in the middle element, the upper one of the
    // two for an even count: with 4 rounds, index 2.
    auto show = [&all](const char* what, double Round::*field) {
        std::vector<double> v;
        for (const Round& r : all) v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        std::printf("  %-34s %8.1f / %8.1f\n", what, v.front(), v[v.size() / 2]);
    };
    show("load (database read)", &Round::load);
    show("window built, tree's first paint", &Round::window);
    show("expand all, to the next paint", &Round::expand);
    show("scroll top to bottom, page by page", &Round::scroll);
    show("  worst page", &Round::worstPage);
    show("select a Project (worst of 100)", &Round::worstSelect);
    show("find through the whole tree", &Round::find);
    return 0;
}
