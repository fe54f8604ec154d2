#pragma once
// A request for a file that a Project did not store, under one of its
// server folders ("/Sites/www.python.org/3/index.html" where nothing of
// www.python.org was stored), is answered with a short page that names the
// file's address on the web, instead of the bare not-found reply: pages
// whose links were translated to where the files would be stored lead there.
#include <string>

namespace quarrow {

struct TServeContext;

// The address of the file that path names (a request path without its
// leading "/" or URLPrefix): its first segment a folder caption, the next a
// server folder ("host", "host+port", "[++1]+port", "ftp@host"). The rest is
// the path on that server, with the store's "@" before a query turned back
// into "?" and a DefaultDoc name into the folder it stands for. The scheme
// is that of a start address of the folder's Projects on this server, else
// that of the folder's first Project (a site mostly links its own scheme),
// else http. Empty when the path names no caption or no server folder, or
// holds a "." or ".." segment.
std::string OriginalAddressOf(const std::string& path, const TServeContext& context);

// "HTTP/1.0 404 Not Found" with the page that names address as a link
// ("not in the copy: open it online"), the address escaped.
std::string NotStoredReply(const std::string& address);

}  // namespace quarrow
