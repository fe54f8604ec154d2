#include "viewer/web_request.h"
#include "platform/ascii_case.h"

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

}  // namespace

TRequestParse ParseRequest(std::string_view bytes, TWebRequest& out) {
    out = TWebRequest{};
    std::string_view text = bytes;
    if (text.size() > kMaxRequestBytes) {
        text = text.substr(0, kMaxRequestBytes);
        out.Cut = true;
    }
    bool complete = text.size() >= kMaxRequestBytes;
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) {
        text = text.substr(0, zero);
        complete = true;
    }
    out.Text.assign(text);
    if (text.find("\r\n\r\n") != std::string_view::npos || text.find("\n\n") != std::string_view::npos)
        complete = true;

    const std::size_t space = text.find(' ');
    const std::string_view method = text.substr(0, space == std::string_view::npos ? text.size() : space);
    for (const char c : method)
        if (!isTokenChar(c)) return TRequestParse::BadRequest;
    if (space == 0) return TRequestParse::BadRequest;
    if (space == std::string_view::npos) return complete ? TRequestParse::Ok : TRequestParse::Incomplete;
    out.Method.assign(method);

    std::size_t start = space + 1;
    while (start < text.size() && text[start] == ' ') ++start;
    const std::size_t end = text.find_first_of(" \r\n", start);
    if (end != std::string_view::npos) out.Path.assign(text.substr(start, end - start));
    return complete ? TRequestParse::Ok : TRequestParse::Incomplete;
}

namespace {

// The value of the first header line named name (with its colon), trimmed;
// false when there is none. The request line is never a header line.
bool headerValue(std::string_view request, std::string_view name, std::string_view& value, std::size_t& from) {
    while (from < request.size()) {
        std::size_t lineEnd = request.find('\n', from);
        if (lineEnd == std::string_view::npos) lineEnd = request.size();
        const std::string_view line = request.substr(from, lineEnd - from);
        const bool first = from == 0;
        from = lineEnd + 1;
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
