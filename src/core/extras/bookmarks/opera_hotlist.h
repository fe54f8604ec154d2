#pragma once
// The Opera hot list ("opera6.adr", "bookmarks.adr"): "#FOLDER" and "#URL"
// records with "NAME=" and "URL=" lines, a "-" line closing a folder.
#include "extras/bookmarks/bookmark_tree.h"

#include <string_view>
#include <vector>

namespace quarrow {

// The entries of a hot list. Lines are read with surrounding blanks and
// control characters removed; a record's NAME and URL are taken from the
// first lines that begin with them, and the end of the text ends every open
// folder. An entry cut off by the end of the text is left out.
std::vector<BookmarkNode> ParseOperaHotList(std::string_view text);

}  // namespace quarrow
