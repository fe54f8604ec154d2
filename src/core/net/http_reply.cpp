/*
 * Reads values out of an HTTP reply header kept as plain text, by searching rather than parsing.
 * FindHeaderEnd finds where the header stops, first rewriting a multipart reply's separator so the
 * first part's header joins the reply's. The other functions take the finished header and each
 * pull out one value. Lookups go through findLineNoCase, so only the first line with a name
 * counts, except in SetCookieValues.
 */
#include "net/http_reply.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <string_view>

namespace quarrow {

namespace {

// A lone CR also ends a line here, so a name right after a CR counts as starting a line.
bool atLineStart(std::string_view text, size_t pos) { return pos == 0 || text[pos - 1] == '\n' || text[pos - 1] == '\r'; }

// The first position from `from` up to `limit` where a line begins with
// name (lower case, matched in any letter case); npos when there is none.
size_t findLineNoCase(std::string_view text, std::string_view name, size_t from = 0,
                      size_t limit = std::string::npos) {
    // Clamping lets callers pass npos; the loop bound keeps the whole name before limit, so a name
    // cut off by limit is not found.
    limit = std::min(limit, text.size());
    for (size_t pos = from; pos + name.size() <= limit; ++pos) {
        if (!atLineStart(text, pos)) continue;
        size_t i = 0;
        while (i < name.size() && LowerAscii(text[pos + i]) == name[i]) ++i;
        if (i == name.size()) return pos;
    }
    return std::string::npos;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The rest of the line that starts at pos.
std::string_view lineRest(std::string_view text, size_t pos) {
    const size_t end = text.find_first_of("\r\n", pos);
    return text.substr(pos, (end == std::string::npos ? text.size() : end) - pos);
}

// Whether a content-type value names a multipart type with a boundary.
bool isMultipart(std::string_view value) {
    // The "multipart/" test is made on the value as given, and "boundary=" is looked up in a
    // lower-cased copy; the positions agree because lowering keeps the length.
    if (value.find("multipart/") == std::string::npos) return false;
    std::string lowered(value);
    for (char& c : lowered) c = LowerAscii(c);
    const size_t at = lowered.find("boundary=");
    if (at == std::string::npos) return false;
    // 9 skips "boundary=". The boundary ends at ';' and loses its blanks and one pair of quotes,
    // so `boundary=""` leaves nothing and gives false.
    std::string_view boundary = value.substr(at + 9);
    boundary = trim(boundary.substr(0, boundary.find(';')));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    return !boundary.empty();
}

}  // namespace

THeaderSeparator FindSeparator(const std::string& text) {
    // The strict < below keeps the earlier entry on a tie. In "A\n\nB\r\n\r\n", "\n\n" at 1 beats
    // "\r\n\r\n" at 4.
    static constexpr std::string_view kSeparators[] = {"\r\n\r\n", "\n\r\n\r", "\n\n", "\r\r", "\n\r\n"};
    THeaderSeparator best;
    for (std::string_view sep : kSeparators) {
        const size_t pos = text.find(sep);
        if (pos < best.Pos) best = {pos, sep.size()};
    }
    return best;
}

size_t FindHeaderEnd(std::string& text) {
    for (;;) {
        const THeaderSeparator sep = FindSeparator(text);
        if (sep.Pos == std::string::npos) return std::string::npos;
        const size_t end = sep.Pos + sep.Length;
        static constexpr std::string_view kName = "content-type:";
        const size_t line = findLineNoCase(text, kName, 0, end);
        if (line == std::string::npos || !isMultipart(trim(lineRest(text, line + kName.size())))) return end;
        // For "\r\n\r\n" the first two characters become "--", so the blank line is gone and the
        // next round finds a later separator. Turning the colon (line + 12) into '=' hides this
        // line from findLineNoCase, so each round needs a different content-type line, and the
        // loop ends when none is multipart.
        for (size_t i = 0; i < sep.Length / 2; ++i) text[sep.Pos + i] = '-';
        text[line + kName.size() - 1] = '=';
    }
}

bool MayBeHeader(const std::string& text) {
    static constexpr std::string_view kStart = "HTTP";
    const size_t n = std::min(text.size(), kStart.size());
    return text.compare(0, n, kStart.substr(0, n)) == 0;
}

int ReplyStatusNumber(const std::string& header) {
    if (header.size() < 5 || header.compare(0, 4, "HTTP") != 0) return 0;
    // Searching from 5 skips the version. "HTTP/1.1 200 OK" has its space at 8 and its digits at 9
    // to 11, giving 200.
    const size_t space = header.find(' ', 5);
    if (space == std::string::npos || space + 3 >= header.size()) return 0;
    int value = 0;
    for (size_t i = space + 1; i <= space + 3; ++i) {
        if (header[i] < '0' || header[i] > '9') return 0;
        value = value * 10 + (header[i] - '0');
    }
    return value;
}

bool ReplyContentLength(const std::string& header, int64_t& length) {
    if (header.size() < 5) return false;
    const size_t space = header.find(' ', 5);
    if (space == std::string::npos) return false;
    static constexpr std::string_view kName = "content-length: ";
    // Starting past the first space keeps the status line from matching. "Content-Length:5"
    // without the space is not found, and a line with no digits returns true with length 0.
    const size_t line = findLineNoCase(header, kName, space + 1);
    if (line == std::string::npos) return false;
    length = 0;
    // Eighteen digits are more than any file; a longer run keeps its start.
    for (size_t i = line + kName.size(), n = 0; i < header.size() && n < 18; ++i, ++n) {
        if (header[i] < '0' || header[i] > '9') break;
        length = length * 10 + (header[i] - '0');
    }
    return true;
}

std::vector<std::string> SetCookieValues(const std::string& header) {
    static constexpr std::string_view kName = "set-cookie:";
    std::vector<std::string> values;
    // Each search resumes past the name just matched, so every Set-Cookie line gives exactly one
    // value.
    for (size_t pos = findLineNoCase(header, kName); pos != std::string::npos;
         pos = findLineNoCase(header, kName, pos + kName.size())) {
        values.emplace_back(trim(lineRest(header, pos + kName.size())));
    }
    return values;
}

std::string ReplyFieldLower(const std::string& header, std::string_view name) {
    const size_t line = findLineNoCase(header, name);
    return line == std::string::npos ? std::string() : ToLowerAscii(trim(lineRest(header, line + name.size())));
}

std::string ReplyField(const std::string& header, std::string_view name) {
    const size_t line = findLineNoCase(header, name);
    return line == std::string::npos ? std::string() : std::string(trim(lineRest(header, line + name.size())));
}

std::string ResumeValidator(const std::string& header) {
    // Bytes below 32 and DEL would break the If-Range line built from this value.
    const auto clean = [](const std::string& v) {
        return std::none_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    };
    const std::string etag = ReplyField(header, "etag:");
    // Only a quoted ETag counts as strong; a weak one starts with "W/" and falls through to
    // Last-Modified.
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"' && clean(etag)) return etag;
    const std::string modified = ReplyField(header, "last-modified:");
    return clean(modified) ? modified : std::string();
}

bool ContentRangeContinues(const std::string& header, int64_t received, int64_t total) {
    const std::string value = ReplyFieldLower(header, "content-range:");
    std::string_view v = value;
    if (!v.starts_with("bytes ")) return false;
    v.remove_prefix(6);
    // Reads at most 18 digits into n and drops them from v. It fails when there is no digit or a
    // nineteenth digit follows, so n cannot overflow.
    const auto number = [&v](int64_t& n) {
        size_t i = 0;
        n = 0;
        for (; i < v.size() && IsAsciiDigit(v[i]) && i < 18; ++i) n = n * 10 + (v[i] - '0');
        const bool ok = i > 0 && (i == v.size() || !IsAsciiDigit(v[i]));
        v.remove_prefix(i);
        return ok;
    };
    int64_t first = 0, last = 0, length = 0;
    if (!number(first) || !v.starts_with('-')) return false;
    v.remove_prefix(1);
    if (!number(last) || !v.starts_with('/')) return false;
    v.remove_prefix(1);
    const bool lengthKnown = v != "*";
    if (lengthKnown && (!number(length) || !v.empty())) return false;
    // With received 1000 and total 5000, "bytes 1000-4999/5000" is true, while "bytes 0-4999/5000"
    // or "bytes 1000-4999/6000" is false.
    return first == received && last >= first && last < total && (!lengthKnown || length == total);
}

bool ReplyIsChunked(const std::string& header) {
    const std::string value = ReplyFieldLower(header, "transfer-encoding:");
    return value.ends_with("chunked");
}

std::string ReplyContentCoding(const std::string& header) {
    const std::string value = ReplyFieldLower(header, "content-encoding:");
    return value == "identity" ? std::string() : value;
}

bool ReplyKeepsConnection(const std::string& header) {
    const std::string connection = ReplyFieldLower(header, "connection:");
    // The version test is case-sensitive on the header's first characters, but the connection
    // value is lower-cased, so "Close" counts.
    if (header.starts_with("HTTP/1.1")) return connection.find("close") == std::string::npos;
    return connection.find("keep-alive") != std::string::npos;
}

std::string StatusText(int code) {
    const char* text = "Unknown";
    switch (code) {
    case 200: text = "OK"; break;
    case 206: text = "Partial Content"; break;
    case 301:
    case 302: text = "Object Moved"; break;
    case 304: text = "Not Modified"; break;
    case 400: text = "Bad Request"; break;
    case 401: text = "Unauthorized"; break;
    case 403: text = "Forbidden"; break;
    case 404: text = "Not Found"; break;
    case 407: text = "Proxy Authentication Required"; break;
    default:
        // 503 gives "503 Server/Gateway error"; 999 gives "999 Unknown".
        if (code >= 500 && code <= 599) text = "Server/Gateway error";
    }
    return std::to_string(code) + " " + text;
}

}  // namespace quarrow
