#include "extras/bookmarks/opera_hotlist.h"

#include "platform/ascii_case.h"
#include "platform/text_lines.h"

namespace quarrow {

namespace {

class HotListLines {
public:
    explicit HotListLines(std::string_view text) : m_lines(SplitLineViews(text)) {}
    // The next line beginning with one of the prefixes (any letter case);
    // false at the end of the text.
    bool Next(std::initializer_list<std::string_view> prefixes, std::string_view& line) {
        while (m_at < m_lines.size()) {
            const std::string_view candidate = TrimControls(m_lines[m_at++]);
            for (std::string_view prefix : prefixes)
                if (StartsWithNoCase(candidate, prefix)) {
                    line = candidate;
                    return true;
                }
        }
        return false;
    }

private:
    std::vector<std::string_view> m_lines;
    size_t m_at = 0;
};

std::string AfterEquals(std::string_view line) {
    const size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1));
}

}  // namespace

std::vector<BookmarkNode> ParseOperaHotList(std::string_view text) {
    HotListLines lines(text);
    std::vector<BookmarkNode> top;
    // Open levels, innermost last (a parent's list does not change while a
    // level inside it is open).
    std::vector<std::vector<BookmarkNode>*> open{&top};
    int notMade = 0;  // folders opened past the deepest level made
    std::string_view line;
    while (lines.Next({"#", "-"}, line)) {
        std::vector<BookmarkNode>& level = *open.back();
        if (line.front() == '-') {
            if (notMade > 0) --notMade;
            else if (open.size() > 1) open.pop_back();
            else break;
        } else if (StartsWithNoCase(line, "#folder")) {
            std::string_view name;
            if (!lines.Next({"name"}, name)) break;
            if (static_cast<int>(open.size()) > kMaxBookmarkDepth) {
                ++notMade;
                continue;
            }
            level.push_back(BookmarkNode::Folder(ShortenTitle(AfterEquals(name))));
            open.push_back(&level.back().children);
        } else if (StartsWithNoCase(line, "#url")) {
            std::string_view name, url;
            if (!lines.Next({"name"}, name) || !lines.Next({"url"}, url)) break;
            level.push_back(BookmarkNode::Bookmark(ShortenTitle(AfterEquals(name)), AfterEquals(url)));
        }
    }
    return top;
}

}  // namespace quarrow
