// Address preparation speed: PrepareUrl (canonical form, URL filter, local
// name) over 100,000 generated addresses for a Project with keyword filters.
// Prints addresses per second; passes or fails nothing.
#include "support/bench_support.h"
#include "engine/urls/get_rec.h"
#include "engine/urls/url_filter.h"
#include "projects/folder.h"
#include "config/settings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace quarrow;

namespace {


const char* const kSchemes[] = {"http://", "http://", "http://", "http://", "http://", "HTTP://", "ftp://", "https://", "mailto:"};
// Hosts carry ports, a user:password part and names that match the include and exclude keywords
// set on the Project below.
const char* const kHosts[] = {"www.example.com",  "news.example.com",     "example.com",        "cdn.example.com",
                              "ads.example.com",  "www.other.org",        "static.example.net:8080",
                              "www.example.com:80", "user:pw@www.example.com", "tracker.example.com", "ftp.example.org:21"};
// The "..", "." and empty entries put dot segments and empty segments into the generated paths.
const char* const kDirs[] = {"docs", "img", "assets", "private", "cgi-bin", "blog", "2024", "en", "products", "..", ".", ""};
const char* const kFiles[] = {"index.html", "page.htm",  "photo.jpg", "logo.gif",   "app.js",  "style.css", "search.php",
                              "setup.exe",  "data.zip",  "report.pdf", "movie.mpg", "file123.tmp", "", "download"};
// Repeated empty entries make most addresses have no query; the rest bring an entity, an embedded
// address with a double slash, and a backslash.
const char* const kQueries[] = {"", "", "", "?id=42", "?q=a&amp;b=c", "?page=2&sort=asc", "?redirect=http://x.org//y",
                                "?path=a\\b"};
const char* const kFragments[] = {"", "", "", "", "#top", "#section-2"};

std::vector<std::string> makeAddresses(std::size_t count) {
    // The fixed seed makes every run generate the same address list, so runs can be compared.
    bench::BenchRng rng(20240611);
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string a = rng.pick(kSchemes);
        a += rng.pick(kHosts);
        const std::size_t depth = rng.below(5);
        for (std::size_t d = 0; d < depth; ++d) {
            // About one separator in twenty is doubled, giving paths such as "/docs//img".
            a += rng.below(20) == 0 ? "//" : "/";
            a += rng.pick(kDirs);
        }
        a += "/";
        a += rng.pick(kFiles);
        a += rng.pick(kQueries);
        a += rng.pick(kFragments);
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace

int main() {
    SetDefaultSettings();
    TDContainer folder;
    folder.Dir = "/var/tmp/quarrow-bench/";
    // The folder takes ownership of the Project; the returned pointer stays valid while the folder
    // lives.
    auto* project = static_cast<TDClass*>(folder.AddChild(std::make_unique<TDClass>()));
    project->ResetToDefaults();
    project->URL = "http://www.example.com/index.html";
    project->RSrvsBx = 2;
    project->RSrvsIn = {"example", "^cdn", "other.org$"};
    project->RSrvsEx = {"ads", "track", "[0-9]", " xxo"};
    project->RPathBx = 2;
    project->RPathEx = {"/private/", "cgi-bin"};
    project->RFileBx = 2;
    project->RFileEx = {".exe$", "[0-9][0-9][0-9].tmp"};
    project->FileTypes[ftImages].Location = 3;
    project->FileTypes[ftArchive].Exclude = true;

    const std::size_t count = 100000;
    const std::vector<std::string> addresses = makeAddresses(count);

    double best = 1e30;
    std::size_t accepted = 0;
    // Five rounds over the same list; only the fastest is kept, and accepted is reset so it counts
    // the last round alone.
    for (int round = 0; round < 5; ++round) {
        accepted = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& address : addresses) {
            // A fresh record per address keeps one address's result from leaking into the next.
            TGetRec item;
            item.Project = project;
            item.URL = address;
            if (item.PrepareUrl()) ++accepted;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Rate is count divided by the best time, e.g. 100,000 addresses in 0.25 s prints 400,000
        // addresses/s.
        best = std::min(best, took.count());
    }
    std::printf("PrepareUrl + UrlFilter: %zu addresses, %zu accepted, best of 5: %.1f ms, %.0f addresses/s\n", count,
                accepted, best * 1000.0, double(count) / best);
    return 0;
}
