// The local web server against nginx, serving the same generated store in
// the same run: requests per second and latency measured by wrk at 10 and
// 200 connections, then a hold of 200 connections for 30 seconds that must
// end without an error.
//
// Every request is a new connection on both sides: the server answers
// HTTP/1.0 and closes, and nginx runs with keep-alive off to match.
// The store (300 pages of 1 to 12 KB and 20 pictures of 20 KB under one host
// folder) is read in random order through a wrk script.
//
// Usage: bench_web_server [SECONDS]   (default 10 per measured run)
#include "support/bench_support.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "config/settings.h"
#include "support/server_process.h"
#include "viewer/tree_gate.h"
#include "viewer/web_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <random>

using namespace quarrow;

namespace {

struct WrkResult {
    bool ok = false;
    double requestsPerSecond = 0;
    QString average, p50, p99;
    long long requests = 0;
    long long errors = 0;  // socket errors and replies other than 2xx/3xx
    QString raw;
};

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The generated store; returns the request paths.
QStringList makeSite(const QString& root) {
    std::mt19937 random(42);
    QStringList paths;
    for (int i = 0; i < 300; ++i) {
        const int size = 1024 + int(random() % (11 * 1024));
        QByteArray page = "<html><head><title>Page " + QByteArray::number(i) + "</title></head><body>\n";
        while (page.size() < size) page += "<p>Stored text of a generated page, with a <a href=\"page" +
                                           QByteArray::number(int(random() % 300)) + ".htm\">link</a>.</p>\n";
        page += "</body></html>\n";
        const QString rel = QString("bench.example/section%1/page%2.htm").arg(i % 10).arg(i);
        writeFile(root + "/" + rel, page);
        paths << "/" + rel;
    }
    for (int i = 0; i < 20; ++i) {
        QByteArray picture(20 * 1024, '\0');
        for (char& c : picture) c = char(random());
        const QString rel = QString("bench.example/images/picture%1.gif").arg(i);
        writeFile(root + "/" + rel, "GIF89a" + picture);
        paths << "/" + rel;
    }
    return paths;
}

// Runs a process to its end while this thread's event loop turns (the
// server under test reads the Project tree through it).
QByteArray runWhileServing(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    p.start(program, args);
    loop.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    return p.readAll();
}

WrkResult runWrk(const QString& url, int connections, int seconds, const QString& script) {
    const QStringList args{"-t2", "-c" + QString::number(connections), "-d" + QString::number(seconds) + "s",
                           "--latency", "--timeout", "10s", "-s", script, url};
    WrkResult r;
    r.raw = QString::fromUtf8(runWhileServing("wrk", args, (seconds + 60) * 1000));
    const auto grab = [&](const QString& pattern) {
        const QRegularExpressionMatch m = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(r.raw);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    const QString rps = grab("^Requests/sec:\\s+([0-9.]+)");
    r.ok = !rps.isEmpty();
    r.requestsPerSecond = rps.toDouble();
    r.average = grab("^\\s+Latency\\s+(\\S+)");
    r.p50 = grab("^\\s+50%\\s+(\\S+)");
    r.p99 = grab("^\\s+99%\\s+(\\S+)");
    r.requests = grab("^\\s+(\\d+) requests in").toLongLong();
    const QRegularExpressionMatch socketErrors =
        QRegularExpression("Socket errors: connect (\\d+), read (\\d+), write (\\d+), timeout (\\d+)").match(r.raw);
    if (socketErrors.hasMatch())
        for (int i = 1; i <= 4; ++i) r.errors += socketErrors.captured(i).toLongLong();
    r.errors += grab("Non-2xx or 3xx responses:\\s+(\\d+)").toLongLong();
    return r;
}


void printRow(const char* server, int connections, const WrkResult& r) {
    if (!r.ok) {
        std::printf("%-9s %6d   wrk failed:\n%s\n", server, connections, qPrintable(r.raw));
        return;
    }
    std::printf("%-9s %6d %10.0f %10s %10s %10s %10lld %7lld\n", server, connections, r.requestsPerSecond,
                qPrintable(r.average), qPrintable(r.p50), qPrintable(r.p99), r.requests, r.errors);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    for (const char* tool : {"wrk", "nginx"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {"/usr/sbin"}).isEmpty()) {
            std::fprintf(stderr, "bench_web_server: %s is needed (tools/install-deps)\n", tool);
            return 1;
        }
    }

    QTemporaryDir tmp;
    const QString root = tmp.path() + "/store";
    const QStringList paths = makeSite(root);
    QByteArray lua = "local paths = {";
    for (const QString& p : paths) lua += "\"" + p.toUtf8() + "\",";
    lua += "}\nmath.randomseed(7)\nrequest = function() return wrk.format(nil, paths[math.random(#paths)]) end\n";
    const QString script = tmp.path() + "/paths.lua";
    writeFile(script, lua);

    // The server as the program runs it: the tree on this thread, read
    // through queued calls while the event loop turns.
    SetDefaultSettings();
    Params.PathPrefix = root.toStdString() + "/";
    ProjectTree tree;
    auto folder = std::make_unique<TDContainer>();
    folder->Caption = "Default";
    tree.Folders.push_back(std::move(folder));
    TWebServerOptions options;
    options.Port = 0;  // the system chooses; Port() tells which
    options.Gate = std::make_shared<TMainThreadTreeGate>(tree);
    TWebServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "bench_web_server: the server did not start\n");
        return 1;
    }
    const QString ours = "http://127.0.0.1:" + QString::number(server.Port()) + "/";

    bench::BenchNginx::Options nginxOptions;
    nginxOptions.keepAlive = false;
    nginxOptions.workerPerCore = true;
    bench::BenchNginx nginx(root, nginxOptions);
    if (!nginx.start()) {
        std::fprintf(stderr, "bench_web_server: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }

    std::printf("Store: %lld files; every request a new connection; %d s per run; 2 wrk threads.\n\n",
                static_cast<long long>(paths.size()), seconds);
    std::printf("%-9s %6s %10s %10s %10s %10s %10s %7s\n", "server", "conns", "req/s", "lat avg", "lat p50", "lat p99",
                "requests", "errors");
    for (const int connections : {10, 200}) {
        runWrk(ours, connections, 1, script);  // warm the page cache and the thread start-up
        const WrkResult a = runWrk(ours, connections, seconds, script);
        printRow("quarrow", connections, a);
        runWrk(nginx.url(), connections, 1, script);
        const WrkResult b = runWrk(nginx.url(), connections, seconds, script);
        printRow("nginx", connections, b);
        if (a.ok && b.ok && b.requestsPerSecond > 0)
            std::printf("%-9s %6d %10.2f   (quarrow / nginx, requests per second)\n\n", "ratio", connections,
                        a.requestsPerSecond / b.requestsPerSecond);
    }

    std::printf("Hold: 200 connections for 30 s against the server.\n");
    const WrkResult hold = runWrk(ours, 200, 30, script);
    printRow("quarrow", 200, hold);
    std::printf("%s\n", hold.ok && hold.errors == 0 ? "held without an error" : "ERRORS during the hold");
    // Connections the benchmark left open end when their client closes, or
    // at the receive or linger time at the latest.
    QElapsedTimer settle;
    settle.start();
    while (server.ActiveConnections() > 0 && settle.elapsed() < 20000) QThread::msleep(10);
    std::printf("connection threads left after the hold: %d (%lld ms later)\n", server.ActiveConnections(),
                static_cast<long long>(settle.elapsed()));
    server.Stop();
    return hold.ok && hold.errors == 0 ? 0 : 1;
}
