#include "extras/bookmarks/netscape_bookmarks.h"

#include "platform/text_lines.h"

#include <QString>

#include <cstdlib>

namespace quarrow {

namespace {

// The text between the first ">" of text and the "<" after it (or the end).
std::string_view BetweenTags(std::string_view text) {
    const size_t open = text.find('>');
    if (open == std::string_view::npos) return {};
    const std::string_view rest = text.substr(open + 1);
    return rest.substr(0, rest.find('<'));
}

// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" and numeric references;
// anything else stays as written.
std::string DecodeReferences(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto& [name, value] : kNamed)
            if (text.substr(i, name.size()) == name) {
                out += value;
                i += name.size();
                done = true;
                break;
            }
        if (done) continue;
        const size_t semi = text.find(';', i);
        if (semi != std::string_view::npos && semi - i <= 10 && i + 2 < semi && text[i + 1] == '#') {
            const std::string digits(text.substr(i + 2, semi - i - 2));
            const bool hex = digits[0] == 'x' || digits[0] == 'X';
            char* end = nullptr;
            const long code = std::strtol(digits.c_str() + (hex ? 1 : 0), &end, hex ? 16 : 10);
            if (end && *end == '\0' && code > 0 && code <= 0x10FFFF) {
                const char32_t character = static_cast<char32_t>(code);
                out += QString::fromUcs4(&character, 1).toStdString();
                i = semi + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool Has(std::string_view line, std::string_view tag) { return line.find(tag) != std::string_view::npos; }

// The address after "HREF": blanks, quotes and "=" are skipped (the last
// quote skipped ends the address, else a blank does), and it runs to the
// first blank, ">" or that quote. rest receives the line from the address on.
std::string_view LinkAddress(std::string_view line, std::string_view& rest) {
    size_t at = line.find("HREF") + 4;
    char terminator = ' ';
    while (at + 1 < line.size()) {
        const char c = line[at];
        if (c == '"' || c == '\'') terminator = c;
        else if (c != ' ' && c != '=') break;
        ++at;
    }
    rest = at < line.size() ? line.substr(at) : std::string_view();
    const size_t end = rest.find_first_of(std::string{' ', '>', terminator});
    if (end != std::string_view::npos) return rest.substr(0, end);
    return rest.empty() ? rest : rest.substr(0, rest.size() - 1);
}

}  // namespace

std::vector<BookmarkNode> ParseNetscapeBookmarks(std::string_view text) {
    std::vector<BookmarkNode> top;
    // The levels open now, innermost last; a parent's list does not change
    // while a level inside it is open, so these pointers stay valid.
    std::vector<std::vector<BookmarkNode>*> open{&top};
    int notMade = 0;  // folders opened past the deepest level made
    for (std::string_view line : SplitLineViews(text)) {
        std::vector<BookmarkNode>& level = *open.back();
        if (Has(line, "<H3")) {
            const std::string_view heading = line.substr(line.find("<H") + 2);
            if (!Has(heading, ">")) continue;
            if (static_cast<int>(open.size()) > kMaxBookmarkDepth) {
                ++notMade;
                continue;
            }
            level.push_back(BookmarkNode::Folder(ShortenTitle(DecodeReferences(BetweenTags(heading)))));
            open.push_back(&level.back().children);
        } else if (Has(line, "</DL")) {
            if (notMade > 0) --notMade;
            else if (open.size() > 1) open.pop_back();
            else break;  // the end of the top level ends the file
        } else if (Has(line, "<HR")) {
            level.push_back(BookmarkNode::Separator());
        } else if (Has(line, "<A ") && Has(line, "HREF")) {
            std::string_view rest;
            const std::string_view address = LinkAddress(line, rest);
            if (!Has(rest, ">")) continue;
            level.push_back(BookmarkNode::Bookmark(ShortenTitle(DecodeReferences(BetweenTags(rest))),
                                                   DecodeReferences(address)));
        }
    }
    return top;
}

}  // namespace quarrow
