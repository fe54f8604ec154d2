#pragma once
// Listening TCP sockets with a fallback port range.
#include "net/net_address.h"

namespace quarrow {

// Any local address (0.0.0.0, or :: for IPv6) and the IPv4 loopback address
// (127.0.0.1), for OpenListener's bindAddress.
TNetAddress AnyAddress(TNetAddress::TFamily family = TNetAddress::V4);
TNetAddress LoopbackAddress();

// How many ports after fallbackPort are tried when port cannot be bound.
inline constexpr int kListenerFallbackSpan = 2000;

// Opens a non-blocking listening socket (backlog 5) on bindAddress at port.
// When that port cannot be bound and fallbackPort is above 0, the ports
// fallbackPort .. fallbackPort + 2000 are tried in order. Returns the socket
// and sets boundPort to the port passed to the bind that succeeded (0 when
// the system was asked to choose: LocalPort tells which it chose), or
// returns -1 (boundPort unchanged).
int OpenListener(int port, int fallbackPort, int& boundPort, const TNetAddress& bindAddress = AnyAddress());

// The local port a socket (IPv4 or IPv6) is bound to, or -1.
int LocalPort(int socket);

}  // namespace quarrow
