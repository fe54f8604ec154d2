/*
 * Converts TNetAddress between its bytes, its text and socket addresses with the BSD socket calls.
 * Bytes always hold network order, so addresses are copied as they are and only ports pass through
 * htons and ntohs. Input that cannot be read gives a None address, and ToSockaddr gives length 0
 * for None, so callers test Valid() or the length.
 */
#include "net/net_address.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace quarrow {

TNetAddress TNetAddress::FromV4(uint32_t networkOrder) {
    TNetAddress a;
    a.Family = V4;
    std::memcpy(a.Bytes.data(), &networkOrder, 4);
    return a;
}

uint32_t TNetAddress::V4Value() const {
    uint32_t value = 0;
    if (IsV4()) std::memcpy(&value, Bytes.data(), 4);
    return value;
}

TNetAddress TNetAddress::FromText(std::string_view text) {
    // Brackets are stripped first, so "[::1]" parses like "::1".
    if (IsBracketedHost(text)) text = text.substr(1, text.size() - 2);
    const std::string s(text);
    // inet_pton and inet_addr would stop at an embedded NUL and ignore the text after it, so such
    // a string is rejected.
    if (s.empty() || s.find('\0') != std::string::npos) return {};
    TNetAddress a;
    // Any colon means IPv6; if inet_pton rejects the text, a is returned with Family still None.
    if (s.find(':') != std::string::npos) {
        if (inet_pton(AF_INET6, s.c_str(), a.Bytes.data()) == 1) a.Family = V6;
        return a;
    }
    // inet_addr's forms, as addresses were always read; its "none" value is
    // the broadcast address, which no transfer goes to.
    const in_addr_t value = inet_addr(s.c_str());
    return value == INADDR_NONE ? TNetAddress() : FromV4(value);
}

std::string TNetAddress::Text() const {
    // Zero-filled, so a None address gives an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (IsV4()) inet_ntop(AF_INET, Bytes.data(), text, sizeof text);
    else if (IsV6()) inet_ntop(AF_INET6, Bytes.data(), text, sizeof text);
    return text;
}

std::string TNetAddress::HostText() const { return IsV6() ? "[" + Text() + "]" : Text(); }

socklen_t TNetAddress::ToSockaddr(int port, sockaddr_storage& out) const {
    // Clearing out leaves the fields that are not set, such as sin6_flowinfo and sin6_scope_id, at
    // zero.
    out = {};
    if (IsV4()) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        in->sin_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&in->sin_addr, Bytes.data(), 4);
        return sizeof(sockaddr_in);
    }
    if (IsV6()) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port));
        std::memcpy(&in6->sin6_addr, Bytes.data(), 16);
        return sizeof(sockaddr_in6);
    }
    return 0;
}

TNetAddress TNetAddress::FromSockaddr(const sockaddr* address, int* port) {
    TNetAddress a;
    if (!address) return a;
    // The caller's buffer must hold a whole sockaddr_in or sockaddr_in6 for its family. Copying it
    // into a local struct avoids reading through a cast pointer. For any other family, None is
    // returned and *port is left untouched.
    if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        a = FromV4(in.sin_addr.s_addr);
        if (port) *port = ntohs(in.sin_port);
    } else if (address->sa_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        a.Family = V6;
        std::memcpy(a.Bytes.data(), &in6.sin6_addr, 16);
        if (port) *port = ntohs(in6.sin6_port);
    }
    return a;
}

int TNetAddress::SystemFamily() const { return IsV4() ? AF_INET : IsV6() ? AF_INET6 : AF_UNSPEC; }

TNetAddress FirstV4(const TAddressList& list) {
    for (const TNetAddress& a : list)
        if (a.IsV4()) return a;
    return {};
}

bool IsBracketedHost(std::string_view host) {
    return host.size() >= 2 && host.front() == '[' && host.back() == ']';
}

}  // namespace quarrow
