/*
 * Splits an address into protocol, security, host, port, path and folder flag, and writes address
 * text back from those parts. ParseClientAddress resets Protocol and Secure first and always sets
 * Path and IsFolder. Host and Port are set only for addresses that are not file ones. When writing
 * text, ClientAddressText and HostLineValue leave out a port that is the default for its scheme.
 */
#include "net/client_address.h"
#include "platform/percent_escapes.h"
#include "platform/ascii_case.h"
#include "platform/host_port.h"

#include <algorithm>

namespace quarrow {

namespace {

// Only the space character is trimmed, not tabs or line ends.
std::string trimSpaces(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

// The port text between ":" and "/"; fallback when it is not a port number.
int portNumber(const std::string& text, int fallback) {
    // Refusing more than five characters keeps value from overflowing. For example, "8080" gives
    // 8080, "99999" passes the loop but fails the 65535 test, and "" gives the fallback.
    if (text.empty() || text.size() > 5) return fallback;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : fallback;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so text that contains from is not replaced
    // again.
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

}  // namespace

void ParseClientAddress(const std::string& address, TClientAddress& parts) {
    const std::string text = trimSpaces(address);
    const std::string lower = ToLowerAscii(text);
    parts.Protocol = prHttp;
    parts.Secure = false;
    std::string rest = text;
    struct Scheme { const char* prefix; int protocol; bool secure; };
    // Each scheme is searched for anywhere in the lowered text, not only at its start. The first
    // in this order that occurs wins, and the text before it is dropped. An address with none of
    // them is taken as plain http.
    for (Scheme s : {Scheme{"https://", prHttp, true}, Scheme{"http://", prHttp, false}, Scheme{"file://", prFile, false},
                     Scheme{"ftp://", prFtp, false}}) {
        const size_t at = lower.find(s.prefix);
        if (at != std::string::npos) {
            parts.Protocol = s.protocol;
            parts.Secure = s.secure;
            rest = text.substr(at + std::char_traits<char>::length(s.prefix));
            break;
        }
    }
    if (parts.Protocol == prFile) {
        // Local names are native paths already; Host and Port stay as they were.
        parts.Path = rest;
    } else {
        // The host part ends at "/", or at a query that follows the host directly ("http://h:8080?x=1").
        const size_t slash = std::min(rest.find_first_of("/?"), rest.size());
        // The port's ":" comes after an IPv6 literal's "]" ("http://[::1]:8080/").
        const size_t colon = std::min(PortColon(std::string_view(rest).substr(0, slash)), rest.size());
        // The default port is 21 for ftp, 443 for https and 80 otherwise, and it applies when no
        // port is written.
        const int defaultPort = parts.Protocol == prFtp ? 21 : parts.Secure ? 443 : 80;
        // PortColon's result is clamped to rest.size(), so "no colon" lands in the else branch as
        // an address without a port.
        if (colon < slash) {
            parts.Host = rest.substr(0, colon);
            parts.Port = portNumber(rest.substr(colon + 1, slash - colon - 1), parts.Secure ? 443 : 80);
        } else {
            parts.Host = rest.substr(0, slash);
            parts.Port = defaultPort;
        }
        parts.Path = rest.substr(slash);
        if (parts.Path.starts_with('?')) parts.Path.insert(0, 1, '/');
    }
    // assign(1, '/') rather than = "/": GCC 12 at -O3 sees a false overlap in the latter (-Wrestrict).
    if (parts.Path.empty()) parts.Path.assign(1, '/');
    // Path is never empty here, so back() is valid. IsFolder is taken before the escaping below
    // changes Path.
    parts.IsFolder = parts.Path.back() == '/';
    // For http and https, spaces become "%20". For ftp, the path is percent-decoded instead, so
    // "%20" there becomes a space.
    if (parts.Protocol == prHttp) parts.Path = replaceAll(parts.Path, " ", "%20");
    if (parts.Protocol == prFtp) parts.Path = DecodePercent(parts.Path);
}

std::string ClientAddressText(const TClientAddress& parts) {
    switch (parts.Protocol) {
    case prFile:
        return "file://" + parts.Path;
    case prFtp: {
        std::string text = "ftp://" + parts.Host;
        // The ftp text leaves out port 21.
        if (parts.Port != 21) text.append(1, ':').append(std::to_string(parts.Port));
        return text + parts.Path;
    }
    default:
        // Any protocol other than file and ftp is written as http or https.
        return (parts.Secure ? "https://" : "http://") + HostLineValue(parts.Host, parts.Port, parts.Secure) + parts.Path;
    }
}

std::string HostLineValue(const std::string& host, int port, bool secure) {
    // The port is added only when it differs from 443 for secure or 80 otherwise. For example,
    // ("h", 8080, false) gives "h:8080" and ("h", 443, true) gives "h".
    return port != (secure ? 443 : 80) ? host + ":" + std::to_string(port) : host;
}

}  // namespace quarrow
