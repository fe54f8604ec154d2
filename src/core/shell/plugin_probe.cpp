/*
 * Checks a plug-in library by loading it in a child process and reading its verdict. On the
 * parent's side, PluginProbeProgram finds the probe program and ProbePluginLibrary starts it with
 * the library's path. On the probe's side, RunPluginProbe loads the library and writes a marked
 * last line to stderr. The parent parses that line together with the exit status.
 */
#include "shell/plugin_probe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>

#include <cstdio>
#include <cstring>

#ifndef QUARROW_LIBEXEC_FROM_BIN
// The path is relative to the running program's folder, so a bin and libexec layout is found
// without an absolute path.
#define QUARROW_LIBEXEC_FROM_BIN "../libexec/quarrow"
#endif

namespace quarrow {

namespace {

constexpr char kProbeName[] = "quarrow-plugin-probe";
constexpr char kReasonMark[] = "quarrow-plugin-probe: ";
// The probe's last words when the library loaded: without them, a library
// that ended the process from its constructors would pass as loaded.
constexpr char kLoaded[] = "loaded";

// Empty until SetPluginProbeProgram sets it. Once set, PluginProbeProgram returns it without
// searching.
QString& ChosenProbe() {
    static QString program;
    return program;
}

// The reason the probe gave: its last line that carries the mark (a library's
// constructors may have written to stderr before it).
QString ProbeReason(const QByteArray& err) {
    const QList<QByteArray> lines = err.split('\n');
    // Lines are searched from the end, and the trimmed text after the mark is the reason:
    // "quarrow-plugin-probe: loaded" gives "loaded". sizeof minus one skips the mark without its
    // terminating NUL.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->startsWith(kReasonMark)) return QString::fromUtf8(it->mid(int(sizeof kReasonMark) - 1)).trimmed();
    return {};
}

}  // namespace

bool LoadPluginLibrary(QLibrary& lib, const QString& path) {
    lib.setFileName(path);
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    return lib.load();
}

int RunPluginProbe(const QString& path) {
    QLibrary lib;
    const bool loaded = LoadPluginLibrary(lib, path);
    // The leading newline puts the mark on a line of its own, even if a library's constructor left
    // a partial line on stderr.
    std::fprintf(stderr, "\n%s%s\n", kReasonMark, loaded ? kLoaded : qPrintable(lib.errorString()));
    return loaded ? 0 : 1;
}

QString PluginProbeProgram() {
    if (!ChosenProbe().isEmpty()) return ChosenProbe();
    const QString bin = QCoreApplication::applicationDirPath();
    // The folder beside the program comes first, then the libexec folder. Only an executable
    // regular file counts, and it is returned as an absolute path.
    for (const QString& candidate :
         {bin + "/" + kProbeName, bin + "/" + QUARROW_LIBEXEC_FROM_BIN + "/" + kProbeName}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    }
    return {};
}

void SetPluginProbeProgram(const QString& program) { ChosenProbe() = program; }

QString ProbePluginLibrary(const QString& probeProgram, const QString& path, int limitMs) {
    // Without a probe program the answer is a refusal, so no library passes.
    if (probeProgram.isEmpty())
        return QString("the program that checks plug-ins before loading them (%1) is not installed").arg(kProbeName);
    QProcess probe;
    // Input and output go to the null device; only stderr is read back.
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.start(probeProgram, {path});
    if (!probe.waitForStarted())
        return QString("the program that checks plug-ins (%1) could not be run: %2")
            .arg(probeProgram, probe.errorString());
    if (!probe.waitForFinished(limitMs)) {
        probe.kill();
        probe.waitForFinished();
        // The limit is shown in seconds: 10000 ms reads as "10 seconds".
        return QString("loading it did not finish within %1 seconds").arg(limitMs / 1000.0);
    }
    if (probe.exitStatus() == QProcess::CrashExit) {
        // On a crash, the exit code is taken as the signal number and named through strsignal.
        const int sig = probe.exitCode();
        return sig > 0 ? QString("it crashed while loading (%1)").arg(QString::fromUtf8(strsignal(sig)))
                          : QString("it crashed while loading");
    }
    const QString reason = ProbeReason(probe.readAllStandardError());
    // A library counts as loaded only when the exit code is 0 and the last reason is "loaded". A
    // constructor that ended the process with code 0 leaves no mark, so that case falls through to
    // the final message.
    if (probe.exitCode() == 0 && reason == kLoaded) return {};
    if (probe.exitCode() == 1 && !reason.isEmpty() && reason != kLoaded) return reason;
    return QString("loading it ended the checking program with code %1").arg(probe.exitCode());
}

}  // namespace quarrow
