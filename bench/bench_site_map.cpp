// The site map of a run that stores 100,000 files: the adds, the save at the
// end, an auto-save that merges 1,000 new entries into the 100,000 another
// process saved meanwhile, and clearing the list; beside it the plain write
// of the whole list, as a save without merging would do.
#include "projects/project.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

using namespace quarrow;

namespace {

constexpr int kFiles = 100000;

std::string storedName(int i) {
    return "/home/user/Quarrow/Sites/www.example.com/section" + std::to_string(i % 100) + "/page" +
           std::to_string(i) + ".html";
}

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

}  // namespace

int main() {
    QTemporaryDir home;
    qputenv("QUARROW_HOME", home.path().toUtf8());
    QElapsedTimer t;

    TDClass run;
    run.IID = 7;
    t.start();
    for (int i = 0; i < kFiles; ++i) run.AddToSiteMap(storedName(i));
    const double adds = ms(t);
    t.start();
    const bool saved = run.SaveSiteMap();
    const double firstSave = ms(t);

    t.start();
    const bool wrote = run.GetSiteMap().SaveToFile(run.SiteMapFileName());
    const double plainWrite = ms(t);

    // Another process read the map before the run saved; it stores 1,000
    // more files and its auto-save merges them into the run's 100,000.
    TDClass other;
    other.IID = 8;
    const std::string otherFile = other.SiteMapFileName();
    other.GetSiteMap();
    for (int i = 0; i < 1000; ++i) other.AddToSiteMap(storedName(kFiles + i));
    run.GetSiteMap().SaveToFile(otherFile);
    t.start();
    const bool merged = other.SaveSiteMap();
    const double mergeSave = ms(t);
    const int mergedCount = other.GetSiteMap().Count();

    t.start();
    other.ClearSiteMap();
    const bool cleared = other.SaveSiteMap();
    const double clearSave = ms(t);

    std::printf("%d adds: %.0f ms (%.2f us each)\n", kFiles, adds, adds * 1000 / kFiles);
    std::printf("save at the end (read, merge, write %d entries): %.0f ms%s\n", kFiles, firstSave,
                saved ? "" : " FAILED");
    std::printf("plain write of the whole list, for comparison: %.0f ms%s\n", plainWrite, wrote ? "" : " FAILED");
    std::printf("auto-save merging 1,000 new entries into %d: %.0f ms, %d entries%s\n", kFiles, mergeSave,
                mergedCount, merged ? "" : " FAILED");
    std::printf("clearing %d entries and saving: %.0f ms%s\n", kFiles + 1000, clearSave, cleared ? "" : " FAILED");
    return saved && wrote && merged && cleared ? 0 : 1;
}
