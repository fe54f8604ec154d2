#pragma once
// Putting text into the pages the local web server generates.
#include <string>
#include <string_view>

namespace quarrow {

// "&", "<", ">", '"' and "'" as character references, so that a caption, a
// file name or an echoed request shows as text and never becomes markup.
std::string HtmlEscape(std::string_view text);

// A file name as a relative link: bytes outside the letters, digits and
// "-._~!$'()*+,;=:@" are percent-encoded (so "#", "?", "%" and blanks stay
// part of the name), then the result is HTML-escaped for an attribute.
std::string HrefEscape(std::string_view name);

}  // namespace quarrow
