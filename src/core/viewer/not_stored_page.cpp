/*
 * Maps a request path under a server folder back to a web address and builds the 404 page that
 * links to it. OriginalAddressOf finds the folder by caption in the context, decodes the path and
 * rejects climbing segments. It then turns the server folder name into a host with serverOf and
 * undoes the store's default-document and "@" conventions. Finally webScheme picks the scheme from
 * the folder's start addresses. NotStoredReply wraps an address in a complete HTTP/1.0 response
 * with the body's length.
 */
#include "viewer/not_stored_page.h"

#include "platform/ascii_case.h"
#include "platform/percent_escapes.h"
#include "viewer/html_text.h"
#include "viewer/request_mapping.h"
#include "viewer/web_replies.h"

#include <algorithm>

namespace quarrow {

namespace {

bool hostByte(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '.' || c == '-' || c == '_'; }

// The host and port of a server folder name ("host+8080" is "host:8080",
// "[++1]+8080" is "[::1]:8080"); empty when the name is no server's.
std::string serverOf(std::string folder) {
    std::string port;
    // The last "+" splits off the port, except when the name ends in "]": there the "+" signs
    // stand for ":" of a bracketed literal, so "[++1]" has no port while "[++1]+8080" has 8080.
    if (const std::size_t plus = folder.rfind('+'); plus != std::string::npos && folder.back() != ']') {
        port = folder.substr(plus + 1);
        folder.resize(plus);
        // The port must be 1 to 5 digits; "host+" and "host+123456" give no server.
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), IsAsciiDigit)) return {};
    }
    if (folder.size() > 2 && folder.front() == '[' && folder.back() == ']') {
        // Inside brackets every "+" becomes ":", then only hex digits, ":" and "." may remain
        // between the brackets.
        std::replace(folder.begin(), folder.end(), '+', ':');
        const bool literal = std::all_of(folder.begin() + 1, folder.end() - 1,
                                         [](char c) { return HexDigitValue(c) >= 0 || c == ':' || c == '.'; });
        if (!literal) return {};
    } else if (folder.empty() || !std::all_of(folder.begin(), folder.end(), hostByte) ||
               (folder.find('.') == std::string::npos && !EqualsNoCase(folder, "localhost"))) {
        return {};
    }
    return port.empty() ? folder : folder + ":" + port;
}

// The scheme of an address, lower case; empty for none.
std::string schemeOf(const std::string& address) {
    const std::size_t colon = address.find("://");
    return colon == std::string::npos ? std::string() : ToLowerAscii(address.substr(0, colon));
}

// The host of an address, with its port.
std::string hostOf(const std::string& address) {
    const std::size_t start = address.find("://");
    if (start == std::string::npos) return {};
    // The host ends at the first "/", "?" or "#"; when there is none, the count wraps to a huge
    // value and substr takes the rest.
    std::string host = address.substr(start + 3, address.find_first_of("/?#", start + 3) - start - 3);
    // User information up to the last "@" is dropped.
    if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    return ToLowerAscii(host);
}

std::string webScheme(const TServeFolder& folder, const std::string& server) {
    std::string first;
    for (const std::string& address : folder.StartAddresses) {
        const std::string scheme = schemeOf(address);
        if (scheme != "http" && scheme != "https") continue;
        std::string host = hostOf(address);
        if (host == server || host == server + ":" + (scheme == "https" ? "443" : "80")) return scheme;
        if (first.empty()) first = scheme;
    }
    return first.empty() ? "http" : first;
}

}  // namespace

std::string OriginalAddressOf(const std::string& path, const TServeContext& context) {
    std::string rest = path;
    std::replace(rest.begin(), rest.end(), '\\', '/');
    const std::size_t sep = rest.find('/');
    if (sep == std::string::npos) return {};
    // The caption is compared percent-decoded and lower-cased.
    const std::string caption = ToLowerAscii(DecodePercent(rest.substr(0, sep)));
    const TServeFolder* folder = nullptr;
    for (const TServeFolder& f : context.Folders)
        if (ToLowerAscii(f.Caption) == caption) {
            folder = &f;
            break;
        }
    if (!folder) return {};
    // Backslashes are replaced again after decoding, because "%5C" decodes to one.
    rest = DecodePercent(rest.substr(sep + 1));
    std::replace(rest.begin(), rest.end(), '\\', '/');

    // No segment may climb: such a request gets the plain not-found reply.
    std::size_t start = 0;
    // The loop runs while start <= size, so a final empty segment is checked too; "a/../b" is
    // refused.
    while (start <= rest.size()) {
        std::size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        const std::string_view segment = std::string_view(rest).substr(start, end - start);
        if (segment == "." || segment == "..") return {};
        start = end + 1;
    }
    if (rest.find('\0') != std::string::npos) return {};

    // A file right in the download directory is no server's.
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return {};
    std::string serverFolder = rest.substr(0, slash);
    std::string file = rest.substr(slash + 1);
    // A server folder starting "ftp@" in any case names an FTP server.
    const bool ftp = StartsWithNoCase(serverFolder, "ftp@");
    if (ftp) serverFolder.erase(0, 4);
    const std::string server = ToLowerAscii(serverOf(serverFolder));
    if (server.empty()) return {};

    // A folder's address is stored under the default document's name.
    const std::string& doc = context.DefaultDoc;
    // With DefaultDoc "index.html", "docs/index.html" becomes "docs/", while "docs/myindex.html"
    // is kept because the byte before the name is no "/".
    if (!doc.empty() && file.size() >= doc.size() && EqualsNoCase(file.substr(file.size() - doc.size()), doc) &&
        (file.size() == doc.size() || file[file.size() - doc.size() - 1] == '/'))
        file.resize(file.size() - doc.size());
    // Only the first "@" turns into "?", and never for FTP.
    if (const std::size_t at = file.find('@'); at != std::string::npos && !ftp) file[at] = '?';
    return (ftp ? std::string("ftp") : webScheme(*folder, server)) + "://" + server + "/" + file;
}

std::string NotStoredReply(const std::string& address) {
    // Bytes that would end the attribute or break the address are escaped
    // twice over: percent-coded for the address, then for the page.
    const std::string href = HtmlEscape(PercentEncode(address, "-._~!$&'()*+,;=:@/?[]"));
    // The visible text is only HTML-escaped, so the address reads as stored.
    const std::string shown = HtmlEscape(address);
    const std::string body = "<html><head><title>Not in the copy</title></head><body>\r\n"
                             "<p>" + shown + "</p>\r\n"
                             "<p>not in the copy: <a href=\"" + href + "\">open it online</a></p>\r\n"
                             "</body></html>\r\n";
    // Content-Length is computed from the finished body.
    return "HTTP/1.0 404 Not Found\r\n" + std::string(kServerHeader) +
           "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace quarrow
