/*
 * Rebuilds the browser's bookmark menus from moz_bookmarks rows, and reads the profile list from
 * profiles.ini text. BuildPlacesTree indexes the rows by parent id into a ChildMap of pointers
 * into rows and sorts each child list by position. Then, for each fixed root guid found, it calls
 * Entries, which walks that map recursively.
 */
#include "extras/bookmarks/firefox_places.h"

#include "extras/bookmarks/ini_text.h"
#include "platform/ascii_case.h"
#include "platform/paths.h"

#include <algorithm>
#include <map>

namespace quarrow {

namespace {

using ChildMap = std::map<int64_t, std::vector<const PlacesRow*>>;

std::vector<BookmarkNode> Entries(const ChildMap& children, int64_t folder, int depth) {
    std::vector<BookmarkNode> entries;
    const auto found = children.find(folder);
    // A root's children start at depth 1. A folder reached at kMaxBookmarkDepth comes back empty,
    // as does a folder id that no row names as its parent.
    if (found == children.end() || depth >= kMaxBookmarkDepth) return entries;
    for (const PlacesRow* row : found->second) {
        // A bookmark without an address is skipped; the query turns a missing moz_places match
        // into "". So is one with a "place:" address. An untitled bookmark is captioned with its
        // address.
        if (row->type == 1 && !row->url.empty() && !StartsWithNoCase(row->url, "place:")) {
            entries.push_back(BookmarkNode::Bookmark(ShortenTitle(row->title.empty() ? row->url : row->title), row->url));
        } else if (row->type == 2 && row->id != folder) {
            BookmarkNode node = BookmarkNode::Folder(ShortenTitle(row->title));
            node.children = Entries(children, row->id, depth + 1);
            entries.push_back(std::move(node));
        } else if (row->type == 3) {
            entries.push_back(BookmarkNode::Separator());
        }
    }
    return entries;
}

}  // namespace

std::vector<BookmarkNode> BuildPlacesTree(const std::vector<PlacesRow>& rows) {
    ChildMap children;
    // The pointers stay valid because rows is not changed while children is in use.
    for (const PlacesRow& row : rows) children[row.parent].push_back(&row);
    // stable_sort keeps rows of equal position in the order they came in rows.
    for (auto& [parent, list] : children)
        std::stable_sort(list.begin(), list.end(), [](const PlacesRow* a, const PlacesRow* b) { return a->position < b->position; });
    static const std::pair<const char*, const char*> kRoots[] = {{"menu________", "Bookmarks Menu"},
                                                                 {"toolbar_____", "Bookmarks Toolbar"},
                                                                 {"unfiled_____", "Other Bookmarks"},
                                                                 {"mobile______", "Mobile Bookmarks"}};
    std::vector<BookmarkNode> folders;
    for (const auto& [rootGuid, caption] : kRoots) {
        const std::string_view guid = rootGuid;  // clang before 16 cannot capture a structured binding
        // Only the first row carrying a root's guid is used, and a root absent from rows is
        // skipped.
        const auto root = std::find_if(rows.begin(), rows.end(), [guid](const PlacesRow& r) { return r.guid == guid; });
        if (root == rows.end()) continue;
        BookmarkNode folder = BookmarkNode::Folder(caption);
        folder.children = Entries(children, root->id, 1);
        // Empty roots are not added, so the result holds up to four folders, in kRoots order.
        if (!folder.children.empty()) folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<FirefoxProfile> FirefoxProfiles(std::string_view profilesIni, const std::string& baseDir) {
    std::vector<FirefoxProfile> profiles;
    for (const IniSection& section : ParseIni(profilesIni)) {
        // Section names match by prefix without regard to case, so "Profile0" and "profile1" both
        // count, while "General" does not.
        if (!StartsWithNoCase(section.name, "Profile")) continue;
        const std::optional<std::string> path = IniValue(section, "Path");
        if (!path || path->empty()) continue;
        const std::optional<std::string> relative = IniValue(section, "IsRelative");
        // When IsRelative is present, any value but "0" means relative. When it is absent, a Path
        // not starting with "/" is taken as relative. For example, IsRelative=1 with
        // Path=abc.default gives JoinPath(baseDir, "abc.default").
        const bool underBase = relative ? *relative != "0" : path->front() != '/';
        const std::optional<std::string> name = IniValue(section, "Name");
        // The profile's name falls back to its Path text when Name is missing or empty.
        profiles.push_back({name && !name->empty() ? *name : *path, underBase ? JoinPath(baseDir, *path) : *path});
    }
    return profiles;
}

}  // namespace quarrow
