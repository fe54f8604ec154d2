#pragma once
// Which login goes with a request. A login is sent only to the server it
// was given for: the Project's login to its start server, a login written
// into an address to that address's server (and the links and redirects
// that stay on it), never to another host a link or redirect leads to.
#include "engine/urls/get_rec.h"

#include <string>

namespace quarrow {

// Same protocol, host (letter case aside, without a login) and port.
bool SameServer(const std::string& a, const std::string& b);

// The user name and password for item's request: its own login (from its
// address or inherited on the same server), else the Project's when item
// is on the Project's start server, else none.
void ChooseLogin(const TGetRec& item, std::string& user, std::string& password);

}  // namespace quarrow
