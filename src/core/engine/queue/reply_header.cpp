/*
 * Pulls one value out of a raw reply header and turns a redirect's Location text into a full
 * address. ReplyHeaderValue walks the header line by line and returns the first match.
 * AbsoluteRedirectTarget resolves a target against the answering address, using hostSearchStart to
 * find where the host begins. Neither keeps any state.
 */
#include "engine/queue/reply_header.h"
#include "platform/ascii_case.h"


namespace quarrow {

namespace {

// Any byte up to a space counts as blank, so tabs, CR and other control characters are trimmed
// too. The unsigned cast keeps bytes of 0x80 and above (UTF-8) from reading as negative and so as
// blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Where the address's host begins: right after "://" (7 for "http://",
// 8 for "https://").
size_t hostSearchStart(const std::string& url) {
    const size_t sep = url.find("://");
    return sep == std::string::npos ? 7 : sep + 3;
}

}  // namespace

std::string ReplyHeaderValue(std::string_view header, std::string_view key, bool trim) {
    size_t lineStart = 0;
    // A key is matched only at the start of a line. The last line counts even without a closing
    // "\n", so "Location: /a" at the very end is still found.
    while (lineStart < header.size()) {
        size_t lineEnd = header.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = header.size();
        std::string_view line = header.substr(lineStart, lineEnd - lineStart);
        if (StartsWithNoCase(line, key)) {
            std::string_view value = line.substr(key.size());
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
            if (trim) {
                while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
                while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
            }
            return std::string(value);
        }
        lineStart = lineEnd + 1;
    }
    return {};
}

std::string AbsoluteRedirectTarget(const std::string& url, const std::string& target) {
    // "//host/x" keeps the old address's scheme and names its own host.
    if (target.starts_with("//")) {
        const size_t colon = url.find(':');
        return (colon == std::string::npos ? std::string("http:") : url.substr(0, colon + 1)) + target;
    }
    // The host ends at the first "/", "?" or "#" after it ("http://h?x=1" has host h).
    const size_t hostStart = hostSearchStart(url);
    const size_t hostEnd =
        url.size() > hostStart ? url.find_first_of("/?#", hostStart) : std::string::npos;
    const std::string origin = hostEnd == std::string::npos ? url : url.substr(0, hostEnd);
    if (target.starts_with('/')) return origin + target;
    if (StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://") || StartsWithNoCase(target, "ftp://"))
        return target;
    // The folder is looked for only before any query or fragment, so a "/" inside "?next=/a" is
    // not taken as a separator.
    size_t end = url.find_first_of("#?", hostStart < url.size() ? hostStart : url.size());
    if (end == std::string::npos) end = url.size();
    size_t separator = std::string::npos;
    for (size_t i = hostStart; i < end; ++i)
        if (url[i] == '/' || url[i] == '\\') separator = i;
    if (separator == std::string::npos) return origin + "/" + target;
    return url.substr(0, separator + 1) + target;
}

}  // namespace quarrow
