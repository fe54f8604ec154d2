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

int64_t RangeStartOf(std::string_view request) {
    std::size_t lineStart = 0;
    while (lineStart < request.size()) {
        std::size_t lineEnd = request.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = request.size();
        const std::string_view line = request.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (!StartsWithNoCase(line, "range:")) continue;
        const std::string_view value = trim(line.substr(6));
        if (!StartsWithNoCase(value, "bytes")) return -1;
        std::size_t i = 5;
        while (i < value.size() && !(value[i] >= '0' && value[i] <= '9')) ++i;
        if (i >= value.size()) return -1;
        int64_t n = 0;
        for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
            const int digit = value[i] - '0';
            if (n > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::numeric_limits<int64_t>::max();
            n = n * 10 + digit;
        }
        return n;
    }
    return -1;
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
