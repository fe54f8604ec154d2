#pragma once
// Small helpers for line-oriented text kept as bytes (UTF-8 on Linux).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// Splits text into lines. CR LF, a lone LF and a lone CR each end a line;
// a line end at the very end of the text adds no empty line, and empty text
// gives no line at all (as a string list takes its text).
std::vector<std::string> SplitLines(std::string_view text);

// The same, as views into text (valid while text lives).
std::vector<std::string_view> SplitLineViews(std::string_view text);

// Joins lines with CR LF after every line, the last one included.
std::string JoinLines(const std::vector<std::string>& lines);

// Removes trailing characters up to and including the space (control
// characters and blanks). Bytes of 0x80 and above are kept.
std::string_view TrimRightControls(std::string_view text);
// The same at both ends.
std::string_view TrimControls(std::string_view text);

// Number of UTF-8 characters (bytes that do not continue a sequence).
size_t Utf8Length(std::string_view text);
// The first count UTF-8 characters of text.
std::string_view Utf8Left(std::string_view text, size_t count);

}  // namespace quarrow
