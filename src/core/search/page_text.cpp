/*
 * Turns a stored page's bytes into the title, heading and body text the index keeps. PageCharset
 * settles the character set from a byte-order mark, a <meta> found by MetaCharset, the content
 * type's charset parameter or a UTF-8 check. ReadPageText then uses the bytes in place when they
 * are valid UTF-8, or decodes them to UTF-8 first, and walks the markup once in ReadHtmlText. That
 * walk hands each text run to a TTextSink, which decodes references, collapses blanks and appends
 * to whichever of Title, Headings or Body is its current target; heading and title tags switch
 * that target and switch it back.
 */
#include "search/page_text.h"

#include "config/charsets.h"
#include "engine/scan/html_tags.h"
#include "platform/ascii_case.h"
#include "search/html_entities.h"

#include <algorithm>
#include <array>

namespace quarrow {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// How far into a page a <meta> declaration of its character set is looked
// for (browsers look at the first 1024 bytes; pages with long scripts in
// their head put it later).
constexpr std::size_t kMetaScanBytes = 4096;

// Elements whose tags do not part words: "<b>W</b>ord" is one word.
constexpr std::array<std::string_view, 30> kInlineElements = {
    "a",    "abbr", "b",    "bdi", "bdo",  "big",    "cite", "code",   "data", "del",
    "dfn",  "em",   "font", "i",   "ins",  "kbd",    "mark", "nobr",   "q",    "s",
    "samp", "small","span", "strike", "strong", "sub", "sup", "time", "tt", "u"};

// Elements whose contents are never shown as text.
constexpr std::array<std::string_view, 6> kHiddenElements = {"script", "style", "template", "noscript",
                                                              "noembed", "noframes"};

// Compares by EqualsNoCase, so "<SPAN>" matches "span"; a plain scan, run once per tag.
template <std::size_t N>
bool OneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return EqualsNoCase(n, name); });
}

// Accepts only shortest-form UTF-8: lead bytes C0, C1 and F5 to FF are refused outright, and
// decoded values are checked for overlong three- and four-byte forms, surrogates and anything
// above U+10FFFF. Example: E2 82 AC gives 2, then 0x82, then 0x20AC, which is at least 0x800 and
// not a surrogate, so it passes; E0 80 80 decodes to 0 and fails.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t size = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) size = 2, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) size = 3, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) size = 4, code = c & 0x07;
        else return false;
        // A sequence cut off by the end of the text fails the whole text.
        if (i + size > n) return false;
        for (std::size_t k = 1; k < size; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            code = (code << 6) | (cc & 0x3F);
        }
        if ((size == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (size == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += size;
    }
    return true;
}

// The name a character set is read under.
std::string NormalCharset(std::string_view label) {
    // Strips blanks and stray quotes at both ends, so " 'Shift_JIS' " becomes "Shift_JIS"; labels
    // other than the UTF-8 and Latin-1 aliases keep the page's own spelling. An empty result means
    // no usable declaration.
    while (!label.empty() && (IsHtmlSpace(label.front()) || label.front() == '"' || label.front() == '\''))
        label.remove_prefix(1);
    while (!label.empty() && (IsHtmlSpace(label.back()) || label.back() == '"' || label.back() == '\''))
        label.remove_suffix(1);
    const std::string lower = ToLowerAscii(label);
    if (lower.empty()) return {};
    if (lower == "utf-8" || lower == "utf8" || lower == "unicode-1-1-utf-8") return "UTF-8";
    if (lower == "iso-8859-1" || lower == "iso8859-1" || lower == "latin1" || lower == "l1" || lower == "us-ascii" ||
        lower == "ascii" || lower == "iso_8859-1")
        return "windows-1252";
    return std::string(label);
}

// The value after "charset=" in a content type or a meta's content.
std::string CharsetParameter(std::string_view text) {
    // Searches a lower-cased copy so "Charset=" matches too, with the same offsets used in the
    // original text. A "charset" not followed by '=' is skipped and the next one tried. Example:
    // text/html; charset="ISO-8859-1" yields ISO-8859-1; an unquoted value stops at a blank, ';'
    // or ','.
    const std::string lower = ToLowerAscii(text);
    std::size_t at = lower.find("charset");
    while (at != npos) {
        std::size_t i = at + 7;
        while (i < text.size() && IsHtmlSpace(text[i])) ++i;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && IsHtmlSpace(text[i])) ++i;
            std::size_t end = i;
            if (end < text.size() && (text[end] == '"' || text[end] == '\'')) {
                const char quote = text[end];
                const std::size_t close = text.find(quote, end + 1);
                return std::string(text.substr(end + 1, (close == npos ? text.size() : close) - end - 1));
            }
            while (end < text.size() && !IsHtmlSpace(text[end]) && text[end] != ';' && text[end] != ',') ++end;
            return std::string(text.substr(i, end - i));
        }
        at = lower.find("charset", at + 7);
    }
    return {};
}

// The character set a <meta> near the start of the page declares.
std::string MetaCharset(std::string_view page) {
    // Only the first kMetaScanBytes bytes are searched. A comment without its end makes the rest
    // of that span unreadable, so the search stops there.
    const std::string_view head = page.substr(0, std::min(page.size(), kMetaScanBytes));
    for (std::size_t lt = head.find('<'); lt != npos; lt = head.find('<', lt + 1)) {
        if (head.substr(lt, 4) == "<!--") {
            const std::size_t close = head.find("-->", lt + 4);
            if (close == npos) break;
            lt = close;
            continue;
        }
        if (!HtmlTagAt(head, lt, "meta")) continue;
        std::string charset, content;
        bool contentType = false;
        // Attributes may come in any order: the charset attribute, when present, wins over an
        // http-equiv content-type declaration, and only its first occurrence counts.
        WalkHtmlTag(head, lt, [&](const THtmlAttribute& a) {
            if (EqualsNoCase(a.Name, "charset") && charset.empty()) charset = std::string(a.Value);
            else if (EqualsNoCase(a.Name, "http-equiv")) contentType = EqualsNoCase(a.Value, "content-type");
            else if (EqualsNoCase(a.Name, "content")) content = std::string(a.Value);
        });
        if (charset.empty() && contentType) charset = CharsetParameter(content);
        charset = NormalCharset(charset);
        // A page that reads as ASCII cannot be UTF-16, whatever it says.
        if (StartsWithNoCase(charset, "utf-16")) charset = "UTF-8";
        // A <meta> that names no usable character set does not end the search; the next one is
        // tried.
        if (!charset.empty()) return charset;
    }
    return {};
}

// Collects text into the three parts, blanks collapsed.
class TTextSink {
public:
    explicit TTextSink(TPageText& out) : m_out(out) {}

    void SetTarget(std::string* target) { m_target = target; }

    // Raw page text: references decoded, blanks collapsed.
    void Text(std::string_view raw) {
        // The size cap is checked per target and once per run, before the run is added. Runs
        // without '&' skip the copy into m_decoded, which is reused between calls.
        if (raw.empty() || Full()) return;
        if (raw.find('&') == npos) {
            Put(raw);
            return;
        }
        m_decoded.clear();
        AppendDecodedHtml(m_decoded, raw);
        Put(m_decoded);
    }

    // A break between words (a block's edge).
    void Break() {
        // Adds a space only after text that does not already end in one, so several block edges in
        // a row give one blank and no string starts with one.
        if (!m_target->empty() && m_target->back() != ' ') *m_target += ' ';
    }

    // Collapsing leaves at most one space at the front, so one erase there suffices.
    static void Trim(std::string& text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    }

private:
    bool Full() const { return m_target->size() >= kMaxPageText; }

    // Blanks are HTML spaces, '\v', every control byte below 0x20 and the two-byte no-break space;
    // a run of them becomes one space, and none is written at the start of an empty target.
    // Example: "a \t\n b" gives "a b". The three-byte UTF-8 forms EE 80 80 and EE 80 81 are
    // dropped.
    void Put(std::string_view text) {
        std::string& to = *m_target;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const auto u = static_cast<unsigned char>(c);
            bool blank = IsHtmlSpace(c) || c == '\v' || u < 0x20;
            // No-break space (U+00A0) is a blank too; U+E000 and U+E001 mark
            // found words in snippets and never come from a page.
            if (u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
                blank = true;
                ++i;
            } else if (u == 0xEE && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0x80) {
                i += 2;
                continue;
            }
            if (blank) {
                if (!to.empty() && to.back() != ' ') to += ' ';
            } else {
                to += c;
            }
        }
    }

    TPageText& m_out;
    // Body until ReadHtmlText switches the target for a heading or the title.
    std::string* m_target = &m_out.Body;
    std::string m_decoded;
};

// The element name of the tag at html[lt] == '<' (after a "/" for an end tag).
std::string_view ElementName(std::string_view html, std::size_t lt) {
    // For "</p>" the name starts after the slash; "< b" gives an empty name.
    std::size_t start = lt + 1;
    if (start < html.size() && html[start] == '/') ++start;
    std::size_t end = start;
    while (end < html.size() && !IsHtmlNameEnd(html[end])) ++end;
    return html.substr(start, end - start);
}

// 1 to 6 for h1 to h6 in either case; "h7" or "header" give 0.
int HeadingLevel(std::string_view name) {
    return name.size() == 2 && (name[0] == 'h' || name[0] == 'H') && name[1] >= '1' && name[1] <= '6' ? name[1] - '0'
                                                                                                        : 0;
}

// Emits the text before each '<', then classifies the tag in a fixed order: comment, declaration,
// stray '<', heading, other end tag, hidden element, title, other start tag.
void ReadHtmlText(std::string_view html, TPageText& out) {
    TTextSink sink(out);
    bool titleTaken = false;
    // Counted rather than flagged so nested headings keep the Headings target until all are
    // closed: "<h1>A<h2>B</h2>C</h1>" counts 1, 2, 1, 0, and C still goes to Headings. The max
    // with 0 absorbs an unmatched end tag.
    int headings = 0;  // open heading elements
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t lt = html.find('<', pos);
        sink.Text(html.substr(pos, (lt == npos ? html.size() : lt) - pos));
        if (lt == npos) break;
        const char next = lt + 1 < html.size() ? html[lt + 1] : '\0';
        // A comment that never ends hides the rest of the page.
        if (html.substr(lt, 4) == "<!--") {
            const std::size_t close = html.find("-->", lt + 4);
            pos = close == npos ? html.size() : close + 3;
            continue;
        }
        if (next == '!' || next == '?') {  // a declaration or processing instruction
            const std::size_t gt = html.find('>', lt);
            pos = gt == npos ? html.size() : gt + 1;
            continue;
        }
        const bool closing = next == '/';
        const std::string_view name = ElementName(html, lt);
        // The '<' is kept as text and scanning resumes right after it, so "a < b" keeps all three
        // words and the sign.
        if (name.empty() || !IsAsciiLetter(name[0])) {  // "a < b": a plain "<"
            sink.Text("<");
            pos = lt + 1;
            continue;
        }
        const std::size_t end = HtmlTagEnd(html, lt);
        pos = end;
        if (HeadingLevel(name) > 0) {
            // Breaking both before and after the switch keeps heading words from joining the words
            // around them in either string.
            sink.Break();
            headings = closing ? std::max(0, headings - 1) : headings + 1;
            sink.SetTarget(headings > 0 ? &out.Headings : &out.Body);
            sink.Break();
            continue;
        }
        if (closing) {
            // End tags of inline elements do not split words.
            if (!OneOf(name, kInlineElements)) sink.Break();
            continue;
        }
        if (OneOf(name, kHiddenElements)) {
            // The element's contents are skipped through its end tag without being read as text.
            pos = HtmlAfterEndTag(html, end, name);
            sink.Break();
            continue;
        }
        if (EqualsNoCase(name, "title")) {
            const std::size_t textEnd = HtmlEndTagStart(html, end, "title");
            // Only the first title is kept, its raw text taken as is between the tags; later
            // titles are skipped, and the target goes back to Headings or Body by the current
            // heading depth.
            if (!titleTaken) {
                sink.SetTarget(&out.Title);
                sink.Text(html.substr(end, textEnd - end));
                sink.SetTarget(headings > 0 ? &out.Headings : &out.Body);
                titleTaken = true;
            }
            // When the end tag's start is the end of the page, scanning stops there.
            pos = textEnd == html.size() ? textEnd : HtmlTagEnd(html, textEnd);
            continue;
        }
        // Any other start tag, such as <p> or <br>, parts words.
        if (!OneOf(name, kInlineElements)) sink.Break();
    }
    TTextSink::Trim(out.Title);
    TTextSink::Trim(out.Headings);
    TTextSink::Trim(out.Body);
}

}  // namespace

// The UTF-8 mark is tested first, and the UTF-16 marks win over any declaration. A page with no
// declaration that is plain ASCII passes IsValidUtf8 and reads as UTF-8.
std::string PageCharset(std::string_view page, std::string_view contentType) {
    if (page.starts_with("\xEF\xBB\xBF")) return "UTF-8";
    if (page.starts_with("\xFE\xFF")) return "UTF-16BE";
    if (page.starts_with("\xFF\xFE")) return "UTF-16LE";
    // The stored copy is read from disk, without the server's header: its
    // own declaration counts first, as in a browser opening the file.
    std::string charset = MetaCharset(page);
    if (charset.empty()) charset = NormalCharset(CharsetParameter(contentType));
    if (charset.empty()) charset = IsValidUtf8(page) ? "UTF-8" : "windows-1252";
    return charset;
}

TPageText ReadPageText(std::string_view page, std::string_view contentType) {
    TPageText out;
    out.Charset = PageCharset(page, contentType);
    std::string decoded;
    std::string_view html = page;
    // Only a UTF-8 page whose bytes validate is used in place; a UTF-8 label over bad bytes goes
    // through the decoder so the bad bytes are replaced. The UTF-8 mark is stripped on both paths.
    if (out.Charset == "UTF-8" && IsValidUtf8(page)) {
        if (html.starts_with("\xEF\xBB\xBF")) html.remove_prefix(3);
    } else {
        // A character set no converter knows is read as UTF-8, bad bytes replaced.
        if (!DecodeCodePageLoosely(page, out.Charset, decoded)) DecodeCodePageLoosely(page, "UTF-8", decoded);
        html = decoded;
        if (html.starts_with("\xEF\xBB\xBF")) html.remove_prefix(3);
    }
    ReadHtmlText(html, out);
    return out;
}

bool IsIndexedPage(std::string_view contentType, std::string_view fileName) {
    // A content type decides alone: "application/xhtml+xml" counts since it holds "html".
    if (!contentType.empty()) return ToLowerAscii(contentType).find("html") != npos;
    const std::size_t dot = fileName.rfind('.');
    // The dot must lie in the last path segment: "dir.v2/page" has a '/' after its dot and is
    // refused.
    if (dot == npos || fileName.find('/', dot) != npos) return false;
    const std::string_view ext = fileName.substr(dot + 1);
    return EqualsNoCase(ext, "htm") || EqualsNoCase(ext, "html") || EqualsNoCase(ext, "xhtml") ||
           EqualsNoCase(ext, "shtml");
}

}  // namespace quarrow
