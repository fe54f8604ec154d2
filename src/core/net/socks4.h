#pragma once
// The SOCKS4 connect request and its reply. Pure functions.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quarrow {

// The reply of a SOCKS4 proxy is 8 bytes; its second byte 0x5A grants.
inline constexpr size_t kSocks4ReplySize = 8;
inline constexpr unsigned char kSocks4Granted = 0x5A;

// The 12 bytes of a connect request: version 4, command 1, the destination
// port and IPv4 address (both network byte order as given), and the user id
// "SSL" with its terminating zero byte.
std::string Socks4ConnectRequest(uint16_t portNetworkOrder, uint32_t addressNetworkOrder);

// Whether reply (at least two bytes) grants the connection.
bool Socks4Granted(const char* reply, size_t count);

}  // namespace quarrow
