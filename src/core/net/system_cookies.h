#pragma once
// The program's cookie store: a per-user jar "cookies.txt" in the settings
// folder, in the format wget and curl read, mode 0600. The HTTP client asks
// it for the Cookie line of each http request and hands it the Set-Cookie
// lines of each reply. Main thread only.
#include "net/cookie_jar.h"

#include <string>
#include <vector>

namespace quarrow {

inline constexpr const char* kCookieFileName = "cookies.txt";

// Turns the store on or off. On: reads the jar (a missing file is an empty
// jar) and returns true when the store can be used; off: forgets the jar
// and returns false. The settings code stores the result back into the
// IECookies setting.
bool EnableSystemCookies(bool on);
bool SystemCookiesEnabled();

// The jar's path: the settings folder + "/cookies.txt".
std::string SystemCookieFile();

// The Cookie line's value for a request of path on host; empty when the
// store is off or holds nothing for it. A jar file changed by another
// program since it was read is read again first. Secure cookies only for
// a request over https (secure).
std::string SystemCookiesFor(const std::string& host, const std::string& path, bool secure = false);

// Every cookie of the store that has not expired (none when it is off), for
// the page renderers, which send them as the engine's own requests do.
std::vector<TCookie> SystemCookieList();

// Stores one Set-Cookie value received from host for path. A changed jar
// is written at most once a second (the next write waits for the event
// loop), never on every reply: FlushSystemCookies writes what waits.
// Session cookies (without an expiry) are never written: they end with the
// run. A file changed by another program meanwhile is read again first, and
// this run's changes are made again on what it holds.
void StoreSystemCookie(const std::string& host, const std::string& path, const std::string& value);

// Writes the jar now if it has changes not yet written (at the end of a
// run, and when the store is turned off or on).
void FlushSystemCookies();

// Time between two writes of the jar.
inline constexpr int kCookieWriteIntervalMs = 1000;

}  // namespace quarrow
