// The FTP client's throughput on loopback against pyftpdlib, beside curl in
// the same run: one client fetching a 256 MiB file in passive and in active
// mode (bytes per second). Both write the data to /dev/null, so the figures
// are the clients' own (and the server's, which is the same for both).
// Starts pyftpdlib itself (Debian's python3-pyftpdlib) on a port it binds.
//
//   bench_ftp_client [--size-mib N] [--rounds N]
#include "net/http_client.h"
#include "support/server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quarrow;

namespace {

const char* const kServerScript = R"PY(import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
auth = DummyAuthorizer()
auth.add_anonymous(sys.argv[2], perm="elr")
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
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--size-mib") sizeMiB = args[i + 1].toLongLong();
        if (args[i] == "--rounds") rounds = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir root;
    const int64_t size = sizeMiB * 1024 * 1024;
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
    return 0;
}
