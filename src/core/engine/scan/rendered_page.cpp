#include "engine/scan/rendered_page.h"

#include "engine/scan/html_tags.h"
#include "platform/ascii_case.h"

namespace quarrow {

namespace {

constexpr std::string_view kCharsetMeta = "<meta charset=\"utf-8\">";

// A <meta> that declares the character set: charset="..." or
// http-equiv="content-type".
bool declaresCharset(std::string_view tag) {
    bool declares = false;
    ForEachHtmlAttribute(tag, [&](const THtmlAttribute& a) {
        if (EqualsNoCase(a.Name, "charset") ||
            (EqualsNoCase(a.Name, "http-equiv") && EqualsNoCase(a.Value, "content-type")))
            declares = true;
    });
    return declares;
}

// The start tag without its event handler attributes.
void appendWithoutHandlers(std::string& out, std::string_view tag) {
    std::size_t copied = 0;
    ForEachHtmlAttribute(tag, [&](const THtmlAttribute& a) {
        if (a.Name.size() > 2 && EqualsNoCase(a.Name.substr(0, 2), "on")) {
            out.append(tag.substr(copied, a.Begin - copied));
            copied = a.End;
            // An attribute written right after the removed one's quote keeps
            // a blank before it, or it would join the name before.
            if (copied < tag.size() && !IsHtmlNameEnd(tag[copied])) out += ' ';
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
        if (HtmlTagAt(html, lt, "script") || HtmlTagAt(html, lt, "noscript")) {
            pos = HtmlAfterEndTag(html, HtmlTagEnd(html, lt), HtmlTagAt(html, lt, "script") ? "script" : "noscript");
            continue;
        }
        bool complete = false;
        const std::size_t end = HtmlTagEnd(html, lt, &complete);
        const std::string_view tag = html.substr(lt, end - lt);
        pos = end;
        if (tag.size() < 2 || tag[1] == '/' || tag[1] == '!' || tag[1] == '?') {
            out.append(tag);
            continue;
        }
        if (HtmlTagAt(html, lt, "meta") && declaresCharset(tag)) continue;
        appendWithoutHandlers(out, tag);
        // Only after a head tag that ends: text after a cut tag is read
        // differently once something follows it.
        if (!charsetPut && complete && HtmlTagAt(html, lt, "head")) {
            out.append(kCharsetMeta);
            charsetPut = true;
        }
        // Style text may hold "<" and ">": it is copied as it is, up to its end tag.
        if (HtmlTagAt(html, lt, "style")) {
            const std::size_t textEnd = HtmlEndTagStart(html, pos, "style");
            out.append(html.substr(pos, textEnd - pos));
            pos = textEnd;
        }
    }
    return out;
}

}  // namespace quarrow
