#include "engine/urls/url_filter.h"

#include "engine/urls/get_rec.h"
#include "platform/ascii_case.h"
#include "platform/host_port.h"
#include "config/settings.h"

namespace quarrow {

namespace {

// The protocol of an address for the rules: https counts as http.
std::string_view ruleProtocol(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return {};
    const std::string_view scheme = url.substr(0, colon);
    return EqualsNoCase(scheme, "https") ? std::string_view("http") : scheme;
}

// The protocol rule: 1 only the start address's protocol, 2 the RProt bits.
bool protocolAllowed(const TDClass& project, const std::string& url) {
    if (project.RProtBx == 1) {
        // Both sides without regard to case: an address written "HTTP://" is
        // still http; a site that moved from http to https is still one site.
        const std::string_view protocol = ruleProtocol(url);
        return !protocol.empty() && EqualsNoCase(protocol, ruleProtocol(project.URL));
    }
    if (project.RProtBx == 2) {
        if ((StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) && (project.RProt & 1) == 0)
            return false;
        if (StartsWithNoCase(url, "ftp://") && (project.RProt & 2) == 0) return false;
        if (StartsWithNoCase(url, "file://") && (project.RProt & 4) == 0) return false;
    }
    return true;
}

// Picks the category of an extension; nullptr when none accepts it.
TFTRec* categoryOf(TDClass& project, const std::string& extension, bool isImage) {
    bool listed = false;
    for (int c = ftText; c <= ftUDef; ++c) {
        const TGroupMatch m = GroupMatch(project.FileTypes[c], extension);
        if (m == TGroupMatch::Accepted) return &project.FileTypes[c];
        if (m == TGroupMatch::Refused) {
            listed = true;
            break;
        }
    }
    if (!listed && !project.FileTypes[ftOther].Exclude) return &project.FileTypes[ftOther];
    // With Text excluded, pages are fetched for their links but not stored:
    // a hyperlink to an unlisted or excluded type is fetched as such a page
    // (the reply header then drops what is not HTML).
    if (!isImage && project.FileTypes[ftText].Exclude) return &project.FileTypes[ftText];
    return nullptr;
}

// The first keyword rule (servers, directories, file names) that refuses the parts.
TFilterRule keywordRuleRefusing(const TDClass& project, const TUrlParts& parts) {
    if (project.RSrvsBx == 1 || project.RSrvsBx == 3 || project.RPathBx == 1 || project.RFileBx == 1) {
        const TUrlParts start = SplitUrl(ToLowerAscii(project.URL));
        if (project.RSrvsBx == 1 && parts.Host != start.Host) return TFilterRule::Servers;
        if (project.RSrvsBx == 3 && !SameDomain(parts.Host, start.Host)) return TFilterRule::Servers;
        if (project.RPathBx == 1 && parts.Path.compare(0, start.Path.size(), start.Path) != 0)
            return TFilterRule::Directories;
        if (project.RFileBx == 1 && parts.File != start.File) return TFilterRule::FileNames;
    }
    if (project.RSrvsBx == 2 &&
        !(KeywordList(project.RSrvsIn, parts.Host, true) && KeywordList(project.RSrvsEx, parts.Host, false)))
        return TFilterRule::Servers;
    if (project.RPathBx == 2 &&
        !(KeywordList(project.RPathIn, parts.Path, true) && KeywordList(project.RPathEx, parts.Path, false)))
        return TFilterRule::Directories;
    if (project.RFileBx == 2 &&
        !(KeywordList(project.RFileIn, parts.File, true) && KeywordList(project.RFileEx, parts.File, false)))
        return TFilterRule::FileNames;
    return TFilterRule::None;
}

// Whether the address's path or query holds a word of the Project's list of
// addresses that would end its login session ("logout", "sign-out").
bool endsSession(const TDClass& project, const std::string& url) {
    std::string lower = ToLowerAscii(url);
    lower = lower.substr(0, lower.find('#'));
    const std::size_t scheme = lower.find("://");
    const std::size_t hostEnd = lower.find_first_of("/?", scheme == std::string::npos ? 0 : scheme + 3);
    if (hostEnd == std::string::npos) return false;
    return !KeywordList(project.SessionEx, std::string_view(lower).substr(hostEnd), false);
}

}  // namespace

bool UrlFilter(TDClass& project, TGetRec& item) { return FilterRuleRefusing(project, item) == TFilterRule::None; }

TFilterRule FilterRuleRefusing(TDClass& project, TGetRec& item) {
    // The start address always loads, whatever the filters say.
    if (item.URL == project.URL) return TFilterRule::None;
    if (project.HasSession && endsSession(project, item.URL)) return TFilterRule::Session;
    if (!protocolAllowed(project, item.URL)) return TFilterRule::Protocol;

    const TUrlParts parts = SplitUrl(ToLowerAscii(item.URL));
    TFTRec* group = categoryOf(project, FileExtension(parts.File), item.IsImage);
    if (!group) return TFilterRule::FileTypes;
    item.FileGroup = group;

    switch (group->Location) {
    case 3: return TFilterRule::None;
    case 1:
        return parts.Host == SplitUrl(ToLowerAscii(project.URL)).Host ? TFilterRule::None : TFilterRule::FileLocation;
    case 2: {
        const TUrlParts start = SplitUrl(ToLowerAscii(project.URL));
        return parts.Path.compare(0, start.Path.size(), start.Path) == 0 ? TFilterRule::None
                                                                         : TFilterRule::FileLocation;
    }
    default: return keywordRuleRefusing(project, parts);
    }
}

TUrlParts SplitUrl(std::string_view address) {
    TUrlParts parts;
    const std::size_t scheme = address.find(":/");
    if (scheme != std::string_view::npos) {
        address.remove_prefix(scheme + 2);
        const std::size_t start = address.find_first_not_of("/\\");
        address.remove_prefix(start == std::string_view::npos ? address.size() : start);
    }
    // A query or a fragment right after the host ends it as a "/" does:
    // "h:8080?x=1" is the server "h:8080" and the root's "?x=1".
    const std::size_t hostEnd = std::min(address.find_first_of("/\\?#"), address.size());
    std::string_view host = address.substr(0, hostEnd);
    const std::size_t at = host.find('@');
    if (at != std::string_view::npos) host.remove_prefix(at + 1);
    parts.Host = std::string(host);

    const std::string_view rest = address.substr(hostEnd);
    if (!rest.empty() && (rest.front() == '?' || rest.front() == '#')) {
        parts.Path.push_back('/');
        parts.File = std::string(rest);
    } else if (!rest.empty()) {
        std::size_t stop = rest.find_first_of("#?");
        if (stop == std::string_view::npos) stop = rest.size() - 1;
        const std::size_t sep = rest.find_last_of("/\\", stop);
        if (sep != std::string_view::npos) {
            parts.Path = std::string(rest.substr(0, sep + 1));
            parts.File = std::string(rest.substr(sep + 1));
        } else {
            parts.Path = std::string(rest);
        }
    }
    if (parts.File.empty()) parts.File = Params.DefaultDoc;
    else if (parts.File.front() == '#' || parts.File.front() == '?') parts.File = Params.DefaultDoc + parts.File;
    return parts;
}

std::string FileExtension(std::string_view file) {
    const std::size_t end = std::min(file.find_first_of("#?"), file.size());
    const std::string_view name = file.substr(0, end);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

bool SameDomain(std::string_view host, std::string_view startHost) {
    host = host.substr(0, std::min(PortColon(host), host.size()));
    startHost = startHost.substr(0, std::min(PortColon(startHost), startHost.size()));
    const std::size_t dot = startHost.find('.');
    if (dot == std::string_view::npos) return true;
    const std::string_view domain = startHost.substr(dot);  // ".example.com"
    if (host.size() >= domain.size()) return host.substr(host.size() - domain.size()) == domain;
    return host == domain.substr(1);  // the bare domain
}

TGroupMatch GroupMatch(const TFTRec& category, std::string_view extension) {
    if (extension.empty() || category.Exts.empty()) return TGroupMatch::NotListed;
    // Walks the lines in place (CR LF, LF or CR end a line): the first line
    // equal to the extension, and the last line, which may be the state line.
    const std::string_view exts = category.Exts;
    std::size_t index = 0, found = std::string_view::npos;
    std::string_view last;
    std::size_t pos = 0;
    while (pos < exts.size()) {
        std::size_t end = pos;
        while (end < exts.size() && exts[end] != '\r' && exts[end] != '\n') ++end;
        last = exts.substr(pos, end - pos);
        if (found == std::string_view::npos && EqualsNoCase(last, extension)) found = index;
        ++index;
        pos = end;
        if (pos < exts.size() && exts[pos] == '\r') ++pos;
        if (pos < exts.size() && exts[pos] == '\n') ++pos;
    }
    const bool hasState = IsStateLine(last);
    if (found == std::string_view::npos || (hasState && found == index - 1)) return TGroupMatch::NotListed;
    if (category.Exclude) return TGroupMatch::Refused;
    if (category.OnlySelected && hasState && !EntryEnabled(last, found)) return TGroupMatch::Refused;
    return TGroupMatch::Accepted;
}

}  // namespace quarrow
