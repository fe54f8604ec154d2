#pragma once
// The one mapping from addresses to local files. An address is brought into
// its canonical text form (so the same resource found twice is one item),
// its user information is taken out, and its local name under the Project
// root is computed:
//
//   http://host/dir/file            host/dir/file
//   http://host:port/file?query     host+port/file@query
//   http://[::1]:8080/file          [++1]+8080/file (an IPv6 literal keeps its brackets)
//   https://host/dir/file           host/dir/file (the same folder as http)
//   http://host/dir/                host/dir/ + DefaultDoc
//   ftp://host/dir/file             ftp@host/dir/file
//   file:///abs/path/file           Local Files/abs/path/file
//   file://c:/dir/file              Local Files/dir/file (drive letter dropped)
//
// Every local name must stay inside its root: a name that would leave it
// (a "." or ".." segment that survived normalisation, a NUL byte) is refused,
// and so is a name the file system cannot hold (a segment longer than 255
// bytes, a path longer than 4095), so the mapping stays deterministic.
#include <cstddef>
#include <string>

namespace quarrow {

class TDContainer;

// The schemes that are downloaded (https is Http: stored under the same
// server folder as http, so a site that mixes both is one copy).
enum class TUrlKind { None, Http, Ftp, File };

// Why an address was refused.
enum class TUrlRefusal {
    None,        // accepted
    Scheme,      // not http://, ftp:// or file://
    Filtered,    // the Project's URL filter refused it
    UnsafeName,  // its local name would leave the root, or cannot be held
    NameTooLong, // its local name has a part over kMaxLocalSegment or is over kMaxLocalPath bytes
};

// The address after the canonical-form steps (up to, not including, the URL
// filter and the fragment cut).
struct TNormalizedUrl {
    TUrlKind Kind = TUrlKind::None;  // None: scheme refused, nothing else is set
    std::string URL;                 // canonical address, fragment still on
    std::string URLPsw;              // user information taken out ("user:pass", "user" or empty)
};

// The local name of a canonical address.
struct TLocalName {
    TUrlRefusal Refusal = TUrlRefusal::None;  // None, UnsafeName or NameTooLong
    std::string URL;                          // the address without its fragment
    std::string FName;                        // full local path under the root
    std::string Path;                         // FName before its last "/" (folder)
    std::string RFile;                        // FName after its last "/" (file name)
    int Depth = 0;                            // number of "/" in FName below the root
};

// The whole mapping without the filter: NormalizeUrl, then LocalNameOf.
struct TPreparedUrl {
    TUrlRefusal Refusal = TUrlRefusal::None;
    TUrlKind Kind = TUrlKind::None;
    std::string URL;
    std::string URLPsw;
    std::string FName;
    std::string Path;
    std::string RFile;
    int Depth = 0;
};

// The scheme of an address, decided case-insensitively.
TUrlKind UrlKindOf(const std::string& address);

// The canonical-form steps: scheme test, backslashes before the first "#"
// or "?" turned into "/", line breaks removed, "&amp;" turned into "&", a "/"
// put right after a bare host (in front of a query or a fragment), the
// default port (80 for http, 443 for https, 21 for ftp) and the user information (up to the
// host's last "@") taken out, the letters of an IPv6 literal in lower case, "/../" and "/./" resolved (a path ending in
// "/." or "/.." as if it ended in "/./" or "/../") and doubled slashes
// collapsed after the scheme.
TNormalizedUrl NormalizeUrl(const std::string& address);

// Cuts the fragment off a normalised address and computes its local name
// under root (which should end with "/"). Refusal is UnsafeName when the
// name would leave the root or cannot be held; the other fields are then
// left empty.
TLocalName LocalNameOf(const std::string& normalizedUrl, TUrlKind kind, const std::string& root);

// NormalizeUrl and LocalNameOf in one (no URL filter).
TPreparedUrl PrepareAddress(const std::string& address, const std::string& root);

// Turns an address, or the host-and-path part of one, into a local name. Not
// absolute: the root-relative name with the separators it had. Absolute: root
// followed by the name, "\" turned into "/", doubled separators collapsed
// (from the second character on) and DefaultDoc appended to a name ending in
// "/". An empty name stays empty.
void UrlToLocalPath(std::string& name, bool absolute, const std::string& root);

// The download directory of a folder: its Dir, else the PathPrefix setting
// (also for no folder). A non-empty result always ends with "/".
std::string FolderDir(const TDContainer* folder);

// The root-relative local name of an absolute link ("http://..." or
// "ftp://..."), with "/" separators and DefaultDoc appended to a folder name.
std::string LinkToLocalPath(const std::string& link);

// The root as it stands at the front of every local name under it: "\"
// turned into "/", doubled separators collapsed (from the second character
// on) and a final "/" added when missing (an empty root stays empty).
std::string CleanLocalRoot(const std::string& root);

// True when name (a full local path) lies inside root: below it, without a
// "." or ".." segment, without a NUL byte, and short enough for the file
// system. Root and name are compared after the same separator clean-up that
// UrlToLocalPath applies.
bool LocalNameInsideRoot(const std::string& name, const std::string& root);

inline constexpr std::size_t kMaxLocalSegment = 255;   // bytes per file or folder name
inline constexpr std::size_t kMaxLocalPath = 4095;     // bytes per full path

// Whether name or one of its parts is longer than a file system holds.
bool LocalNameTooLong(const std::string& name);

}  // namespace quarrow
