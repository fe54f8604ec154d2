/*
 * Matches keyword patterns against text and applies keyword lists as include or exclude filters. A
 * keyword is a row of positions: each position is one character or a bracket list such as [abc]. A
 * leading ^ anchors the keyword at the start and a trailing $ at the end. There are no wildcards.
 * A list may end with a state line, a line starting with a blank, whose later characters mark
 * entries enabled with x. In KeywordList's folded test only the keyword's letters are lowered; the
 * text is compared as given.
 */
#include "engine/keyword_list.h"

#include "engine/url_text.h"

namespace quarrow {

namespace {

// One position of a keyword pattern: a single character or a bracket list.
struct PatternChar {
    // This views the keyword's own storage, so it is valid only during the keywordMatches call
    // that compiled it.
    std::string_view Chars;  // the characters this position accepts
};

// Splits a pattern (anchors already removed) into positions.
std::vector<PatternChar> compilePattern(std::string_view pattern) {
    std::vector<PatternChar> out;
    out.reserve(pattern.size());
    // For example, "a[bc]d" gives three positions: "a", "bc" and "d". An unclosed "[" takes the
    // rest of the pattern as one list, and "[]" gives a position that accepts nothing.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '[') {
            const std::size_t close = pattern.find(']', i + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            out.push_back({pattern.substr(i + 1, end - i - 1)});
            // The loop's ++i then steps past the "]".
            i = end;  // past the "]", or at the end of the pattern
        } else {
            out.push_back({pattern.substr(i, 1)});
        }
    }
    return out;
}

bool accepts(const PatternChar& p, char c, bool fold) {
    for (const char k : p.Chars)
        if ((fold ? LowerAscii(k) : k) == c) return true;
    return false;
}

// The caller guarantees that at plus the pattern size is at most text.size().
bool matchesAt(const std::vector<PatternChar>& pattern, std::string_view text, std::size_t at, bool fold) {
    for (std::size_t j = 0; j < pattern.size(); ++j)
        if (!accepts(pattern[j], text[at + j], fold)) return false;
    return true;
}

// The keyword test; fold compares the keyword's letters in lower case.
bool keywordMatches(std::string_view keyword, std::string_view text, bool fold) {
    if (keyword.empty() || text.empty()) return false;
    const bool atStart = keyword.front() == '^';
    if (atStart) keyword.remove_prefix(1);
    const bool atEnd = !keyword.empty() && keyword.back() == '$';
    if (atEnd) keyword.remove_suffix(1);
    // "^", "$" and "^$" leave nothing to match, so they match no text.
    if (keyword.empty()) return false;

    const std::vector<PatternChar> pattern = compilePattern(keyword);
    if (pattern.size() > text.size()) return false;
    const std::size_t last = text.size() - pattern.size();
    // With both anchors the text must be exactly as long as the pattern: "^ab$" matches "ab", but
    // for "abc" last is 1 and the result is false.
    if (atStart) return (!atEnd || last == 0) && matchesAt(pattern, text, 0, fold);
    if (atEnd) return matchesAt(pattern, text, last, fold);
    for (std::size_t at = 0; at <= last; ++at)
        if (matchesAt(pattern, text, at, fold)) return true;
    return false;
}

}  // namespace

bool KeywordMatch(std::string_view keyword, std::string_view text) { return keywordMatches(keyword, text, false); }

bool KeywordList(const std::vector<std::string>& list, std::string_view text, bool include) {
    // An empty list, or one whose first line is a state line, passes every text.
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
    // In an include list, text passes only when no entry is enabled; in an exclude list, text that
    // matched nothing passes.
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
    // For the state line " x-": entry 0 reads 'x' and is enabled, entry 1 reads '-' and is
    // disabled, and entry 2 lies past the end, so it is enabled.
    return at >= stateLine.size() || LowerAscii(stateLine[at]) == 'x';
}

}  // namespace quarrow
