// File addresses: THTTPClient copies a local file inside Start.
#include "net/http_client.h"

#include "store/content_type.h"
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quarrow {

namespace {
constexpr size_t kLocalBlockSize = 2048;
}

// Serves a file address without a socket. A missing file gets status 404 and returns false without
// raising OnHeader or Finish. Otherwise a 200 header with the file's content type is raised, then
// the file is passed to OnData block by block and the transfer ends as drComplete.
bool THTTPClient::FetchLocalFile() {
    if (!FileExists(Path)) {
        StatusCode = 404;
        Busy = false;
        Status("Local file " + Path + " not found.", skConnect);
        return false;
    }
    Status("Local file " + Path + " found.", skConnect);
    StatusCode = 200;
    Header = "Content-type: " + ContentTypeOf(Path) + "\r\n";
    // If OnHeader or OnData changes m_generation, the transfer has been ended by the owner: the
    // file is closed and nothing more is reported.
    const uint64_t generation = m_generation;
    if (OnHeader) OnHeader(*this);
    if (generation != m_generation) return true;  // aborted: OnDone has been raised
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Busy = false;
        return false;
    }
    for (;;) {
        // m_buffer must hold at least kLocalBlockSize (2048) bytes; each read passes up to that
        // many bytes to OnData.
        const ssize_t n = ::read(fd, m_buffer.data(), kLocalBlockSize);
        // An interrupted read is retried; any other error closes the file and returns false.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            Busy = false;
            return false;
        }
        if (n == 0) break;
        if (OnData) OnData(*this, m_buffer.data(), static_cast<int>(n));
        if (generation != m_generation) {
            ::close(fd);
            return true;
        }
    }
    ::close(fd);
    Busy = false;
    Status("Read Transaction complete.", skDone);
    Finish(drComplete);
    return true;
}

}  // namespace quarrow
