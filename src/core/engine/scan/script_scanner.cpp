// Script text, quoted names and value lists of the page scanner.
#include "engine/scan/page_scan.h"

#include <algorithm>
#include <cstring>

namespace quarrow {

namespace {

constexpr std::size_t kMaxScriptLiteral = 1500;  // longer literals are not examined

// True when the last dot of [start, end) is neither its first nor its last
// character and at most five characters follow it.
bool namesFile(std::string_view text, std::size_t start, std::size_t end) {
    if (end <= start) return false;
    const std::size_t dot = text.substr(start, end - start).rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::size_t at = start + dot;
    return at != start && at != end - 1 && end - at - 1 <= 5;
}

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// String literals of script text: one that looks like a file name (its last
// dot, slash or quote of the other kind is a dot with at most five
// characters after it) is a link; in others, names quoted with the other
// kind of quote are looked at. "&quot;" counts as a double quote.
void TPageScan::ScanScript(std::size_t start, std::size_t end) {
    end = std::min(end, m_lower.size());
    CopyTo(start);
    m_pos = start;
    // Every search stops at the end of the script.
    const std::string_view text(m_lower.data(), end);
    TForwardFind dq(text, "\"");
    TForwardFind sq(text, "'");
    TForwardFind quot(text, "&quot;");
    TForwardFind semicolon(text, ";");
    TForwardFind lf(text, "\n");
    TForwardFind cr(text, "\r");

    std::size_t p = start;
    while (p < end) {
        const std::size_t a = dq.From(p);
        const std::size_t b = sq.From(p);
        const std::size_t c = quot.From(p);
        const std::size_t open = std::min({a, b, c});
        if (open == npos) break;

        char kind;
        std::size_t literal;
        TForwardFind* closing;
        if (open == a) {
            kind = '"';
            literal = a + 1;
            closing = &dq;
        } else if (open == b) {
            kind = '\'';
            literal = b + 1;
            closing = &sq;
        } else {
            kind = '&';  // opened by the ";" of "&quot;", closed by the next ";"
            literal = c + 6;
            closing = &semicolon;
        }
        const std::size_t equal = closing->From(literal);
        const std::size_t close = std::min({equal, lf.From(literal), cr.From(literal)});
        if (close == npos) break;
        p = close + 1;
        if (close != equal || close - literal > kMaxScriptLiteral) continue;

        std::size_t textEnd = close;
        if (kind == '&' && textEnd - literal >= 5 && text.compare(textEnd - 5, 5, "&quot") == 0) textEnd -= 5;
        if (textEnd <= literal) continue;

        const char other = kind == '\'' ? '"' : '\'';
        const char marks[] = {'.', '/', '\\', other, '\0'};
        const std::size_t last = text.substr(literal, textEnd - literal).find_last_of(marks);
        if (last != npos && text[literal + last] == '.' && namesFile(text, literal, textEnd)) {
            CopyTo(literal);
            HandleLink(literal, textEnd, true);
        } else {
            ScanQuotedNames(literal, textEnd, other);
        }
    }
}

// Each pair of quote characters in [start, end) encloses a name; one that
// looks like a file name is a link.
void TPageScan::ScanQuotedNames(std::size_t start, std::size_t end, char quote) {
    const char* const data = m_lower.data();
    std::size_t p = start;
    while (p < end) {
        const void* a = std::memchr(data + p, quote, end - p);
        if (!a) break;
        const std::size_t open = static_cast<std::size_t>(static_cast<const char*>(a) - data);
        if (open + 1 >= end) break;
        const void* b = std::memchr(data + open + 1, quote, end - open - 1);
        if (!b) break;
        const std::size_t close = static_cast<std::size_t>(static_cast<const char*>(b) - data);
        if (namesFile(m_lower, open + 1, close)) {
            CopyTo(open + 1);
            HandleLink(open + 1, close, true);
        }
        p = close + 1;
    }
}

// A parameter or option value is a list of names separated by control
// characters, blanks, quotes, "*", "|" and "%" not starting an escape; the
// separators stay as they are.
void TPageScan::ScanValueList(std::size_t start, std::size_t end) {
    std::size_t p = start;
    while (p < end) {
        while (p < end && ValueSeparator(p)) ++p;
        std::size_t q = p;
        while (q < end && !ValueSeparator(q)) ++q;
        if (q > p) {
            CopyTo(p);
            HandleLink(p, q, false);
        }
        p = q;
    }
}

bool TPageScan::ValueSeparator(std::size_t pos) const {
    const auto c = static_cast<unsigned char>(m_copy[pos]);
    if (c <= 32 || c == '"' || c == '\'' || c == '*' || c == '|') return true;
    return c == '%' && !(pos + 1 < m_copy.size() && hexDigit(m_copy[pos + 1]));
}

}  // namespace quarrow
