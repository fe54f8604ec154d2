#pragma once
// An address the user typed (the address bar, "quarrow-cli get") and the
// Project made from it with the default template.
#include <memory>
#include <string>

namespace quarrow {

class TDClass;

// "\" becomes "/" up to the first "?", line breaks go, and an address
// without a scheme ("name://") gets "http://" (and a bare IPv6 address its
// brackets: "::1/a" is "http://[::1]/a"); a query or a fragment right
// after the host gets the root's "/" in front ("h?x=1" is "http://h/?x=1").
// One with a scheme Quarrow
// cannot fetch keeps it, so that the engine refuses it by name.
std::string CompleteTypedAddress(const std::string& text);

// A new Project for address: the default template's settings (the factory
// defaults without one), the address as its caption and start address, and
// the identifier iid. level < 0 keeps the template's level.
std::unique_ptr<TDClass> ProjectForAddress(const std::string& address, int iid, int level);

}  // namespace quarrow
