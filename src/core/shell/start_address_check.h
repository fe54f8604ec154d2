#pragma once
// Why a Project cannot download its start address, told as the one cause
// that applies, so that the user can fix it: asked before a typed address
// becomes a Project, and when a Project's start is refused.
#include <string>

namespace quarrow {

class TDClass;

// Whose settings a refusal by the filters names.
enum class TSettingsOwner { Project, Template };  // Template: the default template, for a typed address

// One sentence for the user on why the Project's start address (its URL,
// under its folder's download directory, through its filters) cannot be
// downloaded; empty when it can. In order: a scheme Quarrow does not fetch,
// a missing "//", no server, a server name with spaces, a port that is no
// port number, the filters, the local name. The Project is not changed.
std::string StartAddressRefusal(TDClass& project, TSettingsOwner owner = TSettingsOwner::Project);

// The part of that which the address alone decides (the scheme, "//", the
// server name and the port), for a check before any Project is made.
std::string AddressShapeRefusal(const std::string& address);

}  // namespace quarrow
