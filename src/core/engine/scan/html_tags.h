#pragma once
// Reading the tags of an HTML text the way a browser reads them, for the
// passes that walk a page tag by tag: the rendered page's clean-up
// (rendered_page.cpp) and the search index's text reading. The text is
// bytes; any character set that keeps ASCII as it is will do.
#include "platform/ascii_case.h"

#include <cstddef>
#include <string_view>

namespace quarrow {

inline bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

inline bool IsHtmlNameEnd(char c) { return IsHtmlSpace(c) || c == '>' || c == '/'; }

// True when html at pos starts the tag "<name" (or "</name" with closing).
inline bool HtmlTagAt(std::string_view html, std::size_t pos, std::string_view name, bool closing = false) {
    const std::size_t start = pos + (closing ? 2 : 1);
    if (closing && (pos + 1 >= html.size() || html[pos + 1] != '/')) return false;
    if (start + name.size() > html.size() || !EqualsNoCase(html.substr(start, name.size()), name)) return false;
    return start + name.size() == html.size() || IsHtmlNameEnd(html[start + name.size()]);
}

struct THtmlAttribute {
    std::string_view Name, Value;
    std::size_t Begin = 0, End = 0;  // the attribute's text with the blanks before it
};

// Walks the start tag that begins with "<" at pos the way a browser reads
// it: a quote opens a value only after "=", inside a name it is a letter.
// Calls visit for each attribute (offsets into text) and returns the index
// after the tag's ">", or npos when the tag never ends.
template <typename Visit>
std::size_t WalkHtmlTag(std::string_view text, std::size_t pos, Visit visit) {
    std::size_t i = pos + 1;
    while (i < text.size() && !IsHtmlNameEnd(text[i])) ++i;  // the element's name
    while (i < text.size()) {
        const std::size_t begin = i;
        while (i < text.size() && (IsHtmlSpace(text[i]) || text[i] == '/')) ++i;
        if (i >= text.size()) break;
        if (text[i] == '>') return i + 1;
        const std::size_t nameStart = i;
        ++i;  // the first letter, "=" included
        while (i < text.size() && !IsHtmlSpace(text[i]) && text[i] != '>' && text[i] != '=' && text[i] != '/') ++i;
        THtmlAttribute a;
        a.Name = text.substr(nameStart, i - nameStart);
        std::size_t look = i;
        while (look < text.size() && IsHtmlSpace(text[look])) ++look;
        if (look < text.size() && text[look] == '=') {
            i = look + 1;
            while (i < text.size() && IsHtmlSpace(text[i])) ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const std::size_t close = text.find(text[i], i + 1);
                const std::size_t valueEnd = close == std::string_view::npos ? text.size() : close;
                a.Value = text.substr(i + 1, valueEnd - i - 1);
                i = close == std::string_view::npos ? text.size() : close + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < text.size() && !IsHtmlSpace(text[i]) && text[i] != '>') ++i;
                a.Value = text.substr(valueStart, i - valueStart);
            }
        }
        a.Begin = begin;
        a.End = i;
        visit(a);
    }
    return std::string_view::npos;
}

// The index after the ">" of the tag that starts at pos; html.size() when
// it never ends (complete, when given, says which).
inline std::size_t HtmlTagEnd(std::string_view html, std::size_t pos, bool* complete = nullptr) {
    std::size_t end = html.size();
    const std::size_t found = WalkHtmlTag(html, pos, [](const THtmlAttribute&) {});
    if (complete) *complete = found != std::string_view::npos;
    if (found != std::string_view::npos) end = found;
    return end;
}

// Where the end tag </name> that closes the raw text from pos on begins;
// html.size() when there is none.
inline std::size_t HtmlEndTagStart(std::string_view html, std::size_t pos, std::string_view name) {
    for (std::size_t i = html.find('<', pos); i != std::string_view::npos; i = html.find('<', i + 1))
        if (HtmlTagAt(html, i, name, true)) return i;
    return html.size();
}

inline std::size_t HtmlAfterEndTag(std::string_view html, std::size_t pos, std::string_view name) {
    const std::size_t start = HtmlEndTagStart(html, pos, name);
    return start == html.size() ? start : HtmlTagEnd(html, start);
}

// The attributes of the start tag text "<name ...>".
template <typename Visit>
void ForEachHtmlAttribute(std::string_view tag, Visit visit) {
    WalkHtmlTag(tag, 0, visit);
}

}  // namespace quarrow
