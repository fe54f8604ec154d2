#include "engine/urls/keyword_list.h"

#include "platform/ascii_case.h"

namespace quarrow {

namespace {

// The characters one position of a pattern accepts, starting at pattern[i]:
// a single character, or the list of a bracket pair (a "[" without a "]"
// lists the rest of the pattern). Sets next to the following position.
std::string_view positionAt(std::string_view pattern, std::size_t i, std::size_t& next) {
    if (pattern[i] != '[') {
        next = i + 1;
        return pattern.substr(i, 1);
    }
    const std::size_t close = pattern.find(']', i + 1);
    const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
    next = end + 1;
    return pattern.substr(i + 1, end - i - 1);
}

std::size_t positionCount(std::string_view pattern) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < pattern.size(); ++count) positionAt(pattern, i, i);
    return count;
}

bool accepts(std::string_view chars, char c, bool fold) {
    for (const char k : chars)
        if ((fold ? LowerAscii(k) : k) == c) return true;
    return false;
}

bool matchesAt(std::string_view pattern, std::string_view text, std::size_t at, bool fold) {
    for (std::size_t i = 0; i < pattern.size(); ++at) {
        if (!accepts(positionAt(pattern, i, i), text[at], fold)) return false;
    }
    return true;
}

// The keyword test; fold compares the keyword's letters in lower case.
bool keywordMatches(std::string_view keyword, std::string_view text, bool fold) {
    if (keyword.empty() || text.empty()) return false;
    const bool atStart = keyword.front() == '^';
    if (atStart) keyword.remove_prefix(1);
    const bool atEnd = !keyword.empty() && keyword.back() == '$';
    if (atEnd) keyword.remove_suffix(1);
    if (keyword.empty()) return false;

    const std::size_t length = positionCount(keyword);
    if (length > text.size()) return false;
    const std::size_t last = text.size() - length;
    if (atStart) return (!atEnd || last == 0) && matchesAt(keyword, text, 0, fold);
    if (atEnd) return matchesAt(keyword, text, last, fold);
    for (std::size_t at = 0; at <= last; ++at)
        if (matchesAt(keyword, text, at, fold)) return true;
    return false;
}

}  // namespace

bool KeywordMatch(std::string_view keyword, std::string_view text) { return keywordMatches(keyword, text, false); }

bool KeywordList(const std::vector<std::string>& list, std::string_view text, bool include) {
    if (list.empty() || IsStateLine(list.front())) return true;
    const std::string_view state = StateLineOf(list);
    const std::size_t count = EntryCount(list);
    bool anyEnabled = false;
    for (std::size_t i = 0; i < count; ++i) {
        // Empty lines (left behind by editing) are no entries.
        if (list[i].empty() || !EntryEnabled(state, i)) continue;
        anyEnabled = true;
        if (keywordMatches(list[i], text, true)) return include;
    }
    return include ? !anyEnabled : true;
}

bool IsStateLine(std::string_view line) { return !line.empty() && line.front() == ' '; }

std::string_view StateLineOf(const std::vector<std::string>& lines) {
    if (lines.empty() || !IsStateLine(lines.back())) return {};
    return lines.back();
}

std::size_t EntryCount(const std::vector<std::string>& lines) {
    return lines.empty() || !IsStateLine(lines.back()) ? lines.size() : lines.size() - 1;
}

bool EntryEnabled(std::string_view stateLine, std::size_t index) {
    const std::size_t at = index + 1;  // after the leading blank
    return at >= stateLine.size() || LowerAscii(stateLine[at]) == 'x';
}

}  // namespace quarrow
