// The site map in all-sites mode over a large store: 100,000 files in 2,000
// folders under 20 servers, one folder holding 5,000 files, the rest about
// 48 each. Times, best and median of the rounds, on the offscreen platform,
// with the Map tab's icons (MIME types looked up and themed icons cached):
//   first paint   from switching the map on to its first paint (root and servers)
//   expand big    expanding the server, then the folder of 5,000 files, to the next paint
//   expand small  expanding a folder of 48 files, to the next paint
//
//   bench_dir_tree [--rounds N]
#include "gui/sitemap/map_tab.h"
#include "support/paint_counter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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

struct Round {
    double firstPaint = 0, expandBig = 0, expandSmall = 0;
};

QModelIndex child(QAbstractItemModel* model, const QModelIndex& parent, const QString& caption) {
    for (int row = 0; row < model->rowCount(parent); ++row)
        if (model->index(row, 0, parent).data().toString() == caption) return model->index(row, 0, parent);
    return {};
}

double ms(QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

Round runRound(const QString& root) {
    Round r;
    gui::TMapTab tab;
    tab.resize(320, 700);
    tab.show();
    gui::TDirTree* map = tab.SiteMap();
    PaintCounter counter;
    map->viewport()->installEventFilter(&counter);
    QApplication::processEvents();

    QElapsedTimer t;
    t.start();
    tab.Follow((root + "/").toStdString(), 1, nullptr);
    waitForPaint(counter);
    r.firstPaint = ms(t);

    QAbstractItemModel* model = map->model();
    const QModelIndex top = model->index(0, 0);
    const QModelIndex server = child(model, top, "www0.example.com");
    t.restart();
    map->expand(server);
    const QModelIndex big = child(model, server, "big");
    map->expand(big);
    waitForPaint(counter);
    r.expandBig = ms(t);
    if (model->rowCount(big) != kBigFolder) std::fprintf(stderr, "big folder shows %d rows\n", model->rowCount(big));

    const QModelIndex small = child(model, server, "dir1");
    map->scrollTo(small);
    waitForPaint(counter);
    t.restart();
    map->expand(small);
    waitForPaint(counter);
    r.expandSmall = ms(t);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "--rounds") rounds = std::max(1, args[i + 1].toInt());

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
    auto show = [&](const char* what, double Round::*field) {
        std::vector<double> v;
        for (const Round& r : results) v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        std::printf("%-44s best %8.2f ms   median %8.2f ms\n", what, v.front(), v[v.size() / 2]);
    };
    show("first paint (root and 20 servers)", &Round::firstPaint);
    show("expand a server and its folder of 5,000 files", &Round::expandBig);
    show("expand a folder of 48 files", &Round::expandSmall);
    return 0;
}
