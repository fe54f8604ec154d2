/*
 * Builds outgoing HTTP request text by joining strings, and turns request or reply text into log
 * lines with secrets hidden. BuildHttpRequest lays out its lines in a fixed order, which differs
 * between the direct and proxy forms, and ends them with the blank line. It then lets
 * withExtraHeaders swap in the user's added lines and only after that appends the body. The
 * builders do not check their fields; RequestFieldsSafe is the separate check for line breaks and
 * header names.
 */
#include "net/http_request.h"
#include "platform/ascii_case.h"

#include "net/client_address.h"
#include "net/net_types.h"


namespace quarrow {

namespace {

// Every header line ends in CRLF, so the pieces below simply join.
std::string line(const std::string& name, const std::string& value) { return name + ": " + value + "\r\n"; }

bool tokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The header lines of request (between its first line and the blank line)
// lose those named by an added line; the added lines go last.
std::string withExtraHeaders(const std::string& request, const std::vector<std::string>& extra) {
    if (extra.empty()) return request;
    // headStart lies just past the request line. Searching for the blank line from headStart - 2
    // also finds it when no header line follows. headEnd then points past the last header line's
    // CRLF, before the final CRLF.
    const size_t headStart = request.find("\r\n") + 2;
    const size_t headEnd = request.find("\r\n\r\n", headStart - 2) + 2;
    std::string out = request.substr(0, headStart);
    for (size_t at = headStart; at < headEnd;) {
        const size_t end = request.find("\r\n", at) + 2;
        const std::string current = request.substr(at, end - at);
        const std::string name = HeaderLineName(current.substr(0, current.size() - 2));
        bool replaced = false;
        // Names compare in any letter case, so an added "user-agent: X" drops the built User-Agent
        // line. The added lines go after the lines that remain.
        for (const std::string& added : extra) replaced = replaced || EqualsNoCase(HeaderLineName(added), name);
        if (!replaced) out += current;
        at = end;
    }
    for (const std::string& added : extra) out += added + "\r\n";
    return out + request.substr(headEnd);
}

}  // namespace

std::string Base64Encode(const std::string& text) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes gives four characters.
    out.reserve((text.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8 |
                           static_cast<unsigned char>(text[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes remain, with the missing bits read as zero: "M" becomes "TQ==" and "Ma"
    // becomes "TWE=".
    if (i < text.size()) {
        const bool two = i + 1 < text.size();
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << 16 |
                           (two ? static_cast<uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8 : 0u);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += two ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string HeaderLineName(const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return {};
    size_t begin = 0, end = colon;
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    // "  X-Token : 1" gives "X-Token"; ": 1" and "X Token: 1" give an empty name.
    if (begin == end) return {};
    for (size_t i = begin; i < end; ++i)
        if (!tokenChar(line[i])) return {};
    return line.substr(begin, end - begin);
}

bool RequestFieldsSafe(const THttpRequestInput& in) {
    // Built with an explicit length, so the string holds the NUL byte too; a plain literal would
    // end before it.
    static const std::string kBreaks("\r\n\0", 3);
    for (const std::string* field : {&in.Host, &in.Path, &in.Address, &in.IfModifiedSince, &in.UserName, &in.Password,
                                     &in.Referer, &in.UserAgent, &in.ProxyUser, &in.ProxyPassword, &in.Cookies,
                                     &in.IfRange})
        if (field->find_first_of(kBreaks) != std::string::npos) return false;
    // An added line also needs a name, because withExtraHeaders matches added lines to built ones
    // by name.
    for (const std::string& added : in.ExtraHeaders)
        if (added.find_first_of(kBreaks) != std::string::npos || HeaderLineName(added).empty()) return false;
    return true;
}

std::string BuildConnectRequest(const std::string& host, int port, const std::string& userAgent,
                                const std::string& proxyUser, const std::string& proxyPassword) {
    const std::string target = host + ":" + std::to_string(port);
    std::string r = "CONNECT " + target + " HTTP/1.0\r\n" + line("Host", target);
    if (!userAgent.empty()) r += line("User-Agent", userAgent);
    if (!proxyUser.empty()) r += line("Proxy-Authorization", "Basic " + Base64Encode(proxyUser + ":" + proxyPassword));
    return r + "\r\n";
}

std::string BuildHttpRequest(const THttpRequestInput& in) {
    const bool post = !in.PostData.empty();
    // ProxyType 1 uses the proxy form for every protocol, type 3 only for ftp, and type 2 never.
    const bool viaProxy = in.ProxyType == 1 || (in.Protocol == prFtp && in.ProxyType == 3);
    const std::string ifModified = in.IfModifiedSince.empty() ? "" : line("If-Modified-Since", in.IfModifiedSince);
    const std::string authorization =
        in.UserName.empty() ? "" : line("Authorization", "Basic " + Base64Encode(in.UserName + ":" + in.Password));
    const std::string referer = in.Referer.empty() ? "" : line("Referer", in.Referer);
    // The open-ended range asks for everything from byte Received on, e.g. "bytes=1000-".
    std::string range = in.Resuming ? line("Range", "bytes=" + std::to_string(in.Received) + "-") : "";
    if (in.Resuming && !in.IfRange.empty()) range += line("If-Range", in.IfRange);
    const std::string agent = in.UserAgent.empty() ? "" : line("User-Agent", in.UserAgent);
    const std::string host = line("Host", HostLineValue(in.Host, in.Port, in.Secure));
    const std::string form = post ? "Content-Type: application/x-www-form-urlencoded\r\n" +
                                        line("Content-Length", std::to_string(in.PostData.size()))
                                  : "";
    const std::string cookie = in.Cookies.empty() ? "" : line("Cookie", in.Cookies);

    const char* version = in.Persistent ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n";
    const std::string accept = in.Persistent && in.AcceptGzip ? "Accept: */*\r\nAccept-Encoding: gzip\r\n"
                                                               : "Accept: */*\r\n";
    std::string r = post ? "POST " : "GET ";
    if (!viaProxy) {
        r += in.Path + version;
        r += ifModified + authorization + accept + referer + range + agent + host + form;
        r += "Connection: Keep-Alive\r\n" + cookie;
    } else {
        r += in.Address + version;
        r += ifModified + authorization + "Proxy-Connection: Keep-Alive\r\n" + agent + referer + range + host;
        r += accept;
        // Proxy credentials go only to an HTTP proxy, never with type 3.
        if (in.ProxyType == 1 && !in.ProxyUser.empty())
            r += line("Proxy-Authorization", "Basic " + Base64Encode(in.ProxyUser + ":" + in.ProxyPassword));
        r += form + cookie;
    }
    r += "Pragma: no-cache\r\n\r\n";
    // The added lines are spliced in before the body is appended, so the search for the blank line
    // in withExtraHeaders cannot land inside form data.
    r = withExtraHeaders(r, in.ExtraHeaders);
    r += in.PostData;
    return r;
}

std::vector<std::string> DetailLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Running to i == size flushes the last line. Empty pieces are dropped, so "a\r\n\r\nb" gives
    // "a" and "b".
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start) lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

std::vector<std::string> SafeDetailLines(const std::string& text, bool isRequest) {
    const size_t bodyStart = isRequest ? text.find("\r\n\r\n") : std::string::npos;
    // A reply, or a request with no blank line, is treated as all header, and nothing in it is
    // masked as body.
    const std::string head = bodyStart == std::string::npos ? text : text.substr(0, bodyStart + 4);
    std::vector<std::string> lines = DetailLines(head);
    for (std::string& l : lines) {
        for (const char* name : {"authorization:", "proxy-authorization:", "cookie:", "set-cookie:"}) {
            if (StartsWithNoCase(l, name)) {
                // The name keeps its own letter case, so "Cookie: a=1" becomes "Cookie: ****".
                l = l.substr(0, std::char_traits<char>::length(name)) + " ****";
                break;
            }
        }
    }
    // Each body line becomes "****", so the log shows only how many lines the body had.
    if (bodyStart != std::string::npos)
        for (size_t n = DetailLines(text.substr(bodyStart + 4)).size(); n > 0; --n) lines.push_back("****");
    return lines;
}

}  // namespace quarrow
