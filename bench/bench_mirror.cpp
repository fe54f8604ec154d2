// Whole-site copies beside the peers, in the same run: generates sites of
// 2,000 and 20,000 pages (a tree of sections and chapters, about ten links
// and three or four images a page, one style sheet), serves each with nginx
// on a loopback port of its own, and copies it with quarrow-cli get, wget,
// wget2 and HTTrack, each into a fresh temporary folder (Quarrow with a fresh
// data directory too; "quarrow-close" is Quarrow with --no-keep-alive, "quarrow-warc"
// Quarrow writing a web archive with its index beside the copy, whose size
// is printed beside the stored files').
// Prints per tool the wall time, the CPU time (user +
// system) and peak memory (max RSS) of its process, the ratios against
// Quarrow, and the files each stored as a check that all copied the site.
//
//   bench_mirror [--pages 2000,20000] [--tools quarrow,quarrow-close,quarrow-warc,wget,wget2,httrack]
//                [--rounds N] [--cli PATH] [--keep] [--https]
//
// --https serves the site over TLS with a certificate from an authority made
// for the run; every tool is told to trust it (SSL_CERT_FILE, --ca-certificate).
// With several rounds the fastest round of each tool is shown. --keep leaves
// the sites and copies in place and prints where they are.
#include "support/certificate_authority.h"
#include "support/bench_support.h"
#include "support/generated_site.h"
#include "support/measured_run.h"
#include "support/server_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quarrow;
using namespace quarrow::bench;

namespace {



// ---- Running a copier ----------------------------------------------------

void countStored(const QString& dir, Run& run) {
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        ++run.files;
        run.bytes += info.size();
        const QString suffix = info.suffix().toLower();
        if (suffix == "html" || suffix == "htm") ++run.pages;
        if (suffix == "png") ++run.images;
    }
}

struct Tool {
    QString name;
    std::string program;
    // The arguments for a copy of url into out, with home as a fresh data directory.
    std::function<std::vector<std::string>(const std::string& url, const std::string& out, const std::string& home)>
        args;
};

// caFile: the authority the https run's certificate comes from (empty for http).
std::vector<Tool> allTools(const std::string& cli, const std::string& caFile) {
    return {
        {"quarrow", cli,
         [](const std::string& url, const std::string& out, const std::string& home) {
             return std::vector<std::string>{"--home", home, "get", url, "-l", "999", "-o", out};
         }},
        // The same with a connection per http file and no compressed replies.
        {"quarrow-close", cli,
         [](const std::string& url, const std::string& out, const std::string& home) {
             return std::vector<std::string>{"--home", home, "get", url, "-l", "999", "-o", out, "--no-keep-alive"};
         }},
        // The same writing a web archive (and its index) beside the copy, in
        // the run's folder: the cost of archiving.
        {"quarrow-warc", cli,
         [](const std::string& url, const std::string& out, const std::string& home) {
             return std::vector<std::string>{"--home", home, "get", url, "-l", "999", "-o", out,
                                             "--warc-file", home + "/../warc/site", "--warc-cdx"};
         }},
        {"wget", "wget",
         [caFile](const std::string& url, const std::string& out, const std::string&) {
             std::vector<std::string> args{"-m", "-k", "-p", "-np", "-e", "robots=off", "-P", out, url};
             if (!caFile.empty()) args.insert(args.begin(), "--ca-certificate=" + caFile);
             return args;
         }},
        {"wget2", "wget2",
         [caFile](const std::string& url, const std::string& out, const std::string&) {
             std::vector<std::string> args{"-m", "-k", "-p", "-np", "--robots=off", "-l", "inf", "-P", out, url};
             if (!caFile.empty()) args.insert(args.begin(), "--ca-certificate=" + caFile);
             return args;
         }},
        // HTTrack's built-in throttles lifted (as shipped it makes about one
        // request a second on loopback); -q: asks no questions.
        {"httrack", "httrack",
         [](const std::string& url, const std::string& out, const std::string&) {
             return std::vector<std::string>{url, "-O", out, "-q", "-%!", "-A1000000000", "-%c0"};
         }},
    };
}

bool available(const std::string& program) {
    return program.find('/') != std::string::npos ? QFileInfo(QString::fromStdString(program)).isExecutable()
                                                  : !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

QString ratio(double tool, double quarrow) {
    return (tool > 0 && quarrow > 0) ? QString::number(tool / quarrow, 'f', 2) : QString("-");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> sizes{2000, 20000};
    QStringList wanted{"quarrow", "quarrow-close", "quarrow-warc", "wget", "wget2", "httrack"};
    int rounds = 1;
    bool keep = false;
    bool https = false;
    std::string cli = QDir(app.applicationDirPath() + "/..").absoluteFilePath("quarrow-cli").toStdString();
    const QStringList a = app.arguments();
    for (int i = 1; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == "--keep") keep = true;
        else if (a[i] == "--https") https = true;
        else if (a[i] == "--pages" && hasValue) {
            sizes.clear();
            for (const QString& n : a[++i].split(',', Qt::SkipEmptyParts)) sizes.push_back(std::max(1, n.toInt()));
        } else if (a[i] == "--tools" && hasValue) wanted = a[++i].split(',', Qt::SkipEmptyParts);
        else if (a[i] == "--rounds" && hasValue) rounds = std::max(1, a[++i].toInt());
        else if (a[i] == "--cli" && hasValue) cli = a[++i].toStdString();
        else {
            std::fprintf(stderr, "usage: bench_mirror [--pages 2000,20000] [--tools quarrow,quarrow-close,quarrow-warc,wget,wget2,httrack] "
                                 "[--rounds N] [--cli PATH] [--keep] [--https]\n");
            return 2;
        }
    }
    test::CertificateAuthority authority;
    test::CertificateAuthority::Issued issued;
    if (https) {
        if (authority.ok()) issued = authority.issue(test::CertificateAuthority::Valid);
        if (issued.Certificate.isEmpty()) {
            std::fprintf(stderr, "cannot make a test certificate: %s\n", qPrintable(authority.error()));
            return 1;
        }
        // Quarrow (OpenSSL) and HTTrack read the trust store named here.
        qputenv("SSL_CERT_FILE", authority.certificateFile().toUtf8());
    }
    std::vector<Tool> tools;
    for (const Tool& t : allTools(cli, https ? authority.certificateFile().toStdString() : std::string())) {
        if (!wanted.contains(t.name)) continue;
        if (available(t.program)) tools.push_back(t);
        else std::printf("%s: %s not found (tools/install-deps --bench), left out\n", qPrintable(t.name),
                         t.program.c_str());
    }

    std::map<int, double> quarrowMsPerPage;
    for (int size : sizes) {
        QTemporaryDir tmp;
        tmp.setAutoRemove(!keep);
        const QString root = tmp.path() + "/site";
        Site site;
        if (!makeSite(root, size, site)) {
            std::fprintf(stderr, "cannot write the site under %s\n", qPrintable(root));
            return 1;
        }
        bench::BenchNginx::Options options;
        options.types = "types { text/html html; text/css css; image/png png; }";
        options.certificate = issued.Certificate;
        options.key = issued.Key;
        bench::BenchNginx nginx(root, options);
        if (!nginx.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(nginx.errorString()));
            return 1;
        }
        std::printf("\nSite of %d pages (index pages included), %d images, 1 style sheet: %d files, %.1f MiB; "
                    "%s; best of %d round(s)\n",
                    site.pages, site.images, site.files, static_cast<double>(site.bytes) / 1048576.0,
                    qPrintable(nginx.url()), rounds);
        std::printf("%-12s %8s %8s %9s %8s %7s %7s %6s %8s %8s %8s\n", "tool", "wall s", "cpu s", "peak MiB",
                    "ms/page", "pages", "images", "exit", "wall/Q", "cpu/Q", "mem/Q");
        std::map<QString, Run> best;
        for (int r = 0; r < rounds; ++r) {
            for (const Tool& t : tools) {
                const QString runDir = tmp.path() + "/" + t.name + "-" + QString::number(r);
                const QString out = runDir + "/copy", home = runDir + "/home";
                QDir().mkpath(out);
                QDir().mkpath(home);
                Run run = runMeasured(t.program, t.args(nginx.url().toStdString(), out.toStdString(), home.toStdString()),
                                      runDir, runDir + "/output.log");
                countStored(out, run);
                if (QDir(runDir + "/warc").exists()) {
                    Run archive;
                    countStored(runDir + "/warc", archive);
                    std::printf("  %s round %d: web archive %.1f MiB in %d files beside %.1f MiB of %d stored files\n",
                                qPrintable(t.name), r + 1, static_cast<double>(archive.bytes) / 1048576.0,
                                archive.files, static_cast<double>(run.bytes) / 1048576.0, run.files);
                }
                if (!best.count(t.name) || run.wall < best[t.name].wall) best[t.name] = run;
                if (keep) std::printf("  (kept: %s)\n", qPrintable(runDir));
                else QDir(runDir).removeRecursively();
            }
        }
        const Run* q = best.count("quarrow") ? &best["quarrow"] : nullptr;
        for (const Tool& t : tools) {
            const Run& run = best[t.name];
            if (!run.started) {
                std::printf("%-12s could not be started\n", qPrintable(t.name));
                continue;
            }
            const double msPerPage = run.wall * 1000.0 / site.pages;
            if (t.name == "quarrow") quarrowMsPerPage[size] = msPerPage;
            std::printf("%-12s %8.2f %8.2f %9.1f %8.3f %7d %7d %6d %8s %8s %8s\n", qPrintable(t.name), run.wall, run.cpu,
                        run.peakMiB, msPerPage, run.pages, run.images, run.status,
                        qPrintable(q ? ratio(run.wall, q->wall) : "-"), qPrintable(q ? ratio(run.cpu, q->cpu) : "-"),
                        qPrintable(q ? ratio(run.peakMiB, q->peakMiB) : "-"));
        }
        std::fflush(stdout);
    }
    std::printf("\nRatios are the tool's figure over Quarrow's (above 1: Quarrow is faster or leaner).\n");
    if (quarrowMsPerPage.size() >= 2) {
        const auto first = quarrowMsPerPage.begin();
        const auto last = std::prev(quarrowMsPerPage.end());
        std::printf("Quarrow time per page at %d pages over that at %d: %.2f\n", last->first, first->first,
                    last->second / first->second);
    }
    return 0;
}
