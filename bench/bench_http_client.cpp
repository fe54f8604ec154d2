// The HTTP client's throughput on loopback against nginx, beside curl and
// wget in the same run: one client fetching a 1 GiB file (bytes per second),
// the same file over https (beside curl), and 10 clients fetching 10,000
// small files (requests per second), with and without kept connections,
// beside curl, wget and wget2. Every
// program writes the bodies to /dev/null, so the figures are the clients'
// own. Starts nginx itself with a temporary configuration.
//
//   bench_http_client [--size-mib N] [--files N] [--rounds N]
#include "support/bench_support.h"
#include "net/http_client.h"
#include "config/settings.h"
#include "support/certificate_authority.h"
#include "support/server_process.h"

#include <QCoreApplication>
#include <QDir>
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
#include <sys/socket.h>
#include <unistd.h>

using namespace quarrow;

namespace {


// Runs a peer program; the seconds it took, or -1 when it failed.
double runPeer(const QString& program, const QStringList& args) {
    // A program not found on the path gives -1 at once, without starting anything, so a missing
    // curl, wget or wget2 prints as "failed or missing"; best() later drops these -1 entries.
    if (QStandardPaths::findExecutable(program).isEmpty()) return -1;
    QProcess p;
    // Both streams are discarded rather than collected, so the peer's messages are not buffered in
    // this process while it is timed.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    // A peer that runs past ten minutes (600000 ms) or exits with a nonzero code counts as failed;
    // the time otherwise includes process start-up, as a user would see it.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
    return t.nsecsElapsed() / 1e9;
}

// One client fetching url; the seconds it took and the bytes received.
double fetchOne(const std::string& url, int64_t& bytes) {
    // Every body chunk is written here so the client pays for a real write, as the peers do with
    // their -o /dev/null.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    THTTPClient c;
    c.SetURL(url);
    c.TimeOut = 60000;
    bytes = 0;
    bool done = false;
    int result = -1;
    // Adds each chunk's size; a failed write resets bytes to -1, dropping what was counted so far,
    // so the total can no longer equal the file size that main checks.
    c.OnData = [&](THTTPClient&, const char* buffer, int count) {
        bytes += count;
        if (::write(devNull, buffer, static_cast<size_t>(count)) < 0) bytes = -1;
    };
    // Records the result and sets done, which ends the wait loop below.
    c.OnDone = [&](THTTPClient&, int r) {
        result = r;
        done = true;
    };
    QElapsedTimer t;
    t.start();
    // The clock starts before Start so connection setup is counted; a client that cannot start
    // gives -1 without waiting.
    if (!c.Start()) return -1;
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = t.nsecsElapsed() / 1e9;
    ::close(devNull);
    // Only drComplete counts; any other result gives -1, which best() discards.
    return result == drComplete ? seconds : -1;
}

// clients clients fetching every url, each taking the next when it is done.
double fetchMany(const std::vector<std::string>& urls, int clients, bool keepAlive, int& failures) {
    // Each client in the pool is reused for url after url, so at most clients requests are open at
    // once.
    std::vector<std::unique_ptr<THTTPClient>> pool;
    // next indexes the next url to hand out; finished counts every url that ended, failed or not,
    // and the wait loop runs until it reaches urls.size().
    size_t next = 0, finished = 0;
    failures = 0;
    // Gives the client the next url; when none is left it stays idle. A failed Start counts the
    // url as both failed and finished, so the total still reaches urls.size().
    std::function<void(THTTPClient&)> startNext = [&](THTTPClient& c) {
        if (next >= urls.size()) return;
        c.SetURL(urls[next++]);
        if (!c.Start()) {
            ++failures;
            ++finished;
        }
    };
    for (int i = 0; i < clients; ++i) {
        auto c = std::make_unique<THTTPClient>();
        c->Index = i;
        c->TimeOut = 60000;
        c->KeepAlive = keepAlive;
        // Bodies are dropped without the /dev/null write fetchOne makes, so this measures requests
        // rather than writing.
        c->OnData = [](THTTPClient&, const char*, int) {};
        // Counts a failure when the result is not drComplete, then hands the same client the next
        // url. With 10 clients and 10,000 urls each client works through about 1,000 in turn.
        c->OnDone = [&](THTTPClient& cl, int r) {
            if (r != drComplete) ++failures;
            ++finished;
            startNext(cl);
        };
        pool.push_back(std::move(c));
    }
    QElapsedTimer t;
    t.start();
    // Each client gets its first url; with fewer urls than clients the rest stay idle.
    for (auto& c : pool) startNext(*c);
    while (finished < urls.size()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return t.nsecsElapsed() / 1e9;
}

// The fastest usable round: -1 entries are removed first, e.g. {2.1, -1, 1.9} gives 1.9, and only
// -1s give -1.
double best(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 1024;
    int files = 10000, rounds = 3;
    const QStringList args = app.arguments();
    // Options are read in pairs; stopping one short of the end keeps args[i + 1] in range. Only
    // rounds is held to at least 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--size-mib") sizeMiB = args[i + 1].toLongLong();
        if (args[i] == "--files") files = args[i + 1].toInt();
        if (args[i] == "--rounds") rounds = std::max(1, args[i + 1].toInt());
    }
    UAgent = kDefaultUserAgent;

    QTemporaryDir root;
    const QString big = root.filePath("big.bin");
    {
        QFile f(big);  // sparse: no disk blocks are written
        // resize gives the file its length without writing data; the default 1024 MiB is
        // 1,073,741,824 bytes, the exact count a round must receive to count.
        if (!f.open(QIODevice::WriteOnly) || !f.resize(sizeMiB * 1024 * 1024)) {
            std::fprintf(stderr, "cannot make the large file\n");
            return 1;
        }
    }
    const QByteArray small(2048, 'x');
    for (int i = 0; i < files; ++i) {
        // 500 files per folder: file 1234 lands in s/2/f1234.htm, the same scheme the url list
        // below uses.
        const QString dir = root.filePath(QString("s/%1").arg(i / 500));
        QDir().mkpath(dir);
        QFile f(dir + QString("/f%1.htm").arg(i));
        if (!f.open(QIODevice::WriteOnly) || f.write(small) != small.size()) return 1;
    }
    bench::BenchNginx nginx(root.path());
    if (!nginx.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    const QString base = "http://127.0.0.1:" + QString::number(nginx.port());
    const QString bigUrl = base + "/big.bin";

    std::printf("One client, %lld MiB file, best of %d rounds, bodies to /dev/null\n", sizeMiB, rounds);
    std::vector<double> ours, curl, wget;
    for (int r = 0; r < rounds; ++r) {
        int64_t bytes = 0;
        const double s = fetchOne(bigUrl.toStdString(), bytes);
        // A round counts only when every byte of the file arrived; short rounds go in as -1.
        ours.push_back(bytes == sizeMiB * 1024 * 1024 ? s : -1);
        // The three programs take turns inside each round, so each round compares them under the
        // same conditions.
        curl.push_back(runPeer("curl", {"-s", "-o", "/dev/null", bigUrl}));
        wget.push_back(runPeer("wget", {"-q", "-O", "/dev/null", bigUrl}));
    }
    const double mib = static_cast<double>(sizeMiB);
    const double o = best(ours), c = best(curl), w = best(wget);
    auto rate = [&](const char* name, double s) {
        if (s < 0) std::printf("  %-8s failed or missing\n", name);
        else std::printf("  %-8s %8.3f s  %9.1f MiB/s\n", name, s, mib / s);
    };
    rate("quarrow", o);
    rate("curl -o", c);
    rate("wget", w);
    // Times are inverted so above 1 means quarrow is faster: curl 2.0 s against quarrow 1.6 s
    // gives 1.25.
    if (o > 0 && c > 0) std::printf("  quarrow / curl speed: %.2f\n", c / o);
    if (o > 0 && w > 0) std::printf("  quarrow / wget speed: %.2f\n", w / o);

    // The same file over https, from a test authority made for the run.
    test::CertificateAuthority authority;
    const test::CertificateAuthority::Issued issued =
        authority.ok() ? authority.issue(test::CertificateAuthority::Valid) : test::CertificateAuthority::Issued{};
    bench::BenchNginx::Options tlsOptions;
    tlsOptions.certificate = issued.Certificate;
    tlsOptions.key = issued.Key;
    bench::BenchNginx secure(root.path(), tlsOptions);
    if (issued.Certificate.isEmpty() || !secure.start()) {
        std::printf("\nhttps: cannot start (%s%s)\n", qPrintable(authority.error()), qPrintable(secure.errorString()));
    } else {
        // Names the run's authority as the trust store for this process's client; curl is given it
        // through --cacert instead.
        qputenv("SSL_CERT_FILE", authority.certificateFile().toUtf8());
        const QString secureUrl = secure.url() + "big.bin";
        std::printf("\nOne client, %lld MiB file over https (TLS 1.3), best of %d rounds\n", sizeMiB, rounds);
        std::vector<double> oursTls, curlTls;
        for (int r = 0; r < rounds; ++r) {
            int64_t bytes = 0;
            const double s = fetchOne(secureUrl.toStdString(), bytes);
            oursTls.push_back(bytes == sizeMiB * 1024 * 1024 ? s : -1);
            curlTls.push_back(runPeer("curl", {"-s", "--cacert", authority.certificateFile(), "-o", "/dev/null", secureUrl}));
        }
        const double ot = best(oursTls), ct = best(curlTls);
        rate("quarrow", ot);
        rate("curl -o", ct);
        if (ot > 0 && ct > 0) std::printf("  quarrow / curl speed: %.2f\n", ct / ot);
    }

    std::vector<std::string> urls;
    for (int i = 0; i < files; ++i)
        urls.push_back((base + QString("/s/%1/f%2.htm").arg(i / 500).arg(i)).toStdString());
    std::printf("\n10 clients, %d files of 2 KiB\n", files);
    for (const bool keepAlive : {false, true}) {
        int failures = 0;
        std::vector<double> many;
        for (int r = 0; r < rounds; ++r) {
            // The client count is fixed at 10 to match the curl and wget2 runs; the failures
            // printed on a failed line are those of the last round.
            const double s = fetchMany(urls, 10, keepAlive, failures);
            many.push_back(failures == 0 ? s : -1);
        }
        const double m = best(many);
        const char* name = keepAlive ? "quarrow, kept connections (KeepAlive)" : "quarrow, one connection per request";
        if (m < 0) std::printf("  %s  failed (%d failures)\n", name, failures);
        else std::printf("  %s  %8.3f s  %9.0f requests/s\n", name, m, files / m);
    }

    // Reference: curl with 10 transfers in parallel over reused (keep-alive) connections.
    QTemporaryDir listDir;
    QFile list(listDir.filePath("urls.txt"));
    if (list.open(QIODevice::WriteOnly)) {
        // A curl config file pairing each url with its own /dev/null output, read by -K;
        // --parallel-max 10 matches the ten clients.
        for (const std::string& u : urls) list.write(("url = \"" + u + "\"\noutput = \"/dev/null\"\n").c_str());
        list.close();
        const double cp = runPeer("curl", {"-s", "--parallel", "--parallel-max", "10", "-K", list.fileName()});
        if (cp > 0) std::printf("  curl --parallel (keep-alive)  %8.3f s  %9.0f requests/s\n", cp, files / cp);
    }
    QFile plain(listDir.filePath("plain.txt"));
    if (plain.open(QIODevice::WriteOnly)) {
        // One url a line, the list form that wget -i and wget2 -i read.
        for (const std::string& u : urls) plain.write((u + "\n").c_str());
        plain.close();
        const double wg = runPeer("wget", {"-q", "-O", "/dev/null", "-i", plain.fileName()});
        if (wg > 0) std::printf("  wget -i, 1 connection (keep-alive)  %8.3f s  %9.0f requests/s\n", wg, files / wg);
        // wget2 (tools/install-deps --bench) with 10 threads over kept connections.
        const double w2 = runPeer("wget2", {"-q", "--max-threads=10", "-O", "/dev/null", "-i", plain.fileName()});
        if (w2 > 0) std::printf("  wget2 -i, 10 threads (keep-alive)  %8.3f s  %9.0f requests/s\n", w2, files / w2);
    }
    return 0;
}
