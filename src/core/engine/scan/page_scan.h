#pragma once
// The state of one page scan behind ScanPage (page_scanner.h). The work is
// split by role: the tag loop with its block and attribute entries
// (page_scanner.cpp), script text and value lists (script_scanner.cpp),
// style sheet text, candidate lists and the attributes read by name
// (style_scanner.cpp), and the handling of one link with its translation
// (link_handler.cpp).
#include "engine/scan/link_translation.h"
#include "engine/scan/page_scanner.h"
#include "engine/scan/text_find.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class TPageScan {
public:
    TPageScan(std::string_view text, const TScanSettings& settings, TScanHooks& hooks);
    TPageScan(const TPageScan&) = delete;
    TPageScan& operator=(const TPageScan&) = delete;

    TScanResult Run();

private:
    static constexpr std::size_t npos = std::string_view::npos;

    // An attribute value: the text [Start, End) of the copy.
    struct TValue {
        std::size_t Start = npos;
        std::size_t End = npos;
        bool Present() const { return Start != npos && End > Start; }
    };

    // An attribute name or end marker searched for again and again. Each
    // kind of search has its own memory, so each sees advancing positions:
    // the first find after a tag, the find after a "codebase" that is not
    // "code", and the repeat after a find inside a longer name. The value
    // last read for the attribute at a given place is kept too.
    struct TNeedle {
        TNeedle(std::string_view lower, std::string_view text)
            : Text(text), Find(lower, text), AfterCodeBase(lower, text), Retry(lower, text) {}
        std::string_view Text;
        TForwardFind Find;
        TForwardFind AfterCodeBase;
        TForwardFind Retry;
        std::size_t CachedAt = npos;
        TValue CachedValue;
        // The first find at or after From that is the attribute itself
        // (not part of a longer name, followed by "="), at At; npos: none.
        // One for image tags (where "dynsrc" counts) and one for the rest.
        struct TQualified {
            std::size_t From = npos;
            std::size_t At = npos;
        };
        TQualified Qualified[2];
    };

    // An attribute read by its whole name, with the form of its value.
    struct TNamedValue {
        TValue Value;
        TValueForm Form = TValueForm::Link;
    };

    // --- page_scanner.cpp ---
    void TagLoop();
    void HandleTagValues(std::vector<TNamedValue>& values, std::size_t before);
    void HandleBlock(std::size_t at);
    void HandleAttributes(std::size_t at);
    TValue ReadAttribute(std::string_view name, std::size_t from, std::size_t tagEnd, bool imageEntry, bool appletCode);
    TValue ReadValue(std::size_t pos);
    void HandleBase(const TValue& value);
    TNeedle& Needle(std::string_view text);
    void CopyTo(std::size_t pos);
    void CopyRest();
    bool IsBlank(std::size_t pos) const;

    // --- script_scanner.cpp ---
    void ScanScript(std::size_t start, std::size_t end);
    void ScanQuotedNames(std::size_t start, std::size_t end, char quote);
    void ScanValueList(std::size_t start, std::size_t end);
    bool ValueSeparator(std::size_t pos) const;

    // --- style_scanner.cpp ---
    void ScanStyleSheet(std::size_t start, std::size_t end);
    std::size_t HandleStyleUrl(std::size_t pos, std::size_t end);
    std::size_t HandleStyleImport(std::size_t pos, std::size_t end);
    void ScanCandidateList(std::size_t start, std::size_t end);
    std::vector<TNamedValue> ReadLinkAttributes(std::size_t from, std::size_t tagEnd);
    std::size_t NextStyleAttribute(std::size_t from, std::size_t before);
    bool InsideTag(std::size_t pos);
    void HandleNamedValue(const TNamedValue& value);

    // --- link_handler.cpp ---
    void HandleLink(std::size_t start, std::size_t end, bool fromScript);
    bool MakeItem(std::string url, std::size_t start, std::size_t end, bool fromScript);
    void ResolveBase(std::string& value) const;
    TTagKind EntryKind() const;
    std::string StoredNameSuffix(const std::string& address);
    bool EntryConsumesLevel() const;

    const TScanSettings& m_settings;
    TScanHooks& m_hooks;
    std::string_view m_text;  // the text as given: what the copy is made of, byte for byte
    std::string m_copy;       // the text as written, NUL bytes as blanks: values are cut from it
    std::string m_lower;  // the same, lower-cased; every search runs on it
    TPageContext m_context;
    TTranslation m_translation;
    std::function<bool(const std::string&)> m_exists;
    std::deque<TNeedle> m_needles;  // a deque: references stay valid as it grows
    TForwardFind m_tagEnd;          // ">" closing a tag
    TForwardFind m_valueEnd;        // ">" ending an attribute value
    TForwardFind m_valueDouble;     // quotes ending a quoted value
    TForwardFind m_valueSingle;
    TForwardFind m_nextGt;          // ">" after a "javascript:" link or a base tag
    TForwardFind m_styleName;       // "style", perhaps an attribute of a tag outside the table
    TForwardFind m_nextLt;          // "<" after a tag's name: the tag ends there at the latest
    std::size_t m_bracketAt = 0;    // the last "<" or ">" before m_bracketAt (npos: none) is m_bracket
    std::size_t m_bracket = npos;

    std::size_t m_pos = 0;      // scan position
    std::size_t m_written = 0;  // everything before it is in m_out (or dropped)
    bool m_stop = false;        // the tag loop ends
    int m_entry = -1;           // table entry being handled; -1 in a whole script file

    std::string m_base;         // the page's base address
    std::string m_code;         // the applet's code value, held aside
    std::string m_codeBase;     // the current applet's code base and its depth
    int m_codeBaseDepth = 0;
    bool m_folderLink = false;  // the link being handled is an applet's code base
    std::string m_override;     // address rebuilt from a link that climbs above the root
    bool m_accepted = false;    // an item was made for the current link and accepted
    bool m_inStyle = false;     // the links being handled are in style sheet text
    bool m_linkToDocument = false;  // the link tag being handled names another document (rel=next, ...)

    std::string m_out;
    bool m_changed = false;
    std::vector<TFoundLink> m_links;
};

}  // namespace quarrow
