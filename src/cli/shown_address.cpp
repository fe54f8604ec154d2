#include "cli/shown_address.h"

namespace quarrow::cli {

std::string ShownAddress(const std::string& text) {
    const std::size_t hostStart = text.find("://");
    if (hostStart == std::string::npos) return text;
    const std::size_t hostEnd = std::min(text.find_first_of("/?#", hostStart + 3), text.size());
    // The login ends at the host's last "@": a password may hold one.
    const std::size_t at = text.rfind('@', hostEnd == 0 ? 0 : hostEnd - 1);
    if (at == std::string::npos || at < hostStart + 3) return text;
    const std::size_t colon = text.find(':', hostStart + 3);
    if (colon > at) return text;  // a user name without a password
    return text.substr(0, colon + 1) + "****" + text.substr(at);
}

}  // namespace quarrow::cli
