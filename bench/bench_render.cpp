// Copies of a site built by its scripts, with the pages' scripts run:
// generates a site of 2,000 pages, each of which fetches a small JSON file
// and writes its text and two links to further pages (a tree from the start
// page, so every page is reached only through a script), serves it with
// nginx on a loopback port of its own, and copies it with
// `quarrow-cli get --render` with 1, 2 and 4 page renderers (the
// RenderHelpers setting), then once without --render (which finds the
// start page only). Prints per run the copy time, the CPU time of
// quarrow-cli with everything it ran, the pages stored and rendered, the
// pages rendered per second, and the peak memory (RSS) of a quarrow-render
// process, alone and with the browser-engine processes it starts (sampled
// from /proc every 100 ms while the copy runs).
//
//   bench_render [--pages 2000] [--helpers 1,2,4] [--cli PATH] [--keep]
//
// --keep leaves the site and the copies in place and prints where they are.
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quarrow;

namespace {

// ---- The generated site ------------------------------------------------------

const char* const kWords[] = {"harbour", "tide", "boat", "quay", "market", "gull", "net", "crate",
                              "morning", "rope", "sail", "light", "keeper", "storm", "shore", "anchor"};

// Every page runs this one script: it fetches the page's JSON file and
// writes its text and its links.
const char kPageScript[] =
    "fetch('data/' + document.body.dataset.page + '.json')\n"
    "  .then(function (reply) { return reply.json(); })\n"
    "  .then(function (data) {\n"
    "    var out = document.getElementById('out');\n"
    "    var p = document.createElement('p');\n"
    "    p.textContent = data.text;\n"
    "    out.appendChild(p);\n"
    "    data.links.forEach(function (link) {\n"
    "      var a = document.createElement('a');\n"
    "      a.href = link;\n"
    "      a.textContent = link;\n"
    "      out.appendChild(a);\n"
    "    });\n"
    "  });\n";

bool writeFile(const QString& file, const QByteArray& data) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray pageName(int page) { return page == 0 ? "index.html" : "p" + QByteArray::number(page) + ".html"; }

// pages pages under root: page i links to pages 2i+1 and 2i+2.
bool makeSite(const QString& root, int pages) {
    bench::BenchRng rng(20261214);
    if (!QDir().mkpath(root + "/data") || !QDir().mkpath(root + "/js") || !writeFile(root + "/js/page.js", kPageScript))
        return false;
    for (int i = 0; i < pages; ++i) {
        const QByteArray id = "p" + QByteArray::number(i);
        const QByteArray html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Page " +
                                QByteArray::number(i) + "</title>\n</head>\n<body data-page=\"" + id +
                                "\">\n<div id=\"out\"></div>\n<script src=\"js/page.js\"></script>\n</body>\n</html>\n";
        QByteArray text;
        for (int w = 0, words = 20 + rng.below(20); w < words; ++w) text += QByteArray(w ? " " : "") + rng.pick(kWords);
        QByteArray links;
        for (int child : {2 * i + 1, 2 * i + 2})
            if (child < pages) links += QByteArray(links.isEmpty() ? "" : ", ") + "\"" + pageName(child) + "\"";
        const QByteArray json = "{\"text\": \"" + text + "\", \"links\": [" + links + "]}\n";
        if (!writeFile(root + "/" + pageName(i), html) || !writeFile(root + "/data/" + id + ".json", json)) return false;
    }
    return true;
}

// ---- Watching a run --------------------------------------------------------

double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct ProcessInfo {
    pid_t parent = 0;
    std::string name;
    long rssKiB = 0;
};

// Every process of the machine: its parent, name and resident memory.
std::map<pid_t, ProcessInfo> processes() {
    std::map<pid_t, ProcessInfo> out;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric) continue;
        QFile status("/proc/" + entry + "/status");
        if (!status.open(QIODevice::ReadOnly)) continue;
        ProcessInfo info;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) info.name = line.mid(5).trimmed().toStdString();
            else if (line.startsWith("PPid:")) info.parent = line.mid(5).trimmed().toInt();
            else if (line.startsWith("VmRSS:")) info.rssKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
        out[pid] = info;
    }
    return out;
}

bool descendsFrom(pid_t pid, pid_t ancestor, const std::map<pid_t, ProcessInfo>& all) {
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        if (pid == ancestor) return true;
        const auto it = all.find(pid);
        if (it == all.end()) return false;
        pid = it->second.parent;
    }
    return false;
}

struct Run {
    bool ok = false;
    int status = -1;
    double wall = 0, cpu = 0;
    double maxPeakMiB = 0;  // the largest process of the run (wait4's max RSS covers the waited-for descendants)
    // The largest a quarrow-render process grew, alone and with the engine processes under it.
    double renderPeakMiB = 0, renderTreePeakMiB = 0;
    int renderProcesses = 0;
    int pagesStored = 0;
    int pagesRendered = -1;
    QString summary;
};

// Runs quarrow-cli with args, its output into log, sampling the memory of
// its quarrow-render processes until it ends.
Run runWatched(const std::string& cli, const std::vector<std::string>& args, const QString& log) {
    Run run;
    std::vector<std::string> argv{cli};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string logName = log.toStdString();
    const double start = now();
    const pid_t pid = ::fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const int out = ::open(logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    std::set<pid_t> renderers;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        const auto all = processes();
        for (const auto& [p, info] : all) {
            if (info.name != "quarrow-render" || !descendsFrom(p, pid, all)) continue;
            renderers.insert(p);
            // Shared pages count once per process: the sum is an upper bound.
            long tree = 0;
            for (const auto& [q, other] : all)
                if (descendsFrom(q, p, all)) tree += other.rssKiB;
            run.renderPeakMiB = std::max(run.renderPeakMiB, static_cast<double>(info.rssKiB) / 1024.0);
            run.renderTreePeakMiB = std::max(run.renderTreePeakMiB, static_cast<double>(tree) / 1024.0);
        }
        ::usleep(100000);
    }
    run.wall = now() - start;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) != 127;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.maxPeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.renderProcesses = static_cast<int>(renderers.size());
    return run;
}

void readResults(const QString& copy, const QString& log, Run& run) {
    for (QDirIterator it(copy, {"*.html", "*.htm"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        ++run.pagesStored;
    }
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
        if (line.startsWith("Done: ") || line.startsWith("Interrupted: ")) run.summary = line;
    static const QRegularExpression rendered("\\b(\\d+) pages? rendered\\b");
    const QRegularExpressionMatch m = rendered.match(run.summary);
    run.pagesRendered = m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int pages = 2000;
    std::vector<int> helperCounts{1, 2, 4};
    bool keep = false;
    std::string cli = QDir(app.applicationDirPath() + "/..").absoluteFilePath("quarrow-cli").toStdString();
    const QStringList a = app.arguments();
    for (int i = 1; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == "--keep") keep = true;
        else if (a[i] == "--pages" && hasValue) pages = std::max(1, a[++i].toInt());
        else if (a[i] == "--helpers" && hasValue) {
            helperCounts.clear();
            for (const QString& n : a[++i].split(',', Qt::SkipEmptyParts)) helperCounts.push_back(std::max(1, n.toInt()));
        } else if (a[i] == "--cli" && hasValue) cli = a[++i].toStdString();
        else {
            std::fprintf(stderr, "usage: bench_render [--pages 2000] [--helpers 1,2,4] [--cli PATH] [--keep]\n");
            return 2;
        }
    }
    if (!QFileInfo(QString::fromStdString(cli)).isExecutable()) {
        std::fprintf(stderr, "no quarrow-cli at %s (--cli PATH)\n", cli.c_str());
        return 1;
    }

    QTemporaryDir tmp;
    tmp.setAutoRemove(!keep);
    const QString root = tmp.path() + "/site";
    if (!makeSite(root, pages)) {
        std::fprintf(stderr, "cannot write the site under %s\n", qPrintable(root));
        return 1;
    }
    bench::BenchNginx::Options options;
    options.types = "types { text/html html; application/javascript js; application/json json; }";
    bench::BenchNginx nginx(root, options);
    if (!nginx.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    std::printf("Site of %d pages built by their scripts (each fetches a JSON file and writes its text and 2 links); "
                "%s\n",
                pages, qPrintable(nginx.url()));
    std::printf("%-10s %8s %8s %8s %8s %8s %9s %9s %11s %6s\n", "renderers", "wall s", "cpu s", "stored", "rendered",
                "pages/s", "max MiB", "render MiB", "+engine MiB", "exit");

    std::vector<int> runs = helperCounts;
    runs.push_back(0);  // without --render
    for (int helpers : runs) {
        const QString runDir = tmp.path() + "/run-" + QString::number(helpers);
        const QString copy = runDir + "/copy", home = runDir + "/home";
        QDir().mkpath(copy);
        QDir().mkpath(home);
        const QByteArray settings = "Windows Registry Editor Version 5.00\r\n\r\n"
                                    "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\r\n"
                                    "\"RenderHelpers\"=dword:" +
                                    QByteArray::number(std::max(helpers, 1), 16).rightJustified(8, '0') + "\r\n";
        if (!writeFile(home + "/registry.reg", settings)) {
            std::fprintf(stderr, "cannot write the settings under %s\n", qPrintable(home));
            return 1;
        }
        std::vector<std::string> args{"--home", home.toStdString(), "get", nginx.url().toStdString(), "-l", "999",
                                      "-o", copy.toStdString(), "-q"};
        if (helpers > 0) args.push_back("--render");
        Run run = runWatched(cli, args, runDir + "/output.log");
        readResults(copy, runDir + "/output.log", run);
        const QString label = helpers > 0 ? QString::number(helpers) : QString("no render");
        if (!run.ok) {
            std::printf("%-10s could not be run\n", qPrintable(label));
            continue;
        }
        const double rate = run.wall > 0 ? run.pagesRendered / run.wall : 0;
        std::printf("%-10s %8.1f %8.1f %8d %8d %8.2f %9.1f %9.1f %11.1f %6d\n", qPrintable(label), run.wall, run.cpu,
                    run.pagesStored, run.pagesRendered, rate, run.maxPeakMiB, run.renderPeakMiB,
                    run.renderTreePeakMiB, run.status);
        if (helpers > 0 && run.renderProcesses != helpers)
            std::printf("           (%d quarrow-render processes seen)\n", run.renderProcesses);
        std::printf("           %s\n", qPrintable(run.summary));
        std::fflush(stdout);
        if (keep) std::printf("           (kept: %s)\n", qPrintable(runDir));
        else QDir(runDir).removeRecursively();
    }
    std::printf("\ncpu s: quarrow-cli with the processes it waited for; max MiB: the peak of the largest process "
                "of the run; render MiB: the largest peak of one quarrow-render process; +engine MiB: the same with "
                "the browser-engine processes it started (their RSS summed, shared pages once per process).\n");
    return 0;
}
