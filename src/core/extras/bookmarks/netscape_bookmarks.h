#pragma once
// The bookmark file format that Netscape started and every browser still
// exports ("bookmarks.html"), read line by line the way that browser wrote it.
#include "extras/bookmarks/bookmark_tree.h"

#include <string_view>
#include <vector>

namespace quarrow {

// The entries of a bookmark file. A line with "<H3" opens a folder titled by
// the text between the heading's tags, "</DL" closes the current one, "<HR"
// is a separator, and a line with "<A " and "HREF" is a bookmark titled by
// the link's text. Tags are matched in the case written here; other lines
// count for nothing. Titles and addresses have their character references
// ("&amp;", "&#39;") decoded, as exported files write "&" and quotes so.
std::vector<BookmarkNode> ParseNetscapeBookmarks(std::string_view text);

}  // namespace quarrow
