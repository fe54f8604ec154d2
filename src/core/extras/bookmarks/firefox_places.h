#pragma once
// Firefox keeps its bookmarks in the SQLite database "places.sqlite" of each
// profile, and lists the profiles in "profiles.ini". Reading the database is
// the caller's (the core does not link SQL); these turn its rows into menus.
#include "extras/bookmarks/bookmark_tree.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// One row of moz_bookmarks with the address of the place it points to.
struct PlacesRow {
    int64_t id = 0;
    int64_t parent = 0;
    int type = 0;  // 1 bookmark, 2 folder, 3 separator
    int position = 0;
    std::string title;
    std::string url;
    std::string guid;  // the roots have fixed ones ("menu________", ...)
};

// The query that yields those rows, in the columns' order above.
inline constexpr const char* kPlacesQuery =
    "SELECT b.id, b.parent, b.type, b.position, IFNULL(b.title, ''), IFNULL(p.url, ''), IFNULL(b.guid, '') "
    "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk";

// The menu, toolbar, other and mobile roots as folders ("Bookmarks Menu",
// "Bookmarks Toolbar", "Other Bookmarks", "Mobile Bookmarks"), each in
// position order; empty roots, the tags and saved searches ("place:") are
// left out.
std::vector<BookmarkNode> BuildPlacesTree(const std::vector<PlacesRow>& rows);

struct FirefoxProfile {
    std::string name;
    std::string dir;
};

// The profiles a "profiles.ini" in baseDir lists, in its order; a relative
// Path is taken under baseDir.
std::vector<FirefoxProfile> FirefoxProfiles(std::string_view profilesIni, const std::string& baseDir);

}  // namespace quarrow
