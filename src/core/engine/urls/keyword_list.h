#pragma once
// Keyword lists of the server, directory and file-name filters, and the
// state line that enables or disables their entries (extension lists of the
// file-type categories use the same state line).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// An include list passes text when an enabled entry matches it (or when it
// has no enabled entry at all); an exclude list refuses text when an enabled
// entry matches it. Entries are compared in lower case; text should be.
// Empty lines are no entries. A list whose first line is a state line (a
// list of no entries) passes.
bool KeywordList(const std::vector<std::string>& list, std::string_view text, bool include);

// Keyword pattern test: "^" at the start anchors to the start of text, "$"
// at the end to its end; "[abc]" matches one of the characters listed (a
// "[" without a closing "]" lists the rest of the keyword); every other
// character matches itself. Without anchors the pattern may occur anywhere.
// False when keyword or text is empty, or the pattern is empty.
bool KeywordMatch(std::string_view keyword, std::string_view text);

// ---- State lines -----------------------------------------------------------------
// A keyword or extension list may end with a state line: a blank, then one
// character per entry, "x" enabled and "o" (or anything else) disabled; an
// entry without a character is enabled.

bool IsStateLine(std::string_view line);

// The state line of a list (its last line, when that is one), else empty.
std::string_view StateLineOf(const std::vector<std::string>& lines);

// The number of entries: all lines but a trailing state line.
std::size_t EntryCount(const std::vector<std::string>& lines);

// Whether entry index is enabled according to stateLine (empty: all are).
bool EntryEnabled(std::string_view stateLine, std::size_t index);

}  // namespace quarrow
