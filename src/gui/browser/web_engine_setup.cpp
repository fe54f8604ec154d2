/*
 * Adjusts environment variables that the embedded browser engine reads, each only when the user
 * has not set it; this has effect only if called before the engine starts.
 */
#include "gui/browser/web_engine_setup.h"

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

namespace quarrow::gui {

void PrepareWebEngine() {
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fprintf(stderr, "quarrow: running as root, so the internal browser runs without its sandbox\n");
}

}  // namespace quarrow::gui
