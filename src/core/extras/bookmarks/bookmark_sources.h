#pragma once
// Reads every bookmark source that the places name into the "Import
// Favorites" menu tree: one folder per source, in this order: "MS IE
// Favorites", "Navigator Bookmarks", "Communicator Users Bookmarks", "Opera
// HotList", "Firefox Bookmarks", "Chromium Bookmarks", "Google Chrome
// Bookmarks". A source that is not there is left out; one that settings name
// but is missing, or that cannot be read, is left out with a log line.
// Nothing is written to any browser's files. Runs off the window's thread.
#include "extras/bookmarks/bookmark_places.h"
#include "extras/bookmarks/bookmark_tree.h"
#include "extras/bookmarks/firefox_places.h"

#include <functional>
#include <string>
#include <vector>

namespace quarrow {

// Reads the rows of a places.sqlite (a copy the caller may change); raises
// std::runtime_error with the reason when the file cannot be read.
using PlacesReader = std::function<std::vector<PlacesRow>(const std::string& file)>;

struct BookmarkMenu {
    std::vector<BookmarkNode> sources;
    std::vector<std::string> log;
};

// maxItems: the overflow limit of every level below the sources' own items
// (0: none). A source with several profiles or users shows one item per
// profile or user, and the limit applies inside each.
BookmarkMenu ReadBookmarkSources(const BookmarkPlaces& places, const PlacesReader& readPlaces, int maxItems);

}  // namespace quarrow
