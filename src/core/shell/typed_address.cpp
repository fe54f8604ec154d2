#include "shell/typed_address.h"

#include "net/net_address.h"
#include "platform/ascii_case.h"
#include "projects/project.h"

#include <algorithm>

namespace quarrow {

namespace {

// A scheme: a letter, then letters, digits, "+", "-" or ".", then "://".
bool HasScheme(const std::string& text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0 || !IsAsciiLetter(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::string CompleteTypedAddress(const std::string& text) {
    std::string out;
    bool inQuery = false;
    for (char c : text) {
        if (c == '?') inQuery = true;
        if (c == '\r' || c == '\n') continue;
        out += (!inQuery && c == '\\') ? '/' : c;
    }
    if (!HasScheme(out)) {
        // An IPv6 address typed bare ("::1/a.html") is put in its brackets,
        // where an address holds it; a port needs them typed ("[::1]:8080").
        const std::size_t hostEnd = std::min(out.find_first_of("/?#"), out.size());
        const std::string host = out.substr(0, hostEnd);
        if (!host.starts_with('[') && TNetAddress::FromText(host).IsV6()) out = "[" + host + "]" + out.substr(hostEnd);
        out = "http://" + out;
    }
    // A query or a fragment right after the host ("http://h:8080?x=1") is
    // read as a browser reads it, after the root's "/": the Project's start
    // address is then the canonical one its first item is compared with.
    const std::size_t scheme = out.find("://");
    if (scheme != std::string::npos && !StartsWithNoCase(out, "file://")) {
        const std::size_t hostEnd = out.find_first_of("/?#", scheme + 3);
        if (hostEnd != std::string::npos && out[hostEnd] != '/') out.insert(hostEnd, 1, '/');
    }
    return out;
}

std::unique_ptr<TDClass> ProjectForAddress(const std::string& address, int iid, int level) {
    auto project = std::make_unique<TDClass>();
    if (DefaultTemplate) project->Assign(*DefaultTemplate);
    else project->ResetToDefaults();
    project->Caption = address;
    project->URL = address;
    project->ProgressText.clear();
    project->IID = iid;
    if (level >= 0) project->Lev = level;
    return project;
}

}  // namespace quarrow
