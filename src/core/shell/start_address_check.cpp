/*
 * Finds the one sentence explaining why a Project's start address would not be downloaded, or
 * returns "" when it would. AddressShapeRefusal checks the scheme and, for non-file addresses, the
 * server and port of the normalised form. StartAddressRefusal then builds a start item the way the
 * engine does, lets PrepareUrl decide, and turns the reason it reports into a message. For a
 * filtered address it also asks FilterRuleRefusing which rule matched.
 */
#include "shell/start_address_check.h"

#include "engine/urls/get_rec.h"
#include "engine/urls/url_filter.h"
#include "engine/urls/url_mapping.h"
#include "platform/ascii_case.h"
#include "platform/host_port.h"
#include "projects/folder.h"
#include "projects/project.h"

#include <algorithm>

namespace quarrow {

namespace {

constexpr const char* kFetched = "http://, https://, ftp:// or file://";

bool KnownScheme(std::string_view word) {
    return EqualsNoCase(word, "http") || EqualsNoCase(word, "https") || EqualsNoCase(word, "ftp") ||
           EqualsNoCase(word, "file");
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsAsciiDigit(c); });
}

std::string SchemeRefusal(const std::string& address) {
    const std::size_t sep = address.find("://");
    if (sep == std::string::npos || sep == 0)
        return "The address \"" + address + "\" does not say how to fetch it: put " + kFetched + " in front.";
    return "Quarrow cannot download " + address.substr(0, sep + 3) + " addresses: use " + kFetched + ".";
}

// The server part of a normalised http or ftp address: the host and its
// port text (empty without one), user information already taken out.
struct ServerPart {
    std::string Host;
    std::string Port;
    bool HasPort = false;
};

ServerPart ServerOf(const std::string& url) {
    // Assumes "://" is present, as in a normalised http or ftp address; the server ends at the
    // first "/", "?" or "#", or at the end of the text.
    const std::size_t begin = url.find("://") + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", begin), url.size());
    const std::string_view server = std::string_view(url).substr(begin, end - begin);
    ServerPart part;
    const std::size_t colon = PortColon(server);
    part.Host = std::string(server.substr(0, std::min(colon, server.size())));
    if (colon != std::string_view::npos) {
        part.HasPort = true;
        part.Port = std::string(server.substr(colon + 1));
    }
    return part;
}

std::string ServerRefusal(const std::string& address, const std::string& normalized) {
    const ServerPart server = ServerOf(normalized);
    const std::string scheme = normalized.substr(0, normalized.find("://"));
    // "http:example.com" typed without "//" was completed as a host "http" with a port "example.com".
    if (KnownScheme(server.Host) && server.HasPort && !AllDigits(server.Port))
        return "The address needs \"//\" after \"" + server.Host + ":\": write " + server.Host + "://SERVER/PATH.";
    // An empty bracketed literal "[]" counts as naming no server.
    if (server.Host.empty() || server.Host == "[]")
        return "The address " + address + " names no server: one must follow \"" + scheme + "://\".";
    // Space and every character below it count, as does DEL (0x7f).
    if (std::any_of(server.Host.begin(), server.Host.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return "The server name \"" + server.Host + "\" holds a space or a control character: no server has such a name.";
    // A colon with nothing after it, as in "host:/", is not refused.
    if (server.HasPort && !server.Port.empty()) {
        // The length check runs before stoi so that a long digit run cannot overflow; "08080"
        // passes as 8080, while "65536" is refused.
        const bool number = AllDigits(server.Port) && server.Port.size() <= 5 && std::stoi(server.Port) >= 1 &&
                            std::stoi(server.Port) <= 65535;
        if (!number) return "The port \"" + server.Port + "\" of " + server.Host + " is not a port number (1 to 65535).";
    }
    return {};
}

std::string FilterRefusal(TFilterRule rule, TSettingsOwner owner) {
    // The owner only decides whether the message names the template's filters or the Project's.
    const std::string whose = owner == TSettingsOwner::Template ? "the default template's" : "the Project's";
    std::string page;
    switch (rule) {
    case TFilterRule::Protocol: page = "URL Filters > Protocol"; break;
    case TFilterRule::FileTypes: page = "File Filters: its file type is excluded"; break;
    case TFilterRule::FileLocation: page = "File Filters: the Location of its file type"; break;
    case TFilterRule::Servers: page = "URL Filters > Server"; break;
    case TFilterRule::Directories: page = "URL Filters > Directory"; break;
    case TFilterRule::FileNames: page = "URL Filters > Filename"; break;
    case TFilterRule::Session: page = "the words of addresses that end a login session"; break;
    case TFilterRule::None: page = "a filter"; break;
    }
    return "The address is refused by " + whose + " filters (" + page + ").";
}

}  // namespace

std::string AddressShapeRefusal(const std::string& address) {
    const TNormalizedUrl norm = NormalizeUrl(address);
    // A file address has no server, so after its scheme is known nothing more is checked here.
    if (norm.Kind == TUrlKind::None) return SchemeRefusal(address);
    if (norm.Kind != TUrlKind::File) return ServerRefusal(address, norm.URL);
    return {};
}

std::string StartAddressRefusal(TDClass& project, TSettingsOwner owner) {
    // The shape is checked first, so PrepareUrl only sees addresses with a scheme and a valid
    // server.
    if (std::string refusal = AddressShapeRefusal(project.URL); !refusal.empty()) return refusal;
    const TNormalizedUrl norm = NormalizeUrl(project.URL);
    // The engine's own preparation of a start item decides the rest.
    TGetRec item;
    item.URL = project.URL;
    item.Img = true;
    item.Srv = true;
    item.Project = &project;
    TUrlRefusal refusal = TUrlRefusal::None;
    if (item.PrepareUrl(&refusal)) return {};
    switch (refusal) {
    case TUrlRefusal::Scheme: return SchemeRefusal(project.URL);
    // A fresh record holding only the normalised address and the Project is passed to find the
    // refusing rule.
    case TUrlRefusal::Filtered: {
        TGetRec again;
        again.URL = norm.URL;
        again.Project = &project;
        return FilterRefusal(FilterRuleRefusing(project, again), owner);
    }
    case TUrlRefusal::UnsafeName:
        return "The address would be stored outside the download directory " + FolderDir(project.FolderNode) +
               ": its path would leave it.";
    case TUrlRefusal::NameTooLong:
        return "The address is too long to be stored: its local name would be longer than the file system allows.";
    // When PrepareUrl fails without naming a reason, no message is given.
    case TUrlRefusal::None: break;
    }
    return {};
}

}  // namespace quarrow
