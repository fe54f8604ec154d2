#pragma once
// The public-suffix list (Debian's libpsl, with the list of the system's
// "publicsuffix" package when it is newer than the one built in): names
// under which anyone may register a domain ("com", "co.uk", "github.io"),
// for which no server may set a cookie.
#include <string>

namespace quarrow {

// Whether domain (lower case, without a leading ".") is a public suffix.
// Without any list, a name without a dot counts as one.
bool IsPublicSuffix(const std::string& domain);

}  // namespace quarrow
