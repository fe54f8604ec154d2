#pragma once
// The menu tree the bookmark readers yield: folders, bookmarks, separators
// and the ">>" items that carry what one menu level cannot show. Titles are
// UTF-8 bytes; the window turns the tree into menus.
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

struct BookmarkNode {
    enum class Kind { Folder, Bookmark, Separator, Overflow };
    Kind kind = Kind::Folder;
    std::string caption;  // the shortened title; ">>" and "-" for the two others
    std::string url;      // bookmarks only
    std::vector<BookmarkNode> children;

    static BookmarkNode Folder(std::string caption) { return {Kind::Folder, std::move(caption), {}, {}}; }
    static BookmarkNode Bookmark(std::string caption, std::string url) {
        return {Kind::Bookmark, std::move(caption), std::move(url), {}};
    }
    static BookmarkNode Separator() { return {Kind::Separator, "-", {}, {}}; }
    bool operator==(const BookmarkNode&) const = default;
};

// Folders deeper than this are not made: their entries join the deepest
// level made, so a damaged or hostile file cannot nest menus without end.
constexpr int kMaxBookmarkDepth = 48;

// A title of up to 45 characters stays; a longer one keeps its first 21 and
// last 21 characters with "..." between them. Characters, not bytes.
std::string ShortenTitle(std::string_view title);

// Whether menus with this many lines need the ">>" rule: the lines a screen
// of screenHeight shows with items of itemHeight, less four; 0 (no limit)
// when either is unknown or fewer than three would remain.
int MenuLevelLimit(int screenHeight, int itemHeight);

// The overflow rule for one level and, recursively, every folder inside it:
// with maxItems = M > 0 a level keeps M - 1 entries and then ">>", which
// holds the next M - 1 and a further ">>", and so on. 0 changes nothing.
void ApplyOverflow(std::vector<BookmarkNode>& entries, int maxItems);

// The tree as indented text, one line per node ("[Folder]", "Title <url>",
// "-", ">>"): what tests compare and a log can show.
std::string DescribeTree(const std::vector<BookmarkNode>& entries, int indent = 0);

}  // namespace quarrow
