/*
 * Helpers on the BookmarkNode tree: shortening titles by UTF-8 characters, the item limit per menu
 * level from the screen size, the recursive ">>" overflow rule, and a text dump of the tree. They
 * share no state.
 */
#include "extras/bookmarks/bookmark_tree.h"

#include "platform/text_lines.h"

#include <algorithm>
#include <iterator>

namespace quarrow {

namespace {

constexpr size_t kLongestWhole = 45;
constexpr size_t kKeptEachEnd = 21;

}  // namespace

std::string ShortenTitle(std::string_view title) {
    const size_t length = Utf8Length(title);
    if (length <= kLongestWhole) return std::string(title);
    const std::string_view head = Utf8Left(title, kKeptEachEnd);
    // The tail starts at the byte length of the first length − 21 characters, so a multi-byte
    // character is never split. A 50-character title keeps characters 1–21, "...", and 30–50.
    const std::string_view tail = title.substr(Utf8Left(title, length - kKeptEachEnd).size());
    return std::string(head) + "..." + std::string(tail);
}

int MenuLevelLimit(int screenHeight, int itemHeight) {
    if (screenHeight <= 0 || itemHeight <= 0) return 0;
    // With a height of 768 and an item height of 20, the result is 38 − 4 = 34. With 120 and 20,
    // it is 6 − 4 = 2, which is below 3, so the result is 0.
    const int limit = screenHeight / itemHeight - 4;
    return limit < 3 ? 0 : limit;
}

void ApplyOverflow(std::vector<BookmarkNode>& entries, int maxItems) {
    for (BookmarkNode& entry : entries)
        if (entry.kind == BookmarkNode::Kind::Folder) ApplyOverflow(entry.children, maxItems);
    // Values of 1, 0 or less change nothing. A level with exactly M entries is still cut; for M =
    // 5 it becomes 4 entries and a ">>" holding 1.
    if (maxItems < 2 || entries.size() < static_cast<size_t>(maxItems)) return;
    // Cut the level into pieces of M - 1 and chain them from the last one
    // back, each ">>" holding the rest.
    const size_t kept = static_cast<size_t>(maxItems) - 1;
    std::vector<std::vector<BookmarkNode>> pieces;
    for (size_t i = 0; i < entries.size(); i += kept) {
        const auto from = entries.begin() + static_cast<std::ptrdiff_t>(i);
        const auto to = entries.begin() + static_cast<std::ptrdiff_t>(std::min(i + kept, entries.size()));
        pieces.emplace_back(std::make_move_iterator(from), std::make_move_iterator(to));
    }
    std::vector<BookmarkNode> level = std::move(pieces.back());
    // For M = 4 and 7 entries, the pieces are [0–2], [3–5] and [6]. The result is 0, 1, 2, then
    // ">>" holding 3, 4, 5, then ">>" holding 6.
    for (size_t i = pieces.size() - 1; i-- > 0;) {
        BookmarkNode more{BookmarkNode::Kind::Overflow, ">>", {}, std::move(level)};
        level = std::move(pieces[i]);
        level.push_back(std::move(more));
    }
    entries = std::move(level);
}

std::string DescribeTree(const std::vector<BookmarkNode>& entries, int indent) {
    std::string text;
    for (const BookmarkNode& entry : entries) {
        // Each level is indented by two spaces, and children are dumped right after their parent's
        // line.
        text.append(static_cast<size_t>(indent) * 2, ' ');
        switch (entry.kind) {
        case BookmarkNode::Kind::Folder: text += "[" + entry.caption + "]"; break;
        case BookmarkNode::Kind::Bookmark: text += entry.caption + " <" + entry.url + ">"; break;
        case BookmarkNode::Kind::Separator:
        case BookmarkNode::Kind::Overflow: text += entry.caption; break;
        }
        text += "\n";
        text += DescribeTree(entry.children, indent + 1);
    }
    return text;
}

}  // namespace quarrow
