#pragma once
// Text conversions for the settings file: UTF-8 store text to and from the
// UTF-16LE form that "hex(1)" values and Unicode .reg files use.
//
// Store text is bytes and need not be valid UTF-8. So that such text still
// survives a save and load unchanged, a byte that is not part of a valid
// UTF-8 sequence is written as the lone low surrogate U+DC00 + byte
// (U+DC80..U+DCFF; only bytes 0x80..0xFF can be invalid), and reading turns
// such a lone surrogate back into that byte. Valid UTF-8 never yields a lone
// surrogate, so the mapping is lossless both ways. Any other lone surrogate
// in foreign data reads as U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// True when every byte of text belongs to a valid UTF-8 sequence.
bool IsValidUtf8(std::string_view text);

// True when text can stand between quotes in the file: valid UTF-8 without
// control characters (bytes below 0x20 and 0x7F).
bool IsPlainRegText(std::string_view text);

// UTF-8 (with invalid bytes escaped as above) to UTF-16LE bytes, without a terminator.
std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text);

// UTF-16LE bytes to UTF-8, undoing the escape above. A final odd byte is ignored.
std::string Utf16LeToUtf8(const uint8_t* data, size_t size);

}  // namespace quarrow
