// Loading and saving the Project database: 1,000 and 10,000 Projects in 100
// folders. Each size runs in its own process so that its peak memory is its own.
// Then the saves of processes that share the data directory: one Project
// changed with nobody else writing, and one merged after another process's save.
#include "projects/data_lock.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "projects/shared_files.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quarrow;

namespace {

// Spreads the Projects over 100 folders by i % 100, so 1,000 Projects give 10 per folder. IIDs
// start at 1: Project 1 (i = 0) lands in folder 0 and Project 2 (i = 1) in folder 1, which the
// shared-save rounds below rely on.
void fillTree(ProjectTree& tree, int projects) {
    const int folders = 100;
    for (int f = 0; f < folders; ++f) {
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = "Folder " + std::to_string(f);
        tree.Folders.push_back(std::move(folder));
    }
    for (int i = 0; i < projects; ++i) {
        auto p = std::make_unique<TDClass>();
        p->ResetToDefaults();
        p->IID = i + 1;
        p->Caption = "Site number " + std::to_string(i);
        p->URL = "http://www" + std::to_string(i) + ".example.com/start/index.html?from=bench&n=" + std::to_string(i);
        p->RSrvsIn = {"example", "^www"};
        p->LastStart = 46000.25;
        p->S200 = i;
        tree.Folders[static_cast<size_t>(i % folders)]->AddChild(std::move(p));
    }
}

// Keeps the fastest of the runs in milliseconds. The 1e18 start lets the first run always replace
// it; with runs of zero or less, 1e18 comes back.
double bestOf(int runs, const std::function<void()>& work) {
    double best = 1e18;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void runSize(int projects) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    ProjectTree tree;
    fillTree(tree, projects);
    const double save = bestOf(5, [&] { SaveDatabase(tree, path); });
    const double load = bestOf(5, [&] {
        ProjectTree loaded;
        LoadDatabase(loaded, path);
        // Expects every Project plus the 100 folders: 1,000 Projects should load as 1,100 nodes.
        if (loaded.NodeCount() != projects + 100) std::fprintf(stderr, "wrong node count\n");
    });
    struct rusage ru {};
    // On Linux ru_maxrss is in kilobytes, hence the division by 1024 for MB.
    getrusage(RUSAGE_SELF, &ru);
    const long long bytes = QFileInfo(QString::fromStdString(path + "/Kelvane.dat")).size();
    std::printf("%6d Projects  file %6.1f MB  save %8.1f ms (%5.1f us/Project)  load %8.1f ms (%5.1f us/Project)  "
                "peak memory %6.1f MB\n",
                projects, bytes / 1048576.0, save, save * 1000 / projects, load, load * 1000 / projects,
                ru.ru_maxrss / 1024.0);
    // The child leaves through _exit, which does not flush stdio buffers, so unflushed output
    // would be lost.
    std::fflush(stdout);

    // One process saves a changed figure; then two do, the second merging.
    double alone = 1e18, merged = 1e18;
    for (int r = 0; r < 5; ++r) {
        ProjectTree a, b;
        // Both handles load the same saved data before either saves, so b's save comes after a's
        // save of a state it never loaded.
        DatabaseFile fa(path), fb(path);
        fa.Load(a, "Default");
        fb.Load(b, "Default");
        std::vector<FileProblem> problems;
        // The lock on the data directory is held across both saves of the round and released when
        // the round's scope ends.
        DataDirLock lock(path);
        a.Folders[0]->FindProject(1)->S200 += 1;
        QElapsedTimer t;
        t.start();
        fa.Save(a, problems);
        alone = std::min(alone, t.nsecsElapsed() / 1e6);
        // Project 2 sits in folder 1 (see fillTree), a different Project from the one a changed.
        b.Folders[1]->FindProject(2)->S304 += 1;
        t.start();
        fb.Save(b, problems);
        merged = std::min(merged, t.nsecsElapsed() / 1e6);
        // Problems collect over every round and both saves; only the first is printed.
        if (!problems.empty()) std::fprintf(stderr, "%s\n", problems.front().Text.c_str());
    }
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%6d Projects  shared save: own change %8.1f ms, merged after another's save %8.1f ms  "
                "peak memory %6.1f MB\n",
                projects, alone, merged, ru.ru_maxrss / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main() {
    std::printf("Project database, best of 5 runs\n");
    std::fflush(stdout);
    for (int n : {1000, 10000}) {
        // Each size runs in a forked child, so ru_maxrss reports that size's peak alone.
        const pid_t child = fork();
        if (child == 0) {
            runSize(n);
            _exit(0);
        }
        int status = 0;
        // Waiting before the next fork keeps the two sizes from running, or printing, at once.
        waitpid(child, &status, 0);
    }
    return 0;
}
