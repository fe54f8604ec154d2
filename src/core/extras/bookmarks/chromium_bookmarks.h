#pragma once
// Chromium and Chrome keep each profile's bookmarks in a JSON file
// "Bookmarks" ({"roots": {"bookmark_bar": {...}, "other": {...}, "synced":
// {...}}}), and the profiles' display names in "Local State".
#include "extras/bookmarks/bookmark_tree.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// The bar, other and mobile roots as folders, in that order, each with its
// stored name; empty roots are left out. nullopt, with error saying why,
// when the text is not such a file.
std::optional<std::vector<BookmarkNode>> ParseChromiumBookmarks(std::string_view json, std::string& error);

// Profile folder name -> the name the browser shows for it, from the text
// of "Local State"; empty when the text says nothing usable.
std::map<std::string, std::string> ChromiumProfileNames(std::string_view localStateJson);

}  // namespace quarrow
