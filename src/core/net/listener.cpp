#include "net/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarrow {

namespace {

bool bindTo(int fd, uint32_t address, int port) {
    if (port < 0 || port > 65535) return false;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = address;
    in.sin_port = htons(static_cast<uint16_t>(port));
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0;
}

}  // namespace

uint32_t AnyAddress() { return htonl(INADDR_ANY); }
uint32_t LoopbackAddress() { return htonl(INADDR_LOOPBACK); }

int OpenListener(int port, int fallbackPort, int& boundPort, uint32_t bindAddress) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return -1;
    // A port left in TIME_WAIT by an earlier run may be bound again; a port
    // another socket listens on still counts as in use.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int bound = -1;
    if (bindTo(fd, bindAddress, port)) {
        bound = port;
    } else if (fallbackPort > 0) {
        for (int p = fallbackPort; p <= fallbackPort + kListenerFallbackSpan; ++p) {
            if (bindTo(fd, bindAddress, p)) {
                bound = p;
                break;
            }
        }
    }
    if (bound >= 0 && ::listen(fd, 5) == 0) {
        boundPort = bound;
        return fd;
    }
    ::close(fd);
    return -1;
}

int LocalPort(int socket) {
    sockaddr_in in{};
    socklen_t len = sizeof in;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&in), &len) != 0 || in.sin_family != AF_INET) return -1;
    return ntohs(in.sin_port);
}

}  // namespace quarrow
