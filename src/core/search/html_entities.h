#pragma once
// Character references of HTML text: "&amp;", "&eacute;", "&#233;", "&#xE9;".
#include <string>
#include <string_view>

namespace quarrow {

// Appends text to out (UTF-8) with its character references replaced by the
// characters they stand for. A reference without its ";" counts when it is
// a known Latin-1 name (as browsers read "&copy 2024"); an unknown one
// stays as it is. Numbers 128 to 159 are read as windows-1252, as browsers do; zero,
// surrogates and numbers beyond Unicode give U+FFFD.
void AppendDecodedHtml(std::string& out, std::string_view text);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace quarrow
