// The bookmark files of other browsers that Import Favorites reads: a
// Netscape-format file, an Opera hot list, a Chromium "Bookmarks" JSON and
// the initialisation-format text of shortcuts and profile lists. Whatever
// they hold, every title is shortened to 45 characters, folders nest no
// deeper than the deepest level made, and the ">>" rule keeps every entry
// while no level shows more than its limit. Input: one option byte (the
// limit), then the file.
#include "extras/bookmarks/bookmark_tree.h"
#include "extras/bookmarks/chromium_bookmarks.h"
#include "extras/bookmarks/ini_text.h"
#include "extras/bookmarks/netscape_bookmarks.h"
#include "extras/bookmarks/opera_hotlist.h"
#include "platform/text_lines.h"
#include "support/fuzz_support.h"

#include <string>

using namespace quarrow;

namespace {

// Checks the titles and the folders' depth of a tree (a ">>" item is not a
// folder level); returns how many entries it holds that are not ">>" items.
size_t CheckTree(const std::vector<BookmarkNode>& entries, int depth) {
    FUZZ_CHECK(depth <= kMaxBookmarkDepth + 1);
    size_t count = 0;
    for (const BookmarkNode& entry : entries) {
        FUZZ_CHECK(Utf8Length(entry.caption) <= 45);
        const bool more = entry.kind == BookmarkNode::Kind::Overflow;
        if (!more) ++count;
        count += CheckTree(entry.children, more ? depth : depth + 1);
    }
    return count;
}

void CheckLevels(const std::vector<BookmarkNode>& entries, size_t limit) {
    FUZZ_CHECK(entries.size() <= limit);
    for (const BookmarkNode& entry : entries) CheckLevels(entry.children, limit);
}

void CheckOverflow(std::vector<BookmarkNode> entries, int limit) {
    const size_t before = CheckTree(entries, 0);
    ApplyOverflow(entries, limit);
    FUZZ_CHECK_EQUAL(std::to_string(CheckTree(entries, 0)), std::to_string(before));
    CheckLevels(entries, static_cast<size_t>(limit));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const int limit = 3 + input.Byte() % 30;  // as MenuLevelLimit gives: 0 or at least 3
    const std::string_view text = input.Rest();

    CheckOverflow(ParseNetscapeBookmarks(text), limit);
    CheckOverflow(ParseOperaHotList(text), limit);
    std::string error;
    if (auto roots = ParseChromiumBookmarks(text, error)) CheckOverflow(std::move(*roots), limit);
    else FUZZ_CHECK(!error.empty());
    ChromiumProfileNames(text);

    for (const IniSection& section : ParseIni(text))
        for (const auto& [key, value] : section.values) {
            const std::optional<std::string> found = IniValue(section, key);
            FUZZ_CHECK(found.has_value());
        }
    return 0;
}
