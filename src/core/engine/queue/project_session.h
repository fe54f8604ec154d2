#pragma once
// A Project's login session: the cookies a login in the window's browser
// pane (or a cookies file given to quarrow-cli) left for the Project's
// servers. They are kept in the data directory as "sessions/IID.txt", in the
// cookies.txt form (session cookies included: they last as long as the
// login does), mode 0600, so that the window and quarrow-cli both use them.
#include "net/cookie_jar.h"

#include <string>

namespace quarrow {

// The session file of the Project with identifier iid.
std::string ProjectSessionFile(int iid);

// The Project's session (an empty jar when it has none).
TCookieJar ReadProjectSession(int iid);

// Replaces the Project's session with jar; an empty jar removes the file
// (the Project is logged out). False when the file cannot be written.
bool WriteProjectSession(int iid, const TCookieJar& jar);

// Whether the Project has a session with at least one cookie.
bool HasProjectSession(int iid);

}  // namespace quarrow
