#pragma once
// Answering a request for a stored file or folder.
#include <functional>
#include <string_view>

namespace quarrow {

struct TWebRequest;
struct TServeContext;
class TLastGoodDir;

// Sends bytes to the client; more tells that more bytes follow at once.
// Returns false when the client went away (nothing more is sent then).
using TSendBytes = std::function<bool(std::string_view bytes, bool more)>;

// Serves request.Path (not empty, not a generated page, not a built-in
// image): the URLPrefix or the leading "/" comes off; the drive form
// ("c%/...") names a local path, anything else is mapped with
// MapRequestPath. Then:
// - nothing named (a folder caption alone): redirect to "/";
// - a file inside the download directory that held its name: the file, with
//   206 and the range asked for (RangeOf; 416 when it cannot be served), or
//   a redirect to the target of a stored redirect stub;
// - a folder inside it: the folder listing when the request ended in "/"
//   (named the default document), else a redirect to the path + "/" on this
//   server (the leading slashes and backslashes made one, so that the
//   target never names another host);
// - anything else, anything outside that directory ("/Folder/site/../../x"
//   does not reach another download directory), and every path that is not
//   absolute: the not-found reply.
void ServeStoredPath(const TWebRequest& request, const TServeContext& context, TLastGoodDir& lastGoodDir,
                     const TSendBytes& send);

// Bytes sent from a file at a time.
inline constexpr std::size_t kFilePieceBytes = 16384;

}  // namespace quarrow
