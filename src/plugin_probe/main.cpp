// quarrow-plugin-probe: loads one plug-in library and ends, so that the
// window learns whether loading it crashes, hangs or fails before it loads
// the library into itself (shell/plugin_probe.h).
#include "shell/plugin_probe.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarrow-plugin-probe LIBRARY\n");
        return 2;
    }
    // A library that crashes here is reported by the window; a core file of
    // this short-lived process would only fill the disk.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The window has its application object when it loads plug-ins, so
    // constructors that look for one find one here too.
    QCoreApplication app(argc, argv);
    const int result = quarrow::RunPluginProbe(QString::fromLocal8Bit(argv[1]));
    // Leave without running the library's exit code: it was loaded only to
    // be looked at, and its destructors belong to the window's process end.
    std::fflush(stderr);
    std::_Exit(result);
}
