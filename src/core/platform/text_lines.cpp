/*
 * Splits byte text into lines and joins them again with CR LF, trims control bytes from the ends,
 * and counts or cuts UTF-8 text by its lead bytes. The string-returning split builds on the
 * view-returning one.
 */
#include "platform/text_lines.h"

namespace quarrow {

std::vector<std::string_view> SplitLineViews(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF counts as one line end because i skips the LF, so the LF does not end a second,
        // empty line; "a\r\nb\rc\n" gives "a", "b", "c".
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Only a tail without a line end adds a line, so text that ends in a line end adds none, and
    // empty text adds none.
    if (start < size) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view v : SplitLineViews(text)) lines.emplace_back(v);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    size_t total = 0;
    for (const std::string& l : lines) total += l.size() + 2;
    std::string out;
    out.reserve(total);
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

namespace {
// The byte is taken unsigned so that bytes of 0x80 and above are not read as negative, which would
// count them as blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string_view TrimRightControls(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

std::string_view TrimControls(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    return TrimRightControls(text.substr(start));
}

namespace {
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if (!isContinuation(c)) ++n;
    return n;
}

std::string_view Utf8Left(std::string_view text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isContinuation(text[i])) continue;
        // Stops at the lead byte of character count + 1, so the cut never splits a sequence:
        // "héllo" with count 2 gives "hé", and count 0 gives an empty view.
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

}  // namespace quarrow
