// The FTP client's throughput on loopback against pyftpdlib, beside curl in
// the same run: one client fetching a 256 MiB file in passive and in active
// mode (bytes per second). Both write the data to /dev/null, so the figures
// are the clients' own (and the server's, which is the same for both).
// Then a generated tree of small files (1,200 by default) copied whole by
// quarrow-cli get with ten connections beside wget -m (one connection), in
// passive and in active mode: wall seconds, and how many files each stored
// with the right size.
// Starts pyftpdlib itself (Debian's python3-pyftpdlib) on a port it binds.
// Last, a real manual (by default the PostgreSQL 15 one of Debian's
// postgresql-doc-15, about 1,170 files) served by pyftpdlib and by vsftpd, a
// server that forks for every session (where a login costs most): quarrow-cli
// with ten connections beside wget -r -l inf, median of the rounds.
//
//   bench_ftp_client [--size-mib N] [--rounds N] [--tree-files N] [--cli PATH]
//                    [--manual DIR] [--manual-only]
#include "net/http_client.h"
#include "support/bench_support.h"
#include "support/server_process.h"
#include "support/servers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUrl>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quarrow;

namespace {

const char* const kServerScript = R"PY(import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ActiveDTP
from pyftpdlib.servers import FTPServer
auth = DummyAuthorizer()
auth.add_anonymous(sys.argv[2], perm="elr")
# pyftpdlib 1.5.7 closes the connector of an active data connection again at
# the session's next PORT or end, unregistering whatever socket took its
# descriptor number meanwhile: with several sessions at once another one
# falls silent for the 30 s or 300 s of a time-out (upstream pull request
# 657). A connector that has connected lets go of its descriptor.
class Connector(ActiveDTP):
    def handle_connect(self):
        ActiveDTP.handle_connect(self)
        self._fileno = None
FTPHandler.active_dtp = Connector
FTPHandler.authorizer = auth
FTPServer(("127.0.0.1", int(sys.argv[1])), FTPHandler).serve_forever()
)PY";

// CPU seconds (user and system) spent so far by this process, or by its finished children.
double cpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// pyftpdlib serving root read-only to anonymous logins; it binds port 0 and
// the port it got is read from /proc.
class FtpServer : public test::ServerProcess {
public:
    explicit FtpServer(const QString& root) : m_root(root) {}

protected:
    QString name() const override { return "pyftpdlib"; }
    QString program() const override { return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }
    QStringList arguments() const override { return {path("ftpd.py"), QString::number(port()), m_root}; }
    bool bindsPortZero() const override { return true; }
    bool prepare(QString* error) override {
        if (test::writeFileUnder(dir(), "ftpd.py", kServerScript)) return true;
        *error = "cannot write ftpd.py";
        return false;
    }

private:
    QString m_root;
};

// curl fetching url to /dev/null; the seconds it took, or -1 when it failed.
// cpu gets the CPU seconds curl used.
double runCurl(const QString& url, bool passive, double& cpu) {
    if (QStandardPaths::findExecutable("curl").isEmpty()) return -1;
    QStringList args{"-s", "-o", "/dev/null", url};
    if (!passive) args.prepend("-P-");
    QProcess p;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    p.start("curl", args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
    const double seconds = t.nsecsElapsed() / 1e9;
    cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return seconds;
}

// One client fetching url; the seconds it took, or -1 when it failed. cpu
// gets the CPU seconds this process used meanwhile.
double fetchOne(const std::string& url, bool passive, int64_t expected, double& cpu) {
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    THTTPClient c;
    c.SetURL(url);
    c.TimeOut = 60000;
    c.Passive = passive;
    int64_t bytes = 0;
    bool done = false;
    int result = -1;
    c.OnData = [&](THTTPClient&, const char* buffer, int count) {
        bytes += count;
        if (::write(devNull, buffer, static_cast<size_t>(count)) < 0) bytes = -1;
    };
    c.OnDone = [&](THTTPClient&, int r) {
        result = r;
        done = true;
    };
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    if (!c.Start()) return -1;
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = t.nsecsElapsed() / 1e9;
    cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    ::close(devNull);
    return result == drComplete && bytes == expected ? seconds : -1;
}

// A documentation-like tree under root: sections of chapters of small files
// (a few empty, a few of 200 KB, names with spaces). Returns path -> size.
std::map<QString, qint64> makeTree(const QString& root, int files) {
    static const char* const kSections[] = {"guide", "api", "howto", "release notes", "faq",
                                            "images", "examples", "reference", "tutorial", "misc"};
    static const char* const kExtensions[] = {".html", ".txt", ".png", ".css", ".gz"};
    std::map<QString, qint64> tree;
    bench::BenchRng rng(17);
    for (int n = 0; n < files; ++n) {
        const int section = n / 120 % 10, chapter = n / 10 % 12, f = n % 10;
        const QString name = QString(f == 3 ? "page %1%2" : "file-%1%2").arg(f).arg(QString::fromLatin1(rng.pick(kExtensions)));
        const QString path = QString("%1/chapter-%2/%3").arg(QString::fromLatin1(kSections[section])).arg(chapter, 2, 10, QChar('0')).arg(name);
        const qint64 size = n % 97 == 0 ? 0 : n % 101 == 1 ? 200000 : rng.below(12000);
        QByteArray data(static_cast<int>(size), '\0');
        for (qint64 i = 0; i < size; ++i) data[static_cast<int>(i)] = static_cast<char>(rng.next());
        if (!test::writeFileUnder(root, path, data)) return {};
        tree[path] = size;
    }
    return tree;
}

// How many files of tree lie under dir with their size.
int storedFiles(const QString& dir, const std::map<QString, qint64>& tree) {
    int count = 0;
    for (const auto& [path, size] : tree)
        if (QFileInfo(dir + "/" + path).size() == size && QFileInfo::exists(dir + "/" + path)) ++count;
    return count;
}

// A program run to its end; its wall seconds, or -1 when it failed to run.
double timedRun(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess p;
    if (!env.isEmpty()) p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(1800000) || p.exitStatus() != QProcess::NormalExit) return -1;
    return t.nsecsElapsed() / 1e9;
}

// quarrow-cli get of url with ten connections into a fresh data directory
// and download folder under work; the seconds, and the stored files counted.
double quarrowTreeCopy(const QString& cli, const QString& url, bool passive, const QString& work,
                       const std::map<QString, qint64>& tree, const QString& siteFolder, int& stored) {
    const QString home = work + "/home", out = work + "/out";
    QDir().mkpath(home);
    QDir().mkpath(out);
    const QString settings = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\Mirevon\\Quarrow\\Parameters]\r\n"
                             "\"FTPPasv\"=dword:0000000" + QString::number(passive ? 1 : 0) + "\r\n";
    if (!test::writeFileUnder(home, "registry.reg", settings.toUtf8())) return -1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", work);
    const double seconds =
        timedRun(cli, {"--home", home, "get", url, "-l", "20", "-c", "10", "-q", "-o", out}, env);
    stored = storedFiles(out + "/" + siteFolder, tree);
    return seconds;
}

// wget -m of url (one connection); the seconds, and the stored files counted.
double wgetTreeCopy(const QString& url, bool passive, const QString& work, const std::map<QString, qint64>& tree,
                    const QString& siteFolder, int& stored) {
    if (QStandardPaths::findExecutable("wget").isEmpty()) return -1;
    QStringList args{"-m", "-q", "-P", work, url};
    if (!passive) args.prepend("--no-passive-ftp");
    const double seconds = timedRun("wget", args);
    stored = storedFiles(work + "/" + siteFolder, tree);
    return seconds;
}

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Every file under dir (relative path -> size); symbolic links are followed.
std::map<QString, qint64> filesUnder(const QString& dir) {
    std::map<QString, qint64> files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(dir).relativeFilePath(path)] = QFileInfo(path).size();
    }
    return files;
}

// Copies the files of `files` from `from` to `to` (real files: a server shut
// in its root cannot follow links out of it).
bool copyFiles(const QString& from, const QString& to, const std::map<QString, qint64>& files) {
    for (const auto& [path, size] : files) {
        QFile f(from + "/" + path);
        if (!f.open(QIODevice::ReadOnly) || !test::writeFileUnder(to, path, f.readAll())) return false;
    }
    return true;
}

// How many files of tree lie under dir (pages are rewritten by quarrow: their size changes).
int presentFiles(const QString& dir, const std::map<QString, qint64>& tree) {
    int count = 0;
    for (const auto& entry : tree)
        if (QFileInfo::exists(dir + "/" + entry.first)) ++count;
    return count;
}

// wget -r -l inf of url (one connection); the seconds, and the stored files counted.
double wgetRecursive(const QString& url, bool passive, const QString& work, const std::map<QString, qint64>& tree,
                     const QString& siteFolder, int& stored) {
    if (QStandardPaths::findExecutable("wget").isEmpty()) return -1;
    QStringList args{"-r", "-l", "inf", "-q", "-P", work, url};
    if (!passive) args.prepend("--no-passive-ftp");
    const double seconds = timedRun("wget", args);
    stored = storedFiles(work + "/" + siteFolder, tree);
    return seconds;
}

// The manual from one server: quarrow-cli (ten connections) and wget -r, median of rounds.
void manualRow(const char* server, const QString& cli, const QString& url, const std::map<QString, qint64>& manual,
               int rounds) {
    const QString path = QUrl(url).path();
    const QString quarrowSite = "ftp@127.0.0.1+" + QString::number(QUrl(url).port()) + path;
    const QString wgetSite = "127.0.0.1:" + QString::number(QUrl(url).port()) + path;
    for (const bool passive : {true, false}) {
        std::vector<double> ours, wget;
        int oursStored = 0, wgetStored = 0;
        for (int r = 0; r < rounds; ++r) {
            QTemporaryDir a, b;
            int stored = 0;
            ours.push_back(quarrowTreeCopy(cli, url, passive, a.path(), manual, quarrowSite, stored));
            oursStored = std::max(oursStored, presentFiles(a.path() + "/out/" + quarrowSite, manual));
            wget.push_back(wgetRecursive(url, passive, b.path(), manual, wgetSite, stored));
            wgetStored = std::max(wgetStored, presentFiles(b.path() + "/" + wgetSite, manual));
        }
        const double q = median(ours), w = median(wget);
        std::printf("%-9s %-8s quarrow (10 connections) %6.2f s %5d files   wget -r %6.2f s %5d files",
                    server, passive ? "passive" : "active", q, oursStored, w, wgetStored);
        if (q > 0 && w > 0) std::printf("   quarrow/wget %.2f", q / w);
        std::printf("\n");
    }
}

// The manual in manualDir copied under pyftpdlib's root (served on pyftpdlibPort) and
// under a vsftpd's, each copied by quarrow-cli and wget.
int manualSection(const QString& cli, const QString& manualDir, const QString& pyftpdlibRoot, int pyftpdlibPort,
                  int rounds) {
    const std::map<QString, qint64> manual = filesUnder(manualDir);
    if (manual.empty()) {
        std::printf("\nno manual under %s (apt-get install postgresql-doc-15, or --manual DIR)\n", qPrintable(manualDir));
        return 0;
    }
    test::VsftpdServer vsftpd;
    if (!copyFiles(manualDir, pyftpdlibRoot + "/manual", manual) ||
        !copyFiles(manualDir, vsftpd.rootDir() + "/manual", manual)) {
        std::fprintf(stderr, "cannot copy the manual\n");
        return 1;
    }
    if (!vsftpd.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(vsftpd.errorString()));
        return 1;
    }
    std::printf("\nthe manual in %s, %zu files, median of %d rounds (wall seconds; files stored)\n",
                qPrintable(manualDir), manual.size(), rounds);
    manualRow("pyftpdlib", cli, "ftp://127.0.0.1:" + QString::number(pyftpdlibPort) + "/manual/", manual, rounds);
    manualRow("vsftpd", cli, vsftpd.url("/manual/"), manual, rounds);
    return 0;
}

double best(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 256;
    int rounds = 3;
    const QStringList args = app.arguments();
    int treeFiles = 1200;
    QString cli = QUARROW_CLI;
    QString manualDir = "/usr/share/doc/postgresql-doc-15/html";
    const bool manualOnly = args.contains("--manual-only");
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--manual") manualDir = args[i + 1];
        if (args[i] == "--size-mib") sizeMiB = args[i + 1].toLongLong();
        if (args[i] == "--rounds") rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == "--tree-files") treeFiles = std::max(1, args[i + 1].toInt());
        if (args[i] == "--cli") cli = args[i + 1];
    }
    QTemporaryDir root;
    const int64_t size = manualOnly ? 0 : sizeMiB * 1024 * 1024;
    {
        QFile f(root.filePath("big.bin"));  // sparse: no disk blocks are written
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size)) {
            std::fprintf(stderr, "cannot make the large file\n");
            return 1;
        }
    }
    FtpServer server(root.path());
    if (!server.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
        return 1;
    }
    const QString url = "ftp://127.0.0.1:" + QString::number(server.port()) + "/big.bin";
    if (manualOnly) return manualSection(cli, manualDir, root.path(), server.port(), rounds);
    std::printf("one %lld MiB file from pyftpdlib, best of %d rounds\n", static_cast<long long>(sizeMiB), rounds);
    std::printf("(rates are the best round's; CPU is the client's own, in seconds per GiB, best round)\n");
    for (const bool passive : {true, false}) {
        std::vector<double> ours, curl, oursCpu, curlCpu;
        for (int r = 0; r < rounds; ++r) {
            double cpu = -1;
            ours.push_back(fetchOne(url.toStdString(), passive, size, cpu));
            oursCpu.push_back(ours.back() < 0 ? -1 : cpu);
            curl.push_back(runCurl(url, passive, cpu));
            curlCpu.push_back(curl.back() < 0 ? -1 : cpu);
        }
        const double a = best(ours), b = best(curl);
        const double gib = sizeMiB / 1024.0;
        auto rate = [&](double s) { return s > 0 ? sizeMiB / s : 0.0; };
        std::printf("%-8s quarrow %7.1f MiB/s %5.2f CPU s/GiB   curl %7.1f MiB/s %5.2f CPU s/GiB",
                    passive ? "passive" : "active", rate(a), best(oursCpu) / gib, rate(b), best(curlCpu) / gib);
        if (a > 0 && b > 0) std::printf("   rate quarrow/curl %.2f", rate(a) / rate(b));
        std::printf("%s\n", a < 0 ? "   (quarrow failed)" : b < 0 ? "   (curl failed)" : "");
    }

    const std::map<QString, qint64> tree = makeTree(root.filePath("tree"), treeFiles);
    if (tree.empty()) {
        std::fprintf(stderr, "cannot make the tree\n");
        return 1;
    }
    const QString treeUrl = "ftp://127.0.0.1:" + QString::number(server.port()) + "/tree/";
    const QString quarrowSite = "ftp@127.0.0.1+" + QString::number(server.port()) + "/tree";
    const QString wgetSite = "127.0.0.1:" + QString::number(server.port()) + "/tree";
    std::printf("\na tree of %d files, best of %d rounds (wall seconds; files stored with their size)\n", treeFiles,
                rounds);
    for (const bool passive : {true, false}) {
        std::vector<double> ours, wget;
        int oursStored = 0, wgetStored = 0;
        for (int r = 0; r < rounds; ++r) {
            QTemporaryDir a, b;
            int stored = 0;
            ours.push_back(quarrowTreeCopy(cli, treeUrl, passive, a.path(), tree, quarrowSite, stored));
            oursStored = std::max(oursStored, stored);
            wget.push_back(wgetTreeCopy(treeUrl, passive, b.path(), tree, wgetSite, stored));
            wgetStored = std::max(wgetStored, stored);
        }
        std::printf("%-8s quarrow (10 connections) %6.2f s %5d files   wget -m %6.2f s %5d files\n",
                    passive ? "passive" : "active", best(ours), oursStored, best(wget), wgetStored);
    }
    return manualSection(cli, manualDir, root.path(), server.port(), rounds);
}
