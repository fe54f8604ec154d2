#pragma once
// The words of a stored page as the index keeps them: its title, its
// headings and the rest of its visible text, in UTF-8, with script and style
// contents left out, character references decoded and blanks collapsed.
#include <string>
#include <string_view>

namespace quarrow {

struct TPageText {
    std::string Title;
    std::string Headings;  // the text of h1 to h6, one heading after another
    std::string Body;      // the rest of the visible text
    std::string Charset;   // the character set the page was read in
};

// The character set of a page: a byte-order mark, else a <meta> declaration
// near the start (the stored copy is opened from disk, without the server's
// header, so its own declaration counts, as in a browser), else the
// "charset=" of the content type the server sent, else UTF-8 when the bytes
// are UTF-8 and windows-1252 when not (what browsers assume). Names are given as the page wrote them, except that
// ISO-8859-1 and US-ASCII read as windows-1252, as in browsers.
std::string PageCharset(std::string_view page, std::string_view contentType);

// The text of an HTML page (its bytes as stored) in UTF-8. At most
// kMaxPageText bytes of body text are kept.
TPageText ReadPageText(std::string_view page, std::string_view contentType);

inline constexpr std::size_t kMaxPageText = 4 << 20;

// Whether a stored file is a page whose text the index keeps: its content
// type names HTML, or it has none and its name ends in ".htm", ".html",
// ".xhtml" or ".shtml".
bool IsIndexedPage(std::string_view contentType, std::string_view fileName);

}  // namespace quarrow
