// --limit-rate held on a whole copy: quarrow-cli get of a 20 MB file from
// nginx on loopback at several ceilings, with one connection, and of four
// 5 MB files with four connections (the ceiling covers them together);
// beside wget --limit-rate on the single file. Prints the rate reached and
// how far it lies from the ceiling; the target is within 10%.
//
//   bench_limit_rate [--size-mib N]
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace quarrow;

namespace {

bool writeFile(const QString& name, qint64 size) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    bench::BenchRng rng(size);
    QByteArray block(1 << 16, '\0');
    for (qint64 done = 0; done < size; done += block.size()) {
        for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>(rng.next());
        f.write(block.constData(), std::min<qint64>(block.size(), size - done));
    }
    return true;
}

// Runs a program; the seconds it took, or -1 when it failed.
double timed(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForFinished(1800000) || p.exitCode() != 0) return -1;
    return t.nsecsElapsed() / 1e9;
}

void report(const char* what, qint64 ceiling, qint64 bytes, double seconds) {
    if (seconds <= 0) {
        std::printf("%-34s failed\n", what);
        return;
    }
    const double rate = bytes / seconds;
    std::printf("%-34s ceiling %6.0f KiB/s  reached %7.1f KiB/s  %+5.1f%%  (%.1f s)\n", what, ceiling / 1024.0,
                rate / 1024.0, (rate / double(ceiling) - 1) * 100, seconds);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    qint64 sizeMiB = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString(argv[i]) == "--size-mib") sizeMiB = QString(argv[i + 1]).toLongLong();
    const qint64 size = sizeMiB * 1024 * 1024;

    QTemporaryDir work;
    const QString root = work.filePath("www");
    QDir().mkpath(root + "/four");
    if (!writeFile(root + "/big.bin", size)) return 1;
    QString links;
    for (int i = 0; i < 4; ++i) {
        writeFile(root + QString("/four/part%1.bin").arg(i), size / 4);
        links += QString("<a href=\"part%1.bin\">part</a>\n").arg(i);
    }
    QFile index(root + "/four/index.html");
    if (!index.open(QIODevice::WriteOnly)) return 1;
    index.write(("<html><body>" + links + "</body></html>").toUtf8());
    index.close();

    bench::BenchNginx nginx(root);
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    std::printf("%lld MiB on loopback\n", static_cast<long long>(sizeMiB));
    for (const qint64 ceiling : {qint64(1024 * 1024), qint64(2 * 1024 * 1024), qint64(4 * 1024 * 1024)}) {
        const QString rate = QString::number(ceiling / 1024) + "k";
        for (const int connections : {1, 4}) {
            QTemporaryDir home, dl;
            const QString start = connections == 1 ? nginx.url() + "big.bin" : nginx.url() + "four/index.html";
            const double s = timed(QUARROW_CLI, {"--home", home.path(), "get", start, "-o", dl.path(), "-q", "-l", "1",
                                                 "-c", QString::number(connections), "--limit-rate", rate});
            const QString what = QString("quarrow-cli, %1 connection%2").arg(connections).arg(connections > 1 ? "s" : "");
            report(qPrintable(what), ceiling, size, s);
        }
        if (!QStandardPaths::findExecutable("wget").isEmpty()) {
            QTemporaryDir dl;
            const double s = timed("wget", {"-q", "-O", dl.filePath("big.bin"), "--limit-rate", rate, nginx.url() + "big.bin"});
            report("wget, 1 connection", ceiling, size, s);
        }
    }
    return 0;
}
