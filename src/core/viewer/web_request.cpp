#include "viewer/web_request.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <limits>

namespace quarrow {

namespace {

// The bytes a method (an HTTP token) may hold.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The length of the head: up to and with its empty line; npos when the
// empty line has not come yet.
std::size_t headLength(std::string_view bytes) {
    for (std::size_t lineEnd = bytes.find('\n'); lineEnd != std::string_view::npos;
         lineEnd = bytes.find('\n', lineEnd + 1)) {
        const std::size_t next = lineEnd + 1;
        if (next < bytes.size() && bytes[next] == '\n') return next + 1;
        if (next + 1 < bytes.size() && bytes[next] == '\r' && bytes[next + 1] == '\n') return next + 2;
    }
    return std::string_view::npos;
}

// True when every whole header line of head can be read one way only: a
// token name right before its colon, no lone carriage return, at most one
// Host line. The request line is not looked at; an unfinished last line
// waits for its end.
bool headerLinesSound(std::string_view head) {
    std::size_t from = head.find('\n');
    int hosts = 0;
    while (from != std::string_view::npos && from + 1 < head.size()) {
        const std::size_t lineEnd = head.find('\n', from + 1);
        if (lineEnd == std::string_view::npos) break;
        std::string_view line = head.substr(from + 1, lineEnd - from - 1);
        from = lineEnd;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;  // the end of the head
        if (line.find('\r') != std::string_view::npos) return false;
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return false;
        for (const char c : line.substr(0, colon))
            if (!isTokenChar(c)) return false;
        if (EqualsNoCase(line.substr(0, colon), "host") && ++hosts > 1) return false;
    }
    return true;
}

}  // namespace

TRequestParse ParseRequest(std::string_view bytes, TWebRequest& out) {
    out = TWebRequest{};
    const std::size_t length = headLength(bytes);
    const std::size_t zero = bytes.find('\0');
    const std::string_view text = bytes.substr(0, std::min(zero, kMaxRequestBytes));
    out.Text.assign(text);

    const std::size_t space = text.find(' ');
    const std::string_view method = text.substr(0, space == std::string_view::npos ? text.size() : space);
    for (const char c : method)
        if (!isTokenChar(c)) return TRequestParse::BadRequest;
    if (space == 0) return TRequestParse::BadRequest;

    // What is read of the head is read whole: nothing in it may hide a line
    // from the Host check.
    const std::string_view head = bytes.substr(0, length);
    if (zero < head.size() || !headerLinesSound(head)) return TRequestParse::MalformedHead;
    if (length == std::string_view::npos ? bytes.size() > kMaxRequestBytes : length > kMaxRequestBytes)
        return TRequestParse::HeadTooLarge;
    const bool complete = length != std::string_view::npos;

    if (space == std::string_view::npos) return complete ? TRequestParse::Ok : TRequestParse::Incomplete;
    out.Method.assign(method);
    std::size_t start = space + 1;
    while (start < text.size() && text[start] == ' ') ++start;
    const std::size_t end = text.find_first_of(" \r\n", start);
    if (end != std::string_view::npos) out.Path.assign(text.substr(start, end - start));
    return complete ? TRequestParse::Ok : TRequestParse::Incomplete;
}

namespace {

// The value of the first header line named name (with its colon) at or
// after from, trimmed; false when there is none. The request line is never
// a header line, and the head ends at its empty line.
bool headerValue(std::string_view request, std::string_view name, std::string_view& value, std::size_t& from) {
    while (from < request.size()) {
        std::size_t lineEnd = request.find('\n', from);
        if (lineEnd == std::string_view::npos) lineEnd = request.size();
        const std::string_view line = request.substr(from, lineEnd - from);
        const bool first = from == 0;
        from = lineEnd + 1;
        if (!first && (line.empty() || line == "\r")) {
            from = request.size();
            return false;
        }
        if (first || !StartsWithNoCase(line, name)) continue;
        value = trim(line.substr(name.size()));
        return true;
    }
    return false;
}

// Reads a run of digits at text[i]; a number too large for 63 bits gives
// INT64_MAX. False when there is no digit there.
bool readNumber(std::string_view text, std::size_t& i, int64_t& n) {
    const std::size_t start = i;
    n = 0;
    for (; i < text.size() && IsAsciiDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        n = n > (std::numeric_limits<int64_t>::max() - digit) / 10 ? std::numeric_limits<int64_t>::max() : n * 10 + digit;
    }
    return i > start;
}

}  // namespace

TByteRange RangeOf(std::string_view request, int64_t size) {
    std::string_view value;
    std::size_t from = 0;
    if (!headerValue(request, "range:", value, from) || size <= 0) return {};
    if (!StartsWithNoCase(value, "bytes")) return {};
    value = trim(value.substr(5));
    if (value.empty() || value.front() != '=') return {};
    value = trim(value.substr(1));
    if (value.find(',') != std::string_view::npos) return {};  // several ranges: the whole file
    std::size_t i = 0;
    int64_t first = -1, last = -1;
    const bool hasFirst = readNumber(value, i, first);
    if (i >= value.size() || value[i] != '-') return {};
    ++i;
    const bool hasLast = readNumber(value, i, last);
    if (i != value.size() || (!hasFirst && !hasLast)) return {};
    if (!hasFirst) {
        // The last `last` bytes.
        if (last == 0) return {rkUnsatisfiable};
        return {rkPartial, last >= size ? 0 : size - last, size - 1};
    }
    if (hasLast && last < first) return {};
    if (first >= size) return {rkUnsatisfiable};
    return {rkPartial, first, hasLast && last < size ? last : size - 1};
}

bool HostIsLocal(std::string_view request, int port) {
    const std::string suffix = ":" + std::to_string(port);
    std::string_view value;
    std::size_t from = 0;
    while (headerValue(request, "host:", value, from)) {
        const std::string host = ToLowerAscii(value);
        bool local = false;
        for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
            local = local || host == name + suffix || (port == 80 && host == name);
        if (!local) return false;
    }
    return true;
}

int ExecNumberOf(std::string_view rest) {
    std::size_t i = 0;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) negative = rest[i++] == '-';
    if (i >= rest.size()) return -1;
    int64_t n = 0;
    for (; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9') return -1;
        n = n * 10 + (rest[i] - '0');
        if (n > static_cast<int64_t>(std::numeric_limits<int>::max()) + 1) return -1;
    }
    if (negative) n = -n;
    if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(n);
}

}  // namespace quarrow
