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

// The end of the tag that starts at pos: the index after its ">", quotes
// taken into account; html.size() when it never ends.
std::size_t tagEnd(std::string_view html, std::size_t pos) {
    char quote = 0;
    for (std::size_t i = pos + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return html.size();
}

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

// The attributes of the start tag text "<name ...>".
template <typename Visit>
void forEachAttribute(std::string_view tag, Visit visit) {
    std::size_t i = 1;
    while (i < tag.size() && !isNameEnd(tag[i])) ++i;  // the element's name
    while (i < tag.size()) {
        const std::size_t begin = i;
        while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/')) ++i;
        if (i >= tag.size() || tag[i] == '>') return;
        const std::size_t nameStart = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '>' && tag[i] != '=' && tag[i] != '/') ++i;
        if (i == nameStart) ++i;  // a stray "=": skipped as a name of its own
        TAttribute a;
        a.Name = tag.substr(nameStart, i - nameStart);
        std::size_t look = i;
        while (look < tag.size() && isSpace(tag[look])) ++look;
        if (look < tag.size() && tag[look] == '=') {
            i = look + 1;
            while (i < tag.size() && isSpace(tag[i])) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char quote = tag[i];
                const std::size_t close = tag.find(quote, i + 1);
                const std::size_t end = close == std::string_view::npos ? tag.size() : close;
                a.Value = tag.substr(i + 1, end - i - 1);
                i = close == std::string_view::npos ? tag.size() : close + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '>') ++i;
                a.Value = tag.substr(valueStart, i - valueStart);
            }
        }
        a.Begin = begin;
        a.End = i;
        visit(a);
    }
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
        const std::size_t end = tagEnd(html, lt);
        const std::string_view tag = html.substr(lt, end - lt);
        pos = end;
        if (tag.size() < 2 || tag[1] == '/' || tag[1] == '!' || tag[1] == '?') {
            out.append(tag);
            continue;
        }
        if (tagAt(html, lt, "meta") && declaresCharset(tag)) continue;
        appendWithoutHandlers(out, tag);
        if (!charsetPut && tagAt(html, lt, "head")) {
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
