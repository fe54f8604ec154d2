#pragma once
// The content type of a stored file.
#include <string>

namespace quarrow {

// The content type recorded for fileName in its folder's description file;
// without an entry (or without a folder part), the type its extension
// suggests ("text/html" for names with "htm", "stm", ".asp" or ".idc",
// "image/jpeg", "image/gif", "application/x-javascript"), else empty.
std::string ContentTypeOf(const std::string& fileName);

// The extension rule alone. Pure.
std::string ContentTypeOfExtension(const std::string& fileName);

}  // namespace quarrow
