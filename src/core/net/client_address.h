#pragma once
// The address of a client transfer split into the fields the client works
// with, and rebuilt from them. Pure functions.
#include "net/net_types.h"

#include <string>

namespace quarrow {

struct TClientAddress {
    int Protocol = prHttp;  // prHttp, prFtp or prFile
    std::string Host;       // host name (a login written before "@" stays part of it); an IPv6
                            // literal keeps its brackets ("[::1]"), as the Host line and the address have it
    int Port = 80;
    std::string Path = "/"; // path with query; for file addresses the local file name
    bool IsFolder = false;  // Path ends with "/"
    bool Secure = false;    // https: HTTP over TLS (default port 443)
};

// Parses address into parts. The scheme ("https://", else "http://", else
// "file://", else "ftp://", found anywhere in the text, any letter case) selects the
// protocol; without one the address is http. Host and Port are kept as
// they were for file addresses. Spaces in http paths become "%20"; escapes
// in ftp paths are decoded once (never to a zero byte).
void ParseClientAddress(const std::string& address, TClientAddress& parts);

// The address rebuilt from parts: the scheme, the host, ":" and the port
// unless it is the protocol's default (80, 21), and the path; for file
// addresses "file://" and the local name.
std::string ClientAddressText(const TClientAddress& parts);

// The Host line's value: the host, and ":" and the port unless it is the
// default one (80 whatever the protocol; 443 for https).
std::string HostLineValue(const std::string& host, int port, bool secure = false);

}  // namespace quarrow
