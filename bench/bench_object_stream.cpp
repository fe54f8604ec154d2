// Saves and loads a database-sized object stream (10,000 Projects in 100
// folders) and fills a large site map, printing how long each step takes.
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace quarrow;

namespace {

// Elapsed time since t0 in milliseconds, as a fraction, read from the steady clock so changes to
// the wall clock cannot skew a step.
double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    QTemporaryDir dir;
    // The stream file lives in a temporary folder that QTemporaryDir removes when main returns.
    const std::string file = dir.filePath("Kelvane.$$$").toStdString();
    constexpr int kFolders = 100;
    constexpr int kPerFolder = 100;

    std::vector<std::unique_ptr<TDContainer>> tree;
    for (int f = 0; f < kFolders; ++f) {
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = "Folder " + std::to_string(f);
        for (int i = 0; i < kPerFolder; ++i) {
            auto p = std::make_unique<TDClass>();
            p->ResetToDefaults();
            // Ids run from 1 to 10,000 with no repeats: folder 2, item 5 gets 2 * 100 + 5 + 1 =
            // 206.
            p->IID = f * kPerFolder + i + 1;
            p->URL = "http://www.example" + std::to_string(i) + ".com/path/index.html?x=" + std::to_string(f);
            p->Caption = "Project " + std::to_string(p->IID);
            p->RSrvsIn = {"example.com", "cdn.example.com"};
            p->LastStart = 45000.5 + i;
            p->S200 = i;
            folder->AddChild(std::move(p));
        }
        tree.push_back(std::move(folder));
    }

    auto t0 = std::chrono::steady_clock::now();
    {
        TNewStream out(file, true);
        // The count written ahead of the objects is 100 * (100 + 1) = 10,100, every folder plus
        // its Projects.
        out.WriteInteger("ObjectsCount", kFolders * (kPerFolder + 1));
        for (auto& folder : tree) out.WriteObject(*folder);
        if (!out.Close()) std::fprintf(stderr, "write failed\n");
    }
    // The stream is closed inside the block above, so the save time includes Close.
    const double saveMs = msSince(t0);

    t0 = std::chrono::steady_clock::now();
    int nodes = 0;
    {
        TNewStream in(file, false);
        in.SetLenientIntegers(true);
        while (!in.AtEnd()) {
            auto obj = in.ReadObject();
            // Only folders are counted, each as itself plus its NodeCount; any other object read
            // adds nothing.
            if (auto* f = dynamic_cast<TDContainer*>(obj.get())) nodes += 1 + f->NodeCount();
        }
    }
    const double loadMs = msSince(t0);
    std::printf("database of %d nodes: save %.1f ms (with fsync), load %.1f ms\n", nodes, saveMs, loadMs);

    t0 = std::chrono::steady_clock::now();
    SortedStringList map(true);
    // The multiplier scatters entries over 1,000 folder names (i = 1 gives dir919, i = 2 gives
    // dir838), while the file number keeps all 200,000 paths distinct.
    for (int i = 0; i < 200000; ++i)
        map.Add("/home/user/Downloads/Quarrow/www.example.com/dir" + std::to_string((i * 7919) % 1000) + "/file" +
                std::to_string(i) + ".html");
    std::printf("site map of %d entries: %.1f ms to fill\n", map.Count(), msSince(t0));
    return 0;
}
