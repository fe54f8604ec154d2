/*
 * Builds the SOCKS4 connect packet and checks the grant byte of a reply, both as pure byte work:
 * the caller sends and receives the bytes itself.
 */
#include "net/socks4.h"

#include <cstring>

namespace quarrow {

std::string Socks4ConnectRequest(uint16_t portNetworkOrder, uint32_t addressNetworkOrder) {
    std::string packet(8, '\0');
    packet[0] = 4;
    packet[1] = 1;
    std::memcpy(&packet[2], &portNetworkOrder, 2);
    std::memcpy(&packet[4], &addressNetworkOrder, 4);
    packet += std::string("SSL\0", 4);
    return packet;
}

bool Socks4Granted(const char* reply, size_t count) {
    return count >= 2 && static_cast<unsigned char>(reply[1]) == kSocks4Granted;
}

}  // namespace quarrow
