// The full-text index: indexing speed, size and query times over the Python
// 3.11 documentation (python3-doc), the PostgreSQL 15 manual
// (postgresql-doc-15) and the generated 20,000-page site, with 20 queries
// each beside grep -ril over the same files; then the generated site copied
// from nginx by quarrow-cli get with and without indexing.
//
//   bench_search [--pages N] [--corpora python,postgresql,generated] [--rounds N] [--no-copy] [--keep] [--cli PATH]
//
// Indexing runs the index writer the way 'quarrow-cli index' does (a thread
// at low priority, batched transactions). Query times are taken after one
// untimed pass over the 20 queries, from a single open index, 50 results a
// page with their snippets, as the window and the local web server ask;
// beside the wall time, the thread's CPU time (the query's own work, apart
// from waits for a core on a busy machine).
#include "search/search_index.h"
#include "search/search_writer.h"
#include "support/bench_support.h"
#include "support/generated_site.h"
#include "support/measured_run.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/resource.h>

using namespace quarrow;
using namespace quarrow::bench;

namespace {

// A corpus to index: a display name, the folder searched for HTML pages, and its queries, which
// benchCorpus runs and times one by one.
struct Corpus {
    QString name;
    QString dir;
    QStringList queries;  // 20 each
};

// Queries go to the index verbatim as the request's Words; the quoted phrases, trailing *, OR and
// leading - forms are left to the index to read.
const QStringList kPythonQueries = {
    "asyncio",          "dataclass",           "\"context manager\"", "itertools groupby", "decorat*",
    "unicode normalization", "subprocess Popen", "lambda",           "\"garbage collector\"", "the",
    "json dumps",       "\"regular expression\"", "thread*",         "socket timeout",    "pathlib",
    "exception chaining", "tkinter",           "print",             "sqlite3 cursor",    "zoneinfo"};
const QStringList kPostgresQueries = {
    "vacuum",           "\"write-ahead log\"", "index*",            "autovacuum",        "jsonb",
    "replication slot", "pg_dump",            "trigger",           "the",               "\"foreign key\"",
    "partition*",       "tablespace",         "collation icu",     "\"row level security\"", "brin",
    "select",           "checkpoint",         "logical decoding",  "gin OR gist",       "sequence"};
const QStringList kGeneratedQueries = {
    "server",           "request folder",     "\"copy level\"",    "transf*",           "\"Page 12345\"",
    "queue",            "header name link",   "\"remote store\"",  "option OR limit",   "index table",
    "page",             "\"local copy\"",     "val*",              "image answer",      "project",
    "\"filter option\"", "address -server",   "Chapter",           "\"Page 7\"",        "nothing-here"};

// CPU time of the whole process, user plus system, across all its threads; the indexing figure
// uses it so that work done by the writer's thread is counted.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// This thread's CPU time: a query's own work, apart from waits for a core
// that other programs hold.
double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Adds each page's size to bytes rather than setting it, so the caller starts it at 0; the sort
// gives a fixed indexing order from run to run.
QStringList htmlFiles(const QString& dir, int64_t& bytes) {
    QStringList files;
    QDirIterator it(dir, {"*.html", "*.htm"}, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        files << it.next();
        bytes += it.fileInfo().size();
    }
    files.sort();
    return files;
}

// The index's file size once its WAL is folded in.
int64_t indexBytes(const QString& file) {
    sqlite3* db = nullptr;
    // A TRUNCATE checkpoint moves the WAL's pages into the main file and empties the WAL; the
    // WAL's size is still added below in case the checkpoint could not run.
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    // sqlite3_close also releases a handle whose open failed, and does nothing on null.
    sqlite3_close(db);
    return QFileInfo(file).size() + QFileInfo(file + "-wal").size();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // An even count averages the middle two, so {1, 3, 5, 7} gives 4; an empty list gives 0.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The first plain word of a query, for grep.
QString grepWord(const QString& query) {
    // Falls back to the whole query when SearchTerms yields no terms.
    const QStringList terms = SearchTerms(query);
    return terms.isEmpty() ? query : terms.front();
}

bool keepFiles = false;  // --keep: the indexes and copies stay, their folders printed

// Indexes one corpus into a fresh data folder, prints indexing speed and index size, then times
// each query against grep over the same files; a corpus with no pages is reported and skipped.
void benchCorpus(const Corpus& corpus) {
    int64_t htmlBytes = 0;
    const QStringList files = htmlFiles(corpus.dir, htmlBytes);
    if (files.isEmpty()) {
        std::printf("\n%s: no pages under %s (tools/install-deps --bench installs the documentation)\n",
                    qPrintable(corpus.name), qPrintable(corpus.dir));
        return;
    }
    QTemporaryDir home;
    if (keepFiles) {
        home.setAutoRemove(false);
        std::printf("\n(index of %s kept in %s)", qPrintable(corpus.name), qPrintable(home.path()));
    }
    const QString indexFile = SearchIndexFileOf(home.path());
    const double cpu0 = cpuSeconds();
    const double t0 = now();
    int64_t textBytes = 0;
    {
        // The writer is destroyed at the end of this block, so the wall and CPU times also cover
        // whatever its destructor does after Flush.
        TSearchWriter writer(home.path());
        for (const QString& f : files)
            writer.Add(TStoredPage{"1", "http://docs.example/" + f.mid(corpus.dir.size() + 1).toStdString(),
                                   f.toStdString(), "text/html"});
        writer.Flush();
        // TextBytes is read before the writer goes away.
        textBytes = writer.TextBytes();
    }
    const double wall = now() - t0;
    const double cpu = cpuSeconds() - cpu0;
    const int64_t size = indexBytes(indexFile);
    std::printf("\n%s: %lld pages, %.1f MB of HTML, %.1f MB of text\n", qPrintable(corpus.name),
                static_cast<long long>(files.size()), double(htmlBytes) / 1e6, double(textBytes) / 1e6);
    std::printf("  indexing: %.2f s, %.0f pages/s, %.1f MB of text/s, CPU %.2f s\n", wall, double(files.size()) / wall,
                double(textBytes) / 1e6 / wall, cpu);
    std::printf("  index: %.1f MB, %.2f x the text, %.2f x the HTML\n", double(size) / 1e6,
                double(size) / double(std::max<int64_t>(1, textBytes)), double(size) / double(htmlBytes));

    // One index is opened for all queries; pass 0 is the untimed warm-up, and only pass 1's times
    // and hit counts are kept.
    TSearchIndex index(indexFile);
    std::vector<double> times, cpuTimes;
    std::vector<int> hits;
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& q : corpus.queries) {
            TSearchRequest request;
            request.Words = q;
            const double s = now(), c = threadCpuSeconds();
            const TSearchResult result = index.Search(request);
            const double ms = (now() - s) * 1000;
            const double cpuMs = (threadCpuSeconds() - c) * 1000;
            if (pass == 1) {
                times.push_back(ms);
                cpuTimes.push_back(cpuMs);
                // A result with more pages adds 1,000,000 to its hit count as a flag, which the
                // table strips and shows as a plus: 50 hits with More is stored as 1,000,050 and
                // shown as 50+.
                hits.push_back(int(result.Hits.size()) + (result.More ? 1000000 : 0));
            }
        }
    }
    std::vector<double> grepTimes;
    const QString devNull = "/dev/null";
    for (const QString& q : corpus.queries) {
        // grep -r searches the tree, -i ignores case, -l lists only matching files and -F takes
        // the word as fixed text; its output goes to /dev/null.
        const Run run = runMeasured("grep", {"-rilF", grepWord(q).toStdString(), corpus.dir.toStdString()},
                                    QDir::tempPath(), devNull);
        grepTimes.push_back(run.wall * 1000);
    }
    std::printf("  %-26s %10s %10s %8s %10s\n", "query", "ms", "CPU ms", "hits", "grep ms");
    for (int i = 0; i < corpus.queries.size(); ++i) {
        const int h = hits[size_t(i)];
        const QString shown = h >= 1000000 ? QString("%1+").arg(h - 1000000) : QString::number(h);
        // The query text is cut to 26 characters to fit its column.
        std::printf("  %-26s %10.2f %10.2f %8s %10.1f\n", qPrintable(corpus.queries[i].left(26)), times[size_t(i)],
                    cpuTimes[size_t(i)], qPrintable(shown), grepTimes[size_t(i)]);
    }
    const double qMedian = median(times), qMax = *std::max_element(times.begin(), times.end());
    const double cMedian = median(cpuTimes), cMax = *std::max_element(cpuTimes.begin(), cpuTimes.end());
    const double gMedian = median(grepTimes), gMax = *std::max_element(grepTimes.begin(), grepTimes.end());
    // The speed-up is grep's median over the index's median, the latter floored at 0.001 ms so a
    // zero median cannot divide by zero.
    std::printf("  20 queries: median %.2f ms, slowest %.2f ms (CPU: median %.2f ms, slowest %.2f ms); grep -ril: "
                "median %.1f ms, slowest %.1f ms; %.0fx faster (medians)\n",
                qMedian, qMax, cMedian, cMax, gMedian, gMax, gMedian / std::max(qMedian, 1e-3));
}

// Pages in the index of a data directory.
int64_t indexedPages(const QString& home) {
    // Opens the index read-only and counts the rows of its pages table, giving -1 when the file
    // cannot be opened or the query fails; sqlite3_finalize on a null statement does nothing.
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(QFile::encodeName(SearchIndexFileOf(home)).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM pages", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

// Serves a freshly generated site with nginx and copies it with quarrow-cli in both modes each
// round, keeping the fastest run of each mode.
void benchCopy(const std::string& cli, int pages, int rounds) {
    QTemporaryDir work;
    Site site;
    const QString root = work.path() + "/site";
    if (!makeSite(root, pages, site)) {
        std::printf("cannot write the generated site\n");
        return;
    }
    BenchNginx nginx(root, {true, "types { text/html html; text/css css; image/png png; }", false, {}, {}});
    if (!nginx.start()) {
        std::printf("nginx: %s\n", qPrintable(nginx.errorString()));
        return;
    }
    std::printf("\nCopy of the generated site (%d pages, %d files, %.1f MB) from nginx, quarrow-cli get, best of %d:\n",
                site.pages, site.files, double(site.bytes) / 1e6, rounds);
    std::map<QString, Run> best;
    int64_t indexed = 0, indexSize = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const QString& mode : {QString("without index"), QString("with index")}) {
            // Each run gets a new data folder and output folder, so no copy or index from an
            // earlier run is reused.
            QTemporaryDir home, out;
            std::vector<std::string> args{"--home", home.path().toStdString(), "get", nginx.url().toStdString(), "-l",
                                          "999", "-o", out.path().toStdString(), "-q"};
            // --no-index gives the baseline that the indexed copy is compared to.
            if (mode == "without index") args.push_back("--no-index");
            const Run run = runMeasured(cli, args, out.path(), work.path() + "/get.log");
            if (run.status != 0) std::printf("  %s: exit status %d (see %s/get.log)\n", qPrintable(mode), run.status,
                                             qPrintable(work.path()));
            // The first run of a mode always goes in; later runs replace it only with a lower wall
            // time.
            if (!best.count(mode) || run.wall < best[mode].wall) best[mode] = run;
            if (mode == "with index") {
                // These are read here, while this run's data folder still exists; it is removed at
                // the end of the loop body, so the figures come from the last round's indexed
                // copy.
                indexed = indexedPages(home.path());
                indexSize = indexBytes(SearchIndexFileOf(home.path()));
            }
        }
    }
    const Run& a = best["without index"];
    const Run& b = best["with index"];
    std::printf("  %-14s wall %7.2f s  CPU %7.2f s  peak %6.1f MiB\n", "without index", a.wall, a.cpu, a.peakMiB);
    std::printf("  %-14s wall %7.2f s  CPU %7.2f s  peak %6.1f MiB  (%lld pages indexed, index %.1f MB)\n",
                "with index", b.wall, b.cpu, b.peakMiB, static_cast<long long>(indexed), double(indexSize) / 1e6);
    // Percent change from the baseline: 12.0 s against 10.0 s gives (1.2 - 1) * 100 = +20.0%.
    std::printf("  indexing adds %+.1f%% wall time, %+.1f%% CPU time\n", (b.wall / a.wall - 1) * 100,
                (b.cpu / a.cpu - 1) * 100);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int pages = 20000;
    int rounds = 1;
    bool copy = true;
    QStringList corpora{"python", "postgresql", "generated"};
    std::string cli = QDir(app.applicationDirPath() + "/..").absoluteFilePath("quarrow-cli").toStdString();
    const QStringList a = app.arguments();
    for (int i = 1; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        // Counts are raised to at least 1; an unknown word, or a flag at the end with no value,
        // prints the usage and exits with 2.
        if (a[i] == "--pages" && hasValue) pages = std::max(1, a[++i].toInt());
        else if (a[i] == "--rounds" && hasValue) rounds = std::max(1, a[++i].toInt());
        else if (a[i] == "--corpora" && hasValue) corpora = a[++i].split(',', Qt::SkipEmptyParts);
        else if (a[i] == "--no-copy") copy = false;
        else if (a[i] == "--keep") keepFiles = true;
        else if (a[i] == "--cli" && hasValue) cli = a[++i].toStdString();
        else {
            std::fprintf(stderr, "usage: bench_search [--pages N] [--corpora python,postgresql,generated] "
                                 "[--rounds N] [--no-copy] [--keep] [--cli PATH]\n");
            return 2;
        }
    }
    // The generated site's folder lives until main ends and is removed with it.
    QTemporaryDir generated;
    for (const QString& name : corpora) {
        // The documentation folders are fixed paths; when one is missing, benchCorpus prints a
        // note and returns.
        if (name == "python") benchCorpus({"Python 3.11 documentation", "/usr/share/doc/python3.11/html", kPythonQueries});
        else if (name == "postgresql")
            benchCorpus({"PostgreSQL 15 manual", "/usr/share/doc/postgresql-doc-15/html", kPostgresQueries});
        else if (name == "generated") {
            Site site;
            if (!makeSite(generated.path(), pages, site)) return 1;
            benchCorpus({QString("Generated site (%1 pages)").arg(site.pages), generated.path(), kGeneratedQueries});
        }
    }
    // The copy benchmark writes and serves its own site of the same page count, apart from the one
    // indexed above.
    if (copy) benchCopy(cli, pages, rounds);
    return 0;
}
