#pragma once
// The host and port of an address's server part ("host:port"). An IPv6
// literal is written in brackets ("[::1]:8080"): its own colons are no port
// separator.
#include <string_view>

namespace quarrow {

// Where the ":" before the port stands in hostPort, or npos when there is
// none: the first ":" of a host name, the ":" right after the "]" of a
// bracketed literal.
inline std::size_t PortColon(std::string_view hostPort) {
    if (hostPort.starts_with('[')) {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) return std::string_view::npos;
        return close + 1 < hostPort.size() && hostPort[close + 1] == ':' ? close + 1 : std::string_view::npos;
    }
    return hostPort.find(':');
}

}  // namespace quarrow
