#include "engine/urls/url_mapping.h"

#include "platform/ascii_case.h"
#include "projects/folder.h"
#include "config/settings.h"

#include <algorithm>

namespace quarrow {

namespace {

constexpr const char* kLocalFilesFolder = "Local Files";

// Turns "\" into "/" and collapses doubled "/" from the second character on
// (so a leading "//" survives).
std::string cleanSeparators(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char raw : text) {
        const char c = raw == '\\' ? '/' : raw;
        if (c == '/' && out.size() >= 2 && out.back() == '/') continue;
        out += c;
    }
    return out;
}

// Replaces "\" by "/" before the first "#" or "?" and removes CR and LF.
void unifySlashes(std::string& url) {
    bool inQuery = false;
    std::size_t w = 0;
    for (std::size_t r = 0; r < url.size(); ++r) {
        char c = url[r];
        if (c == '\r' || c == '\n') continue;
        if (c == '#' || c == '?') inQuery = true;
        else if (c == '\\' && !inQuery) c = '/';
        url[w++] = c;
    }
    url.resize(w);
}

// "&amp;" (any case) becomes "&", again and again until none is left.
void decodeAmpersands(std::string& url) {
    if (url.find('&') == std::string::npos) return;
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        out += url[i];
        if (url[i] != '&') continue;
        while (i + 4 < url.size() && EqualsNoCase(std::string_view(url).substr(i + 1, 4), "amp;")) i += 4;
    }
    url = std::move(out);
}

// Resolves "/../" at or after from. An occurrence at hostEnd (right after
// the host) only loses its "../"; any later one takes the segment before it
// along. For file addresses hostEnd is npos, so every occurrence does.
void resolveParentSegments(std::string& url, std::size_t from, std::size_t hostEnd) {
    std::size_t pos = url.find("/../", from);
    while (pos != std::string::npos) {
        if (pos == hostEnd) {
            url.erase(pos + 1, 3);
        } else {
            const std::size_t slash = url.rfind('/', pos - 1);  // there is always one: "://"
            url.erase(slash + 1, pos + 4 - (slash + 1));
            pos = slash;
        }
        pos = url.find("/../", std::max(pos, from));
    }
}

// "/./" becomes "/" wherever it occurs.
void removeCurrentSegments(std::string& url) {
    std::size_t pos = url.find("/./");
    while (pos != std::string::npos) {
        url.erase(pos, 2);
        pos = url.find("/./", pos);
    }
}

// Collapses every run of "/" after from into one "/".
void collapseSlashes(std::string& url, std::size_t from) {
    std::size_t w = from;
    for (std::size_t r = from; r < url.size(); ++r) {
        if (url[r] == '/' && w > from && url[w - 1] == '/') continue;
        url[w++] = url[r];
    }
    url.resize(w);
}

}  // namespace

TUrlKind UrlKindOf(const std::string& address) {
    const std::string_view a(address);
    if (StartsWithNoCase(a, "http://") || StartsWithNoCase(a, "https://")) return TUrlKind::Http;
    if (StartsWithNoCase(a, "file://")) return TUrlKind::File;
    if (StartsWithNoCase(a, "ftp://")) return TUrlKind::Ftp;
    return TUrlKind::None;
}

TNormalizedUrl NormalizeUrl(const std::string& address) {
    TNormalizedUrl result;
    const TUrlKind kind = UrlKindOf(address);
    if (kind == TUrlKind::None) return result;
    result.Kind = kind;
    std::string url = address;
    const std::size_t a = url.find("://") + 3;  // the rest starts here

    unifySlashes(url);
    decodeAmpersands(url);

    std::size_t hostEnd = std::string::npos;
    if (kind != TUrlKind::File) {
        // A bare host gets its "/" right after it, in front of a query or a
        // fragment, as a browser reads it ("http://h?x=1" is "http://h/?x=1"):
        // the query stays the one the page asked for, an "@" in it is not
        // taken for user information, and cutting the fragment off later
        // leaves the host's folder, not a file named like it.
        hostEnd = std::min(url.find_first_of("/?#", a), url.size());
        if (hostEnd == url.size() || url[hostEnd] != '/') url.insert(hostEnd, 1, '/');
        const char* defaultPort =
            kind == TUrlKind::Ftp ? ":21/" : StartsWithNoCase(url, "https://") ? ":443/" : ":80/";
        const std::size_t port = url.find(defaultPort, a);
        if (port != std::string::npos && port < hostEnd) {
            const std::size_t digits = std::char_traits<char>::length(defaultPort) - 1;  // ":" and the digits
            url.erase(port, digits);
            hostEnd -= digits;
        }
        // The user information ends at the host's last "@": a password may hold one.
        const std::size_t at = url.rfind('@', hostEnd);
        if (at != std::string::npos && at >= a) {
            result.URLPsw = url.substr(a, at - a);
            url.erase(a, at + 1 - a);
            hostEnd -= at + 1 - a;
        }
        // An IPv6 literal has one spelling, so "[::ABCD]" and "[::abcd]" are one server.
        if (url.compare(a, 1, "[") == 0) {
            const std::size_t close = url.find(']', a);
            for (std::size_t i = a; close < hostEnd && i < close; ++i) url[i] = LowerAscii(url[i]);
        }
    }
    // A path that ends in a "." or ".." segment names a folder, as in a
    // browser: "a/b/.." is "a/", so it is resolved like "a/b/../".
    const std::size_t pathEnd = std::min(url.find_first_of("?#", kind == TUrlKind::File ? a : hostEnd), url.size());
    const std::string_view path = std::string_view(url).substr(0, pathEnd);
    if (path.ends_with("/.") || path.ends_with("/..")) url.insert(pathEnd, 1, '/');
    // A "/../" can only start at the host's end or later (the host holds no
    // "/"); the slash of "://" itself is never taken for one.
    resolveParentSegments(url, kind == TUrlKind::File ? a : hostEnd, hostEnd);
    removeCurrentSegments(url);
    collapseSlashes(url, std::min(url.size(), url.find("://") + 3));
    result.URL = std::move(url);
    return result;
}

TLocalName LocalNameOf(const std::string& normalizedUrl, TUrlKind kind, const std::string& root) {
    TLocalName result;
    const std::size_t hash = normalizedUrl.find('#');
    result.URL = hash == std::string::npos ? normalizedUrl : normalizedUrl.substr(0, hash);

    const std::size_t sep = result.URL.find("://");
    std::string name = sep == std::string::npos ? result.URL : result.URL.substr(sep + 3);
    if (kind == TUrlKind::File) {
        if (name.size() >= 2 && (name[1] == ':' || name[1] == '|')) name.erase(0, std::min<std::size_t>(3, name.size()));
        name = std::string(kLocalFilesFolder) + "/" + name;
    } else if (kind == TUrlKind::Ftp) {
        name = "ftp@" + name;
    }
    UrlToLocalPath(name, true, root);
    if (!LocalNameInsideRoot(name, root)) {
        result.Refusal = LocalNameTooLong(name) ? TUrlRefusal::NameTooLong : TUrlRefusal::UnsafeName;
        result.URL.clear();
        return result;
    }
    // Depth counts the folders between the root and the file, so that link
    // translation climbs back to the root with that many "../".
    const std::size_t rootLength = CleanLocalRoot(root).size();
    result.Depth = static_cast<int>(std::count(name.begin() + static_cast<std::ptrdiff_t>(rootLength), name.end(), '/'));
    const std::size_t last = name.rfind('/');
    if (last != std::string::npos) {
        result.Path = name.substr(0, last);
        result.RFile = name.substr(last + 1);
    }
    result.FName = std::move(name);
    return result;
}

TPreparedUrl PrepareAddress(const std::string& address, const std::string& root) {
    TPreparedUrl out;
    TNormalizedUrl norm = NormalizeUrl(address);
    out.Kind = norm.Kind;
    if (norm.Kind == TUrlKind::None) {
        out.Refusal = TUrlRefusal::Scheme;
        return out;
    }
    TLocalName local = LocalNameOf(norm.URL, norm.Kind, root);
    out.Refusal = local.Refusal;
    if (local.Refusal != TUrlRefusal::None) return out;
    out.URL = std::move(local.URL);
    out.URLPsw = std::move(norm.URLPsw);
    out.FName = std::move(local.FName);
    out.Path = std::move(local.Path);
    out.RFile = std::move(local.RFile);
    out.Depth = local.Depth;
    return out;
}

void UrlToLocalPath(std::string& name, bool absolute, const std::string& root) {
    if (name.empty()) return;
    std::string defaultPort = "80";

    const std::size_t p = name.find("://");
    if (p == 0) {
        name.erase(0, 3);
    } else if (p != std::string::npos) {
        const std::size_t hostEnd = name.find_first_of("/\\", p + 3);
        const std::size_t at = name.find('@', p + 3);
        if (at != std::string::npos && at < hostEnd) name.erase(p + 3, at + 1 - (p + 3));
        const std::string scheme = name.substr(0, p);
        name.erase(0, p + 3);
        if (EqualsNoCase(scheme, "ftp")) {
            name = "ftp@" + name;
            defaultPort = "21";
        }
    }

    const bool drivePath = name.size() >= 3 && IsAsciiLetter(name[0]) && name[1] == ':' && (name[2] == '/' || name[2] == '\\');
    if (drivePath) {
        name.replace(0, 2, kLocalFilesFolder);
    } else {
        const std::size_t port = name.find(":" + defaultPort + "/");
        if (port != std::string::npos) name.erase(port, 1 + defaultPort.size());
        if (!StartsWithNoCase(name, "ftp@")) {
            const std::size_t at = name.find('@');
            if (at != std::string::npos && at < name.find('/')) name.erase(0, at + 1);
        }
        for (char& c : name) {
            switch (c) {
            case '?': c = '@'; break;
            case ':': c = '+'; break;
            case '|': c = '_'; break;
            case '%': c = '_'; break;
            default: break;
            }
        }
    }

    if (!absolute) return;
    name = cleanSeparators(root + name);
    if (!name.empty() && name.back() == '/') name += Params.DefaultDoc;
}

std::string FolderDir(const TDContainer* folder) {
    std::string dir = folder && !folder->Dir.empty() ? folder->Dir : Params.PathPrefix;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string LinkToLocalPath(const std::string& link) {
    std::string name = link;
    if (name.compare(0, 7, "http://") == 0) name.erase(0, 7);
    else if (name.compare(0, 6, "ftp://") == 0) name.replace(0, 6, "ftp@");
    const std::size_t hostEnd = std::min(name.find_first_of("/?#"), name.size());
    if (hostEnd == name.size() || name[hostEnd] != '/') name.insert(hostEnd, 1, '/');
    const std::size_t hash = name.find('#');
    if (hash != std::string::npos) name.resize(hash);
    UrlToLocalPath(name, false, std::string());
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name.back() == '/') name += Params.DefaultDoc;
    return name;
}

std::string CleanLocalRoot(const std::string& root) {
    std::string base = cleanSeparators(root);
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

bool LocalNameTooLong(const std::string& name) {
    if (name.size() > kMaxLocalPath) return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end - start > kMaxLocalSegment) return true;
        start = end + 1;
    }
    return false;
}

bool LocalNameInsideRoot(const std::string& name, const std::string& root) {
    if (name.size() > kMaxLocalPath || name.find('\0') != std::string::npos) return false;
    const std::string base = CleanLocalRoot(root);
    if (name.compare(0, base.size(), base) != 0) return false;
    const std::string_view rel = std::string_view(name).substr(base.size());
    if (rel.empty() || rel.front() == '/') return false;
    std::size_t start = 0;
    while (start <= rel.size()) {
        std::size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        const std::string_view segment = rel.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == ".." || segment.size() > kMaxLocalSegment) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace quarrow
