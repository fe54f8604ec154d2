// The site map in all-sites mode over a large store: 100,000 files in 2,000
// folders under 20 servers, one folder holding 5,000 files, the rest about
// 48 each. Then in Project mode: a Project whose list holds a start page
// and 100,000 files in one folder. Times, best and median of the rounds, on
// the offscreen platform, with the Map tab's icons (MIME types looked up and
// themed icons cached):
//   first paint   from switching the map on to its first paint (root and
//                 servers; in Project mode with the start page selected)
//   expand big    expanding the server, then the big folder, to the next paint
//   expand small  expanding a folder of 48 files, to the next paint
//   stored        Project mode: 1,000 more files stored into the open big
//                 folder while a download runs, each joining the map
//
//   bench_dir_tree [--rounds N] [--project-files N]
#include "gui/sitemap/map_tab.h"
#include "projects/project.h"
#include "support/paint_counter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace quarrow;

namespace {

using quarrow::bench::PaintCounter;
using quarrow::bench::waitForPaint;

constexpr int kServers = 20;
constexpr int kFolders = 2000;
constexpr int kFiles = 100000;
constexpr int kBigFolder = 5000;
const char* const kExtensions[] = {".html", ".gif", ".png", ".css", ".js", ".txt", ".jpg", ".pdf", ".zip", ""};

bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Server 0's folder "big" holds 5,000 files; the other 1,999 folders share the rest.
bool makeStore(const QString& root) {
    const int perServer = kFolders / kServers;
    int folder = 0, written = 0;
    for (int s = 0; s < kServers; ++s) {
        for (int f = 0; f < perServer; ++f, ++folder) {
            const QString dir = root + QString("/www%1.example.com/").arg(s) +
                                (folder == 0 ? QString("big") : QString("dir%1").arg(f));
            if (!QDir().mkpath(dir)) return false;
            const int count = folder == 0 ? kBigFolder
                                          : (kFiles - kBigFolder) / (kFolders - 1) +
                                                (folder <= (kFiles - kBigFolder) % (kFolders - 1) ? 1 : 0);
            for (int i = 0; i < count; ++i, ++written)
                if (!touch(dir + QString("/page%1%2").arg(i).arg(kExtensions[i % 10]))) return false;
        }
    }
    return written == kFiles;
}

// A Project's store: www.example.com/index.html and pages/ with count files.
bool makeProjectStore(const QString& root, int count, int more, TDClass& project) {
    const QString site = root + "/www.example.com/";
    if (!QDir().mkpath(site + "pages") || !touch(site + "index.html")) return false;
    project.AddToSiteMap((site + "index.html").toStdString());
    for (int i = 0; i < count + more; ++i) {
        const QString file = site + QString("pages/page%1%2").arg(i).arg(kExtensions[i % 10]);
        if (!touch(file)) return false;
        if (i < count) project.AddToSiteMap(file.toStdString());
    }
    return true;
}

// Wall time, and the process's CPU time, which a machine busy with other
// work stretches less.
struct Span {
    double wall = 0, cpu = 0;
};

class Stopwatch {
public:
    void restart() {
        m_wall.start();
        m_cpu = cpuMs();
    }
    Span elapsed() const { return {static_cast<double>(m_wall.nsecsElapsed()) / 1e6, cpuMs() - m_cpu}; }

private:
    static double cpuMs() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

struct Round {
    Span firstPaint, expandBig, expandSmall, stored;
};

QModelIndex child(QAbstractItemModel* model, const QModelIndex& parent, const QString& caption) {
    for (int row = 0; row < model->rowCount(parent); ++row)
        if (model->index(row, 0, parent).data().toString() == caption) return model->index(row, 0, parent);
    return {};
}


Round runRound(const QString& root) {
    Round r;
    gui::TMapTab tab;
    tab.resize(320, 700);
    tab.show();
    gui::TDirTree* map = tab.SiteMap();
    PaintCounter counter;
    map->viewport()->installEventFilter(&counter);
    QApplication::processEvents();

    Stopwatch t;
    t.restart();
    tab.Follow((root + "/").toStdString(), 1, nullptr);
    waitForPaint(counter);
    r.firstPaint = t.elapsed();

    QAbstractItemModel* model = map->model();
    const QModelIndex top = model->index(0, 0);
    const QModelIndex server = child(model, top, "www0.example.com");
    t.restart();
    map->expand(server);
    const QModelIndex big = child(model, server, "big");
    map->expand(big);
    waitForPaint(counter);
    r.expandBig = t.elapsed();
    if (model->rowCount(big) != kBigFolder) std::fprintf(stderr, "big folder shows %d rows\n", model->rowCount(big));

    const QModelIndex small = child(model, server, "dir1");
    map->scrollTo(small);
    waitForPaint(counter);
    t.restart();
    map->expand(small);
    waitForPaint(counter);
    r.expandSmall = t.elapsed();
    return r;
}

// Project mode: the map of the Project's list, then its big folder opened,
// then more files stored into it as a download does.
Round runProjectRound(const QString& root, TDClass& project, int count, int more) {
    Round r;
    gui::TMapTab tab;
    tab.resize(320, 700);
    tab.show();
    gui::TDirTree* map = tab.SiteMap();
    PaintCounter counter;
    map->viewport()->installEventFilter(&counter);
    QApplication::processEvents();

    Stopwatch t;
    t.restart();
    tab.Follow((root + "/").toStdString(), 0, &project);
    waitForPaint(counter);
    r.firstPaint = t.elapsed();

    QAbstractItemModel* model = map->model();
    const QModelIndex server = child(model, model->index(0, 0), "www.example.com");
    t.restart();
    map->expand(server);
    const QModelIndex big = child(model, server, "pages");
    map->expand(big);
    waitForPaint(counter);
    r.expandBig = t.elapsed();
    if (model->rowCount(big) != count)
        std::fprintf(stderr, "the Project's folder shows %d rows\n", model->rowCount(big));

    // The check of the folder's files against the disk, off the window's thread, is over first.
    QThreadPool::globalInstance()->waitForDone();
    t.restart();
    for (int i = count; i < count + more; ++i)
        tab.FileStored(project,
                       (root + QString("/www.example.com/pages/page%1%2").arg(i).arg(kExtensions[i % 10])).toStdString(),
                       false);
    waitForPaint(counter);
    r.stored = t.elapsed();
    if (model->rowCount(big) != count + more)
        std::fprintf(stderr, "after storing, the Project's folder shows %d rows\n", model->rowCount(big));
    return r;
}

void show(const std::vector<Round>& results, const char* what, Span Round::*field) {
    std::vector<Span> v;
    for (const Round& r : results) v.push_back(r.*field);
    std::sort(v.begin(), v.end(), [](const Span& a, const Span& b) { return a.wall < b.wall; });
    std::printf("%-52s best %8.2f ms (CPU %8.2f)   median %8.2f ms\n", what, v.front().wall, v.front().cpu,
                v[v.size() / 2].wall);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 5, projectFiles = 100000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--rounds") rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == "--project-files") projectFiles = std::max(1, args[i + 1].toInt());
    }

    QTemporaryDir store;
    QElapsedTimer made;
    made.start();
    if (!store.isValid() || !makeStore(store.path())) {
        std::fprintf(stderr, "cannot write the store under %s\n", qPrintable(store.path()));
        return 1;
    }
    std::printf("store: %d files in %d folders under %d servers, written in %.1f s\n", kFiles, kFolders, kServers,
                static_cast<double>(made.elapsed()) / 1000.0);

    std::vector<Round> results;
    for (int i = 0; i < rounds; ++i) results.push_back(runRound(store.path()));
    std::printf("all sites:\n");
    show(results, "first paint (root and 20 servers)", &Round::firstPaint);
    show(results, "expand a server and its folder of 5,000 files", &Round::expandBig);
    show(results, "expand a folder of 48 files", &Round::expandSmall);

    // The Project's list is read from the data directory of a home of its own.
    QTemporaryDir home, projectStore;
    qputenv("QUARROW_HOME", home.path().toUtf8());
    constexpr int kStored = 1000;
    TDClass project;
    project.IID = 1;
    project.Caption = "Big folder";
    project.URL = "http://www.example.com/index.html";
    made.restart();
    if (!home.isValid() || !projectStore.isValid() ||
        !makeProjectStore(projectStore.path(), projectFiles, kStored, project)) {
        std::fprintf(stderr, "cannot write the Project's store under %s\n", qPrintable(projectStore.path()));
        return 1;
    }
    std::printf("Project: %d files in one folder, written in %.1f s\n", projectFiles,
                static_cast<double>(made.elapsed()) / 1000.0);
    results.clear();
    // Storing adds to the map, not to the list: every round starts alike.
    for (int i = 0; i < rounds; ++i)
        results.push_back(runProjectRound(projectStore.path(), project, projectFiles, kStored));
    std::printf("one Project:\n");
    show(results, "first paint (the Project, its server, start page)", &Round::firstPaint);
    show(results, QString("expand the server and its folder of %L1 files").arg(projectFiles).toUtf8().constData(),
         &Round::expandBig);
    show(results, "1,000 files stored into that folder, all shown", &Round::stored);
    return 0;
}
