/*
 * Splits list at blanks, commas and semicolons and compares each name with host, ignoring letter
 * case.
 */
#include "platform/host_list.h"

#include "platform/ascii_case.h"

#include <algorithm>

namespace quarrow {

bool HostListHas(std::string_view list, std::string_view host) {
    if (host.empty()) return false;
    std::size_t start = 0;
    while (start < list.size()) {
        // Repeated separators give empty names, which end > start skips; the last name runs to the
        // end of list.
        const std::size_t end = std::min(list.find_first_of(" \t\r\n,;", start), list.size());
        if (end > start && EqualsNoCase(list.substr(start, end - start), host)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace quarrow
