// Page scanner speed: about 50 MB of generated, realistic HTML pages (text,
// navigation, relative, root-relative and absolute links, images, tables,
// forms, comments and scripts), scanned in memory. Prints MB/s and links/s
// for link extraction alone, with the rewritten copy, and with every found
// link made into a prepared download item (PrepareUrl and the URL filter).
// Passes or fails nothing.
#include "support/bench_support.h"
#include "engine/urls/get_rec.h"
#include "engine/scan/page_scanner.h"
#include "engine/queue/parse_file.h"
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


// Filler words for titles, link texts and paragraphs.
const char* const kWords[] = {"the", "download", "offline", "site", "copy", "reader", "page", "archive", "quick",
                              "brown", "server", "folder", "mirror", "link", "address", "document", "history"};
const char* const kDirs[] = {"news", "docs", "products", "blog/2024", "img", "support/faq", "about"};
// Link targets mix pages, a query with an entity-encoded ampersand, downloads and a folder ending
// in a slash, so the scanner meets several kinds of link.
const char* const kFiles[] = {"index.html", "page.htm", "list.php?id=42&amp;sort=asc", "intro.html", "contact.html",
                              "report.pdf", "setup.zip", "sub/"};
// Hosts for absolute links only, one with a port and one with a multi-part domain.
const char* const kHosts[] = {"www.example.com", "cdn.example.net", "www.other.org:8080", "ftp.files.org",
                              "partner.example.co.uk"};
const char* const kImages[] = {"logo.gif", "photo.jpg", "thumb_01.png", "bg/tile.gif", "icons/arrow.gif"};

void text(bench::BenchRng& rng, std::string& out, int words) {
    for (int i = 0; i < words; ++i) {
        out += rng.pick(kWords);
        out += ' ';
    }
}

// One page: a style sheet link and a script holding quoted paths in the head, a body background,
// 12 root-relative navigation links, 25 paragraphs of 40 plus rng.below(60) words each ending in
// one link, then a form with an option value and an onclick, and footer links.
std::string makePage(bench::BenchRng& rng) {
    std::string p;
    p += "<!DOCTYPE html>\n<html><head><title>";
    text(rng, p, 5);
    p += "</title>\n<link rel=\"stylesheet\" href=\"/css/site.css\">\n"
         "<script type=\"text/javascript\">\nvar menu = \"menu/main.js\";\nfunction go(u) { window.open(u, 'w'); }\n"
         "var pics = ['pics/a1.jpg', 'pics/a2.jpg'];\n</script>\n</head>\n<body background=\"img/bg.gif\">\n";
    p += "<table width=\"100%\"><tr>";
    for (int i = 0; i < 12; ++i) {
        p += "<td><a href=\"/";
        p += rng.pick(kDirs);
        p += '/';
        p += rng.pick(kFiles);
        p += "\">";
        text(rng, p, 2);
        p += "</a></td>";
    }
    p += "</tr></table>\n<!-- main content -->\n";
    for (int para = 0; para < 25; ++para) {
        p += "<p class=\"body\">";
        text(rng, p, 40 + static_cast<int>(rng.below(60)));
        // Six kinds of paragraph link: absolute to another host, image, parent-relative with a
        // fragment, javascript: call, mailto beside a fragment-only link, and plain relative with
        // a title.
        switch (rng.below(6)) {
        case 0:
            p += "<a href=\"http://";
            p += rng.pick(kHosts);
            p += '/';
            p += rng.pick(kDirs);
            p += '/';
            p += rng.pick(kFiles);
            p += "\">external</a> ";
            break;
        case 1:
            p += "<img src=\"";
            p += rng.pick(kImages);
            p += "\" alt=\"picture\" width=\"120\" height=\"80\"> ";
            break;
        case 2:
            p += "<a href=\"../";
            p += rng.pick(kFiles);
            p += "#section\">up</a> ";
            break;
        case 3:
            p += "<a href=\"javascript:go('popup/";
            p += rng.pick(kFiles);
            p += "')\">open</a> ";
            break;
        case 4:
            p += "<a href=\"mailto:info@example.com\">mail</a> <a href=\"#top\">top</a> ";
            break;
        default:
            p += "<a href=\"";
            p += rng.pick(kFiles);
            p += "\" title=\"more\">more</a> ";
            break;
        }
        p += "</p>\n";
    }
    p += "<form action=\"/search\"><select name=\"s\"><option value=\"a.html\">A<option value=\"1\">B</select>"
         "<input type=\"button\" value=\"Go\" onclick=\"location='result.html'\"></form>\n"
         "<div id=\"footer\"><a href=\"/about/index.html\">About</a> | <a href=\"/legal.html\">Legal</a></div>\n"
         "</body></html>\n";
    return p;
}

// Every found item is accepted; no file is stored.
class PureHooks : public TScanHooks {
public:
    // Accepts every link and reports no local file, so only the scanner's own work is timed.
    bool Found(const TFoundLink&) override { return true; }
    bool LocalFileExists(const std::string&) override { return false; }
};

// Every found item is made and prepared as the engine does it.
class ItemHooks : public TScanHooks {
public:
    explicit ItemHooks(const TGetRec& parent) : m_parent(parent) {}
    // Adds the cost of making each found link into an item under the shared parent, as the engine
    // does.
    bool Found(const TFoundLink& link) override { return CreateFoundItem(m_parent, link) != nullptr; }
    bool LocalFileExists(const std::string&) override { return false; }

private:
    const TGetRec& m_parent;
};

struct Figures {
    // Starts far above any real time so the first round always replaces it through std::min.
    double Seconds = 1e30;
    std::size_t Links = 0;
};

template <typename MakeHooks>
Figures measure(const std::vector<std::string>& pages, const TScanSettings& settings, MakeHooks makeHooks) {
    Figures best;
    for (int round = 0; round < 3; ++round) {
        std::size_t links = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& page : pages) {
            // Fresh hooks for each page, so nothing carries over between pages.
            auto hooks = makeHooks();
            links += ScanPage(page, settings, hooks).Links.size();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best.Seconds = std::min(best.Seconds, took.count());
        // The fastest time is kept; the link count is that of the last round.
        best.Links = links;
    }
    return best;
}

void report(const char* what, const Figures& f, double megabytes) {
    // megabytes is bytes over 1024 * 1024 (see main), so the MB/s figure is in those units.
    std::printf("%-40s %8.1f ms %8.1f MB/s %12.0f links/s\n", what, f.Seconds * 1000.0, megabytes / f.Seconds,
                double(f.Links) / f.Seconds);
}

}  // namespace

int main() {
    // Sets Params before DefaultDoc is copied into the scan settings below.
    SetDefaultSettings();
    // A fixed seed generates the same pages every run, so figures from different runs compare.
    bench::BenchRng rng(20240611);
    std::vector<std::string> pages;
    std::size_t bytes = 0;
    // Pages are added until the total reaches 50 MiB; the last page can carry it a little past.
    while (bytes < 50u * 1024 * 1024) {
        pages.push_back(makePage(rng));
        bytes += pages.back().size();
    }
    const double megabytes = double(bytes) / (1024.0 * 1024.0);

    TDContainer folder;
    folder.Dir = "/var/tmp/quarrow-bench/";
    auto* project = static_cast<TDClass*>(folder.AddChild(std::make_unique<TDClass>()));
    project->ResetToDefaults();
    project->URL = "http://www.example.com/";
    TGetRec parent;
    parent.Project = project;
    parent.URL = "http://www.example.com/docs/manual/page.html";
    parent.Lev = 3;
    // The parent is prepared once and shared by every ItemHooks; it lives to the end of main, past
    // every hooks object that refers to it.
    parent.PrepareUrl();

    TScanSettings settings;
    // The scan settings take the parent's address, level and depth so links resolve against that
    // page.
    settings.URL = parent.URL;
    settings.Lev = parent.Lev;
    settings.Depth = parent.Depth;
    settings.Root = folder.Dir;
    settings.EnableScript = true;
    settings.DefaultDoc = Params.DefaultDoc;

    std::printf("%zu pages, %.1f MB of HTML, best of 3 rounds\n", pages.size(), megabytes);
    report("links only", measure(pages, settings, [] { return PureHooks(); }), megabytes);
    settings.Write = true;
    report("links and rewritten copy (offline)", measure(pages, settings, [] { return PureHooks(); }), megabytes);
    // Method 1 gives the on-line rewrite; it is set back to 0 and Write cleared before the item
    // runs, so those start from links alone.
    settings.Method = 1;
    report("links and rewritten copy (on-line)", measure(pages, settings, [] { return PureHooks(); }), megabytes);
    settings.Method = 0;
    settings.Write = false;
    report("links made into prepared items", measure(pages, settings, [&] { return ItemHooks(parent); }), megabytes);
    settings.Write = true;
    report("prepared items and rewritten copy", measure(pages, settings, [&] { return ItemHooks(parent); }), megabytes);
    return 0;
}
