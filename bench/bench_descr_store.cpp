// Storing many files into one folder: each store is a description lookup
// that misses followed by a write, as the engine does for a new file; then
// every entry of the large folder is updated (a lookup that hits and an
// in-place write). Prints microseconds per entry and how the cost per entry
// grows from 1,000 to 20,000 entries (1.0 is perfectly linear overall).
#include "store/descr_file.h"
#include "store/local_store.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace quarrow;

namespace {

using Clock = std::chrono::steady_clock;

double microsPerEntry(Clock::time_point start, int count) {
    const auto us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return us / count;
}

std::string nameOf(int i) { return "page" + std::to_string(i) + ".html"; }

// Stores count distinct entries into folder; returns microseconds per entry.
double storeNew(const std::string& folder, int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        TDescr3Rec entry;
        if (ReadDescr(folder, nameOf(i), entry)) std::fprintf(stderr, "unexpected hit: %s\n", nameOf(i).c_str());
        entry = TDescr3Rec{nameOf(i), "", 0, " Tue, 15 Nov 1994 08:12:31 GMT", "text/html; charset=utf-8", 0};
        WriteDescr(folder, entry);
    }
    return microsPerEntry(start, count);
}

// Updates the first count entries of folder; returns microseconds per entry.
double updateAll(const std::string& folder, int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        TDescr3Rec entry;
        if (!ReadDescr(folder, nameOf(i), entry)) std::fprintf(stderr, "missing: %s\n", nameOf(i).c_str());
        entry.Unchanged = 1;
        WriteDescr(folder, entry);
    }
    return microsPerEntry(start, count);
}

}  // namespace

int main() {
    SetRunStamp(NowDateTime());
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    // The short run is repeated in five fresh folders and its median taken.
    std::vector<double> smallRuns;
    for (int run = 0; run < 5; ++run) {
        const std::string small = root.path().toStdString() + "/small" + std::to_string(run);
        EnsureFolders(small);
        smallRuns.push_back(storeNew(small, 1000));
    }
    std::sort(smallRuns.begin(), smallRuns.end());
    const double perSmall = smallRuns[2];
    const std::string large = root.path().toStdString() + "/large";
    EnsureFolders(large);
    const double perLarge = storeNew(large, 20000);
    const double perUpdate = updateAll(large, 20000);
    std::printf("store   1,000 new entries in one folder: %8.2f us/entry (median of 5)\n", perSmall);
    std::printf("store  20,000 new entries in one folder: %8.2f us/entry\n", perLarge);
    std::printf("update 20,000 existing entries:          %8.2f us/entry\n", perUpdate);
    std::printf("cost per entry, 20,000 vs 1,000:         %8.2f x\n", perLarge / perSmall);
    return 0;
}
