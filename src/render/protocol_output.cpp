#include "render/protocol_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quarrow::render {

namespace {

int g_protocolFd = STDOUT_FILENO;

}  // namespace

bool GuardStandardOutput() {
    std::fflush(stdout);
    // Close-on-exec: the engine's own processes inherit descriptor 1 (now
    // standard error), never the protocol's.
    const int copy = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return false;
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(copy);
        return false;
    }
    g_protocolFd = copy;
    return true;
}

void WriteProtocolLine(const QByteArray& line) {
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = write(g_protocolFd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // the caller went away; the end of input ends the run
        }
        data += written;
        left -= written;
    }
}

}  // namespace quarrow::render
