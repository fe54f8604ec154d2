#include "engine/scan/link_translation.h"

#include "engine/urls/url_mapping.h"
#include "platform/ascii_case.h"
#include "platform/host_port.h"

#include <algorithm>

namespace quarrow {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// True when the last segment of a path is "." or "..".
bool endsWithDotSegment(std::string_view path) {
    const std::size_t last = path.find_last_of("/\\");
    const std::string_view segment = last == npos ? path : path.substr(last + 1);
    return segment == "." || segment == "..";
}

// The cleaning of a link's path, as local file names have it: "?" becomes
// "@", "|" and "%" become "_", ":" becomes "+", and a name that ends with a
// separator gets the default document. The fragment ("#...") is kept as it
// is; suffix (the extension a stored name got) goes before it. Returns true
// when anything was rewritten.
bool appendCleaned(std::string& out, std::string_view text, const TTranslation& t, bool folderName,
                   std::string_view suffix) {
    const std::size_t hash = text.find('#');
    const std::string_view body = text.substr(0, hash);
    bool changed = false;
    for (char c : body) {
        switch (c) {
        case '?': c = '@'; changed = true; break;
        case '|':
        case '%': c = '_'; changed = true; break;
        case ':': c = '+'; changed = true; break;
        default: break;
        }
        out += c;
    }
    if (!folderName && !t.DefaultDoc.empty() && !body.empty() && (body.back() == '/' || body.back() == '\\')) {
        out += t.DefaultDoc;
        changed = true;
    } else if (!folderName && !t.DefaultDoc.empty() && endsWithDotSegment(body)) {
        // "." and ".." name folders, as "./" and "../" do.
        out += '/';
        out += t.DefaultDoc;
        changed = true;
    }
    if (!suffix.empty()) {
        out += suffix;
        changed = true;
    }
    if (hash != npos) out += text.substr(hash);
    return changed;
}

// Writes an absolute address as the path of its local copy, seen from a
// folder climb levels below the root: the climb, "ftp@" for ftp, the host
// without user information, with "+" for the port colon and without a
// default port, then the path (cleaned when clean). A bare host gets "/" and
// the default document. recoverable tells whether the host written is taken
// back for a host when the page is scanned again.
bool appendLocalAddress(std::string& out, std::string_view address, int climb, bool clean, const TTranslation& t,
                        bool folderName, std::string_view suffix, bool& recoverable) {
    const std::size_t sep = address.find("://");
    const std::string_view scheme = sep == npos ? std::string_view() : address.substr(0, sep);
    const std::string_view rest = sep == npos ? address : address.substr(sep + 3);
    const bool ftp = EqualsNoCase(scheme, "ftp");
    const char* defaultPort = ftp ? "21" : EqualsNoCase(scheme, "https") ? "443" : "80";
    // The host ends where its path, query or fragment begins; its user
    // information ends at its last "@" (a password may hold one), as in
    // the local name.
    const std::size_t hostEnd = rest.find_first_of("/\\?#");
    std::string_view host = rest.substr(0, hostEnd);
    const std::string_view path = hostEnd == npos ? std::string_view() : rest.substr(hostEnd);

    bool changed = false;
    std::string server = ftp ? "ftp@" : "";
    const std::size_t at = host.rfind('@');
    if (at != npos) {
        host.remove_prefix(at + 1);
        changed = true;
    }
    const std::size_t colon = PortColon(host);
    if (host.starts_with('[')) {
        // An IPv6 literal's folder: its colons and a zone's "%" written as
        // in every local name, its letters in the one case of the mapping.
        std::string literal = ToLowerAscii(host.substr(0, colon));
        std::replace(literal.begin(), literal.end(), ':', '+');
        std::replace(literal.begin(), literal.end(), '%', '_');
        std::replace(literal.begin(), literal.end(), '|', '_');
        server += literal;
        if (colon != npos && host.substr(colon + 1) != defaultPort) {
            server += '+';
            server += host.substr(colon + 1);
        }
        changed = true;
    } else if (colon != npos) {
        const std::string_view port = host.substr(colon + 1);
        server += host.substr(0, colon);
        if (port != defaultPort) {
            server += '+';
            server += port;
        }
        changed = true;
    } else {
        server += host;
    }
    recoverable = ServerPartRecoverable(server + "/");

    for (int i = 0; i < climb; ++i) out += "../";
    out += server;
    if (path.empty() || path.front() == '?' || path.front() == '#') {
        // A bare host is its folder's default document; a query right
        // after the host is a file in that folder ("h/@x=1").
        out += '/';
        if (path.empty() || path.front() == '#') {
            if (!folderName) out += t.DefaultDoc;
            out += path;
            return true;
        }
        changed = true;
    }
    if (clean) return appendCleaned(out, path, t, folderName, suffix) || changed;
    out += path;
    return changed;
}

}  // namespace

std::string LocalFileOfAddress(const std::string& address, const std::string& root) {
    TPreparedUrl prepared = PrepareAddress(address, root);
    return prepared.Refusal == TUrlRefusal::None ? std::move(prepared.FName) : std::string();
}

bool ServerPartRecoverable(std::string_view part) {
    const std::size_t sep = part.find_first_of("/\\");
    const std::string_view server = part.substr(0, sep);
    int dots = 0;
    for (const char c : server) dots += c == '.';
    // "[++1]+8080" is the folder of an IPv6 literal ("[::1]:8080").
    const bool literal = server.starts_with('[') && server.find(']') != npos;
    return literal || dots >= 2 || (sep != npos && sep > 0 && part[sep - 1] == '.');
}

bool TranslateLink(const TLinkToTranslate& link, const TTranslation& t,
                   const std::function<bool(const std::string&)>& localFileExists, std::string& out) {
    // A file stored with its type's extension added is stored too.
    auto storedLocally = [&](std::string_view address) {
        if (!localFileExists || address.empty()) return false;
        const std::string local = LocalFileOfAddress(std::string(address), t.Root);
        if (local.empty()) return false;
        return localFileExists(local) || (!link.Suffix.empty() && localFileExists(local + std::string(link.Suffix)));
    };

    switch (link.Form) {
    case TLinkForm::LeftAlone:
    case TLinkForm::Anchor:
    case TLinkForm::NotALink:
        out += link.Text;
        return false;

    case TLinkForm::Absolute: {
        if (!t.Translate || (t.Method == 1 && !link.Accepted && !storedLocally(link.Address))) {
            out += link.Original;
            return false;
        }
        bool recoverable = false;
        const bool changed =
            appendLocalAddress(out, link.Text, link.Climb, true, t, link.FolderName, link.Suffix, recoverable);
        // A climb the scanner would not take back for a host leaves the
        // page unreadable for a later scan: that counts as a change.
        return changed || !recoverable || link.Climb != t.Depth;
    }

    case TLinkForm::RootRelative: {
        if (!t.Translate) {
            out += link.Original;
            return false;
        }
        if (t.Method == 1 && !link.Accepted && !storedLocally(link.Address)) {
            out += t.SchemeText;
            out += t.HostText;
            out += link.Text;
            return false;
        }
        // Up to the server folder; the link's own separator completes it.
        if (link.Climb < 2) {
            out += '.';
        } else {
            out += "..";
            for (int i = 2; i < link.Climb; ++i) out += "/..";
        }
        return appendCleaned(out, link.Text, t, link.FolderName, link.Suffix);
    }

    case TLinkForm::Relative: {
        const bool local = link.Accepted || (t.Translate && (t.Method == 0 || storedLocally(link.Address)));
        if (!link.Base.empty()) {
            // The base tag is left out of the copy, so the link must carry
            // its base itself.
            const TUrlKind baseKind = UrlKindOf(std::string(link.Base));
            if (local && (baseKind == TUrlKind::Http || baseKind == TUrlKind::Ftp)) {
                std::string full(link.Base);
                full += link.Text;
                bool recoverable = false;
                const bool changed =
                    appendLocalAddress(out, full, t.Depth, t.Translate, t, link.FolderName, link.Suffix, recoverable);
                return changed || !recoverable;
            }
            if (!local) {
                out += link.Base;
                out += link.Text;
                return false;
            }
        }
        if (local) {
            if (t.Translate) return appendCleaned(out, link.Text, t, link.FolderName, link.Suffix);
            out += link.Text;
            return false;
        }
        // Neither fetched nor stored: on-line the link leads to the server.
        out += t.Translate ? link.Address : link.Text;
        return false;
    }
    }
    return false;
}

}  // namespace quarrow
