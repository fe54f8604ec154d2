#pragma once
// One host address as the resolver gives it and a socket takes it: IPv4 or
// IPv6, its bytes in network order, with its text form. A host name may have
// several (A and AAAA records); they travel as a list in the system's order.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

namespace quarrow {

struct TNetAddress {
    enum TFamily : uint8_t { None = 0, V4 = 4, V6 = 6 };

    TFamily Family = None;
    std::array<uint8_t, 16> Bytes{};  // network order; IPv4 uses the first 4

    bool Valid() const { return Family != None; }
    bool IsV4() const { return Family == V4; }
    bool IsV6() const { return Family == V6; }

    // An IPv4 address from its 32-bit value in network byte order.
    static TNetAddress FromV4(uint32_t networkOrder);
    // The 32-bit value in network byte order (IPv4 only; 0 otherwise).
    uint32_t V4Value() const;

    // A numeric address: dotted-decimal IPv4 (the forms inet_addr takes, but
    // never 255.255.255.255), or IPv6 with or without its brackets
    // ("::1", "[::1]"). None for anything else, host names included.
    static TNetAddress FromText(std::string_view text);
    // "10.0.0.1" or "::1" (no brackets; empty for None).
    std::string Text() const;
    // The form that stands before ":port" and in an address: "10.0.0.1", "[::1]".
    std::string HostText() const;

    // The socket address for port; its length, or 0 for None.
    socklen_t ToSockaddr(int port, sockaddr_storage& out) const;
    // The address of a socket address (None for another family); *port gets its port.
    static TNetAddress FromSockaddr(const sockaddr* address, int* port = nullptr);
    // AF_INET or AF_INET6 (AF_UNSPEC for None).
    int SystemFamily() const;

    bool operator==(const TNetAddress&) const = default;
};

using TAddressList = std::vector<TNetAddress>;

// The first IPv4 address of the list, or None.
TNetAddress FirstV4(const TAddressList& list);

// True when host is written as an IPv6 literal in brackets ("[::1]").
bool IsBracketedHost(std::string_view host);

}  // namespace quarrow
