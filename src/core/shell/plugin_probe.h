#pragma once
// Loading a plug-in library is checked first in a short-lived child process
// (quarrow-plugin-probe): a library whose constructors crash or hang, or that
// cannot be loaded at all, takes only that process down, and the window
// skips it. QWPInit is never called there: its side effects would happen
// twice.

#include <QString>

class QLibrary;

namespace quarrow {

// Loads path into lib with every symbol resolved at once, so that a missing
// symbol shows at load time (in the probe) and never later inside a call.
bool LoadPluginLibrary(QLibrary& lib, const QString& path);

// The probe's side: loads path in this process. 0 when it loaded, else 1
// with the reason on stderr.
int RunPluginProbe(const QString& path);

// The probe program: the one set by SetPluginProbeProgram, else
// "quarrow-plugin-probe" beside the running program or in the installed
// libexec folder. Empty when there is none.
QString PluginProbeProgram();
void SetPluginProbeProgram(const QString& program);

// Loading takes milliseconds; the limit only ends a library that hangs.
constexpr int kPluginProbeLimitMs = 10000;

// The parent's side: runs the probe on path. Empty when the library loaded
// there; else why it must not be loaded ("it crashed while loading").
QString ProbePluginLibrary(const QString& probeProgram, const QString& path, int limitMs = kPluginProbeLimitMs);

}  // namespace quarrow
