#pragma once
// "%" escapes in addresses and request paths.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarrow {

// Decodes "%" and two hexadecimal digits once, left to right, from position
// `from` on; a decoded byte is never read again (so "%2541" gives "%41"),
// and "%00" and incomplete escapes stay as they are.
std::string DecodePercent(std::string_view text, std::size_t from = 0);

// text as one segment of an address path: every byte but letters, digits
// and "-._~!$&'()*+,;=:@" becomes "%" and two capital hexadecimal digits,
// so "/", "?", "#", "%" and blanks stay inside the segment and come back
// whole from DecodePercent.
std::string EncodePathSegment(std::string_view text);

// text with every byte but letters, digits and those in `kept` as "%" and
// two capital hexadecimal digits.
std::string PercentEncode(std::string_view text, std::string_view kept);

}  // namespace quarrow
