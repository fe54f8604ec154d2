#include "engine/scan/rendered_page.h"

#include "platform/ascii_case.h"

namespace quarrow {

namespace {

constexpr std::string_view kCharsetMeta = "<meta charset=\"utf-8\">";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool isNameEnd(char c) { return isSpace(c) || c == '>' || c == '/'; }

// True when html at pos starts the tag "<name" (or "</name" with closing).
bool tagAt(std::string_view html, std::size_t pos, std::string_view name, bool closing = false) {
    const std::size_t start = pos + (closing ? 2 : 1);
    if (closing && (pos + 1 >= html.size() || html[pos + 1] != '/')) return false;
    if (start + name.size() > html.size() || !EqualsNoCase(html.substr(start, name.size()), name)) return false;
    return start + name.size() == html.size() || isNameEnd(html[start + name.size()]);
}

// The index after the ">" of the tag that starts at pos; html.size() when
// it never ends (complete, when given, says which).
std::size_t tagEnd(std::string_view html, std::size_t pos, bool* complete = nullptr);

// Where the end tag </name> that closes the raw text from pos on begins;
// html.size() when there is none.
std::size_t endTagStart(std::string_view html, std::size_t pos, std::string_view name) {
    for (std::size_t i = html.find('<', pos); i != std::string_view::npos; i = html.find('<', i + 1))
        if (tagAt(html, i, name, true)) return i;
    return html.size();
}

std::size_t afterEndTag(std::string_view html, std::size_t pos, std::string_view name) {
    const std::size_t start = endTagStart(html, pos, name);
    return start == html.size() ? start : tagEnd(html, start);
}

struct TAttribute {
    std::string_view Name, Value;
    std::size_t Begin = 0, End = 0;  // the attribute's text with the blanks before it
};

// Walks the start tag that begins with "<" at pos the way a browser reads
// it: a quote opens a value only after "=", inside a name it is a letter.
// Calls visit for each attribute (offsets into text) and returns the index
// after the tag's ">", or npos when the tag never ends.
template <typename Visit>
std::size_t walkTag(std::string_view text, std::size_t pos, Visit visit) {
    std::size_t i = pos + 1;
    while (i < text.size() && !isNameEnd(text[i])) ++i;  // the element's name
    while (i < text.size()) {
        const std::size_t begin = i;
        while (i < text.size() && (isSpace(text[i]) || text[i] == '/')) ++i;
        if (i >= text.size()) break;
        if (text[i] == '>') return i + 1;
        const std::size_t nameStart = i;
        ++i;  // the first letter, "=" included
        while (i < text.size() && !isSpace(text[i]) && text[i] != '>' && text[i] != '=' && text[i] != '/') ++i;
        TAttribute a;
        a.Name = text.substr(nameStart, i - nameStart);
        std::size_t look = i;
        while (look < text.size() && isSpace(text[look])) ++look;
        if (look < text.size() && text[look] == '=') {
            i = look + 1;
            while (i < text.size() && isSpace(text[i])) ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const std::size_t close = text.find(text[i], i + 1);
                const std::size_t valueEnd = close == std::string_view::npos ? text.size() : close;
                a.Value = text.substr(i + 1, valueEnd - i - 1);
                i = close == std::string_view::npos ? text.size() : close + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < text.size() && !isSpace(text[i]) && text[i] != '>') ++i;
                a.Value = text.substr(valueStart, i - valueStart);
            }
        }
        a.Begin = begin;
        a.End = i;
        visit(a);
    }
    return std::string_view::npos;
}

std::size_t tagEnd(std::string_view html, std::size_t pos, bool* complete) {
    std::size_t end = html.size();
    const std::size_t found = walkTag(html, pos, [](const TAttribute&) {});
    if (complete) *complete = found != std::string_view::npos;
    if (found != std::string_view::npos) end = found;
    return end;
}

// The attributes of the start tag text "<name ...>".
template <typename Visit>
void forEachAttribute(std::string_view tag, Visit visit) {
    walkTag(tag, 0, visit);
}

// A <meta> that declares the character set: charset="..." or
// http-equiv="content-type".
bool declaresCharset(std::string_view tag) {
    bool declares = false;
    forEachAttribute(tag, [&](const TAttribute& a) {
        if (EqualsNoCase(a.Name, "charset") ||
            (EqualsNoCase(a.Name, "http-equiv") && EqualsNoCase(a.Value, "content-type")))
            declares = true;
    });
    return declares;
}

// The start tag without its event handler attributes.
void appendWithoutHandlers(std::string& out, std::string_view tag) {
    std::size_t copied = 0;
    forEachAttribute(tag, [&](const TAttribute& a) {
        if (a.Name.size() > 2 && EqualsNoCase(a.Name.substr(0, 2), "on")) {
            out.append(tag.substr(copied, a.Begin - copied));
            copied = a.End;
            // An attribute written right after the removed one's quote keeps
            // a blank before it, or it would join the name before.
            if (copied < tag.size() && !isNameEnd(tag[copied])) out += ' ';
        }
    });
    out.append(tag.substr(copied));
}

}  // namespace

std::string ScriptFreeDocument(std::string_view html) {
    std::string out;
    out.reserve(html.size() + kCharsetMeta.size());
    bool charsetPut = false;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) {
            out.append(html.substr(pos));
            break;
        }
        out.append(html.substr(pos, lt - pos));
        if (html.substr(lt, 4) == "<!--") {
            const std::size_t close = html.find("-->", lt + 4);
            const std::size_t end = close == std::string_view::npos ? html.size() : close + 3;
            out.append(html.substr(lt, end - lt));
            pos = end;
            continue;
        }
        if (tagAt(html, lt, "script") || tagAt(html, lt, "noscript")) {
            pos = afterEndTag(html, tagEnd(html, lt), tagAt(html, lt, "script") ? "script" : "noscript");
            continue;
        }
        bool complete = false;
        const std::size_t end = tagEnd(html, lt, &complete);
        const std::string_view tag = html.substr(lt, end - lt);
        pos = end;
        if (tag.size() < 2 || tag[1] == '/' || tag[1] == '!' || tag[1] == '?') {
            out.append(tag);
            continue;
        }
        if (tagAt(html, lt, "meta") && declaresCharset(tag)) continue;
        appendWithoutHandlers(out, tag);
        // Only after a head tag that ends: text after a cut tag is read
        // differently once something follows it.
        if (!charsetPut && complete && tagAt(html, lt, "head")) {
            out.append(kCharsetMeta);
            charsetPut = true;
        }
        // Style text may hold "<" and ">": it is copied as it is, up to its end tag.
        if (tagAt(html, lt, "style")) {
            const std::size_t textEnd = endTagStart(html, pos, "style");
            out.append(html.substr(pos, textEnd - pos));
            pos = textEnd;
        }
    }
    return out;
}

}  // namespace quarrow
