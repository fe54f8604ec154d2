#pragma once
// Reading single lines of a reply header as the engine needs them. Pure.
#include <string>
#include <string_view>

namespace quarrow {

// The value of the first header line that begins with key (compared without
// regard to letter case; key includes its colon, e.g. "location:"): the text
// after the key up to the end of the line, without the line break. Trimmed of
// blanks and control characters on both ends when trim is set; as received
// otherwise. Empty when there is no such line.
std::string ReplyHeaderValue(std::string_view header, std::string_view key, bool trim);

// A redirect target made absolute against the address that answered with it:
// "/x" against the host part of url, a text that begins with neither
// "http://" nor "ftp://" against its folder (the part up to its last "/" or
// "\" before any "#" or "?"); an absolute target stays as it is, and
// "//host/x" takes url's scheme. A host ends at "/", "?" or "#".
std::string AbsoluteRedirectTarget(const std::string& url, const std::string& target);

}  // namespace quarrow
