#pragma once
// A list of host names typed by a user: names separated by blanks, commas or
// semicolons, matched without regard to letter case.
#include <string>
#include <string_view>

namespace quarrow {

// Whether host is one of the names in list.
bool HostListHas(std::string_view list, std::string_view host);

}  // namespace quarrow
