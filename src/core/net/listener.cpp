/*
 * Opens a non-blocking TCP listening socket on a chosen address, falling back to a range of ports
 * when the wanted one is taken, and reads back the port a socket is bound to. OpenListener holds
 * the descriptor until it returns it; on any failure it closes the descriptor and returns -1.
 */
#include "net/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarrow {

namespace {

// A length of 0 from ToSockaddr means the address could not be expressed, and no bind is tried.
bool bindTo(int fd, const TNetAddress& address, int port) {
    if (port < 0 || port > 65535) return false;
    sockaddr_storage storage{};
    const socklen_t length = address.ToSockaddr(port, storage);
    return length > 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) == 0;
}

}  // namespace

TNetAddress AnyAddress(TNetAddress::TFamily family) {
    if (family != TNetAddress::V6) return TNetAddress::FromV4(htonl(INADDR_ANY));
    TNetAddress any;
    any.Family = TNetAddress::V6;  // "::", all bytes zero
    return any;
}

TNetAddress LoopbackAddress() { return TNetAddress::FromV4(htonl(INADDR_LOOPBACK)); }

int OpenListener(int port, int fallbackPort, int& boundPort, const TNetAddress& bindAddress) {
    if (!bindAddress.Valid()) return -1;
    const int fd = ::socket(bindAddress.SystemFamily(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return -1;
    // A port left in TIME_WAIT by an earlier run may be bound again; a port
    // another socket listens on still counts as in use.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int bound = -1;
    if (bindTo(fd, bindAddress, port)) {
        bound = port;
    } else if (fallbackPort > 0) {
        // The same socket is tried again after each failed bind. The range includes both ends, so
        // it covers kListenerFallbackSpan + 1 ports.
        for (int p = fallbackPort; p <= fallbackPort + kListenerFallbackSpan; ++p) {
            if (bindTo(fd, bindAddress, p)) {
                bound = p;
                break;
            }
        }
    }
    // boundPort is written only on success. A port of 0 binds a port the system picks, yet
    // boundPort then reports 0; LocalPort reads the real one.
    if (bound >= 0 && ::listen(fd, 5) == 0) {
        boundPort = bound;
        return fd;
    }
    ::close(fd);
    return -1;
}

int LocalPort(int socket) {
    sockaddr_storage storage{};
    socklen_t len = sizeof storage;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &len) != 0) return -1;
    int port = -1;
    return TNetAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&storage), &port).Valid() ? port : -1;
}

}  // namespace quarrow
