#pragma once
// The extension a stored name gets from its type, for Projects that adjust
// extensions: a browser opening a stored file from disk knows its type only
// by the end of its name, so "pydoctheme.css?2022.1" is kept as
// "pydoctheme.css@2022.1.css" and a page "q.php?a=1" as "q.php@a=1.html".
// The type comes from the reply; a link to a file not fetched yet is written
// with the type its address or its tag promise, so that pages scanned early
// lead to the names given later.
#include <span>
#include <string>
#include <string_view>

namespace quarrow {

// The extension (without the dot) that tells a browser the content type
// (parameters and case aside): "html" for "text/html; charset=utf-8", "css",
// "js", "png", ...; empty for a type not in the table (text/plain and
// application/octet-stream among them: they tell nothing).
std::string_view ExtensionOfType(std::string_view contentType);

// name with "." and the extension of contentType appended, when the type has
// one and name does not already end in it (or in another spelling of it:
// ".htm" for HTML, ".jpeg" for JPEG). Otherwise name itself.
std::string NameWithTypeExtension(std::string_view name, std::string_view contentType);

// The content type a file not fetched yet is expected to have, from its
// address: the type of the extension its path ends in ("a.css?v=1" is
// text/css); for a link to a document (an anchor, a frame) whose path has no
// such extension or a server program's (".php", ".asp", ...), "text/html".
// Empty when nothing is known.
std::string_view ExpectedTypeOfAddress(std::string_view address, bool documentLink);

// Every extension of the table, as appended: the names a file stored under
// an adjusted name may have.
std::span<const std::string_view> TypeExtensions();

}  // namespace quarrow
