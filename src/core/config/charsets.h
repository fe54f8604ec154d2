#pragma once
// The character sets a language file may be written in. A file names its
// character set by the 8-bit font character-set number of its "Charset="
// line; this maps the number onto the code page its text is in and decodes
// that text (through ICU's converters) into UTF-8.
#include <string>
#include <string_view>

namespace quarrow {

// The default character set: the system's own, which is UTF-8 here.
inline constexpr int kDefaultCharset = 1;

// The code page of a character-set number, by its ICU name ("windows-1251"
// for 204); "UTF-8" for the default set 1; empty for numbers with no code
// page here (2, the symbol set; 130, Johab; numbers no font set has).
std::string CharsetCodePage(int charset);

// Decodes text written in codePage into UTF-8; false when the bytes are not
// text of that code page (a sequence it does not have, a character cut off).
bool DecodeCodePage(std::string_view text, const std::string& codePage, std::string& utf8);

// The same for text from outside, such as a stored page: a sequence the
// code page does not have becomes U+FFFD instead of failing. False only when
// no converter knows codePage (an ICU name or alias: "windows-1251",
// "koi8-r", "Shift_JIS", "UTF-16LE").
bool DecodeCodePageLoosely(std::string_view text, const std::string& codePage, std::string& utf8);

// Whether text holds at least one well-formed UTF-8 sequence of two or more bytes.
bool HasUtf8Sequence(std::string_view text);

}  // namespace quarrow
