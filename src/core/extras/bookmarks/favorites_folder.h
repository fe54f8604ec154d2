#pragma once
// A favorites folder: sub-folders and ".url" shortcut files, as one browser
// family keeps its bookmarks (under Wine too).
#include "extras/bookmarks/bookmark_tree.h"

#include <string>
#include <vector>

namespace quarrow {

// The entries of dir: its sub-folders first (each filled the same way, names
// beginning with "." left out), then its shortcuts, captioned with the file
// name less its extension; each group sorted without regard to case, and an
// entry whose caption is already there left out. A shortcut without an
// address reads as "N/A". A folder reached twice (through a link) is shown
// empty the second time.
std::vector<BookmarkNode> ReadFavoritesFolder(const std::string& dir);

}  // namespace quarrow
