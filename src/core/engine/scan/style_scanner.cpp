// Links that the tag table's attribute rules do not reach: style sheet text
// (a whole sheet, a style block, a style attribute), the candidate lists of
// image sources, and the attributes a tag is read for by name.
#include "engine/scan/page_scan.h"

#include <algorithm>

namespace quarrow {

namespace {

bool letter(char c) { return c >= 'a' && c <= 'z'; }

bool cssBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A character that may stand in a property or function name: "url(" after
// one of them is another function ("myurl(").
bool nameChar(char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

constexpr std::string_view kQuotEntity = "&quot;";

}  // namespace

// Style sheet text: every url() value and every address an @import names
// ("@import "x.css"", "@import url(x.css)"). Comments and strings are passed
// over; everything else is copied as it is.
void TPageScan::ScanStyleSheet(std::size_t start, std::size_t end) {
    end = std::min(end, m_lower.size());
    const std::string_view text(m_lower.data(), end);  // searches stop at the end of the sheet
    const bool wasInStyle = m_inStyle;
    m_inStyle = true;
    std::size_t pos = start;
    while (pos < end) {
        const char c = m_lower[pos];
        if (c == '/' && pos + 1 < end && m_lower[pos + 1] == '*') {
            const std::size_t close = text.find("*/", pos + 2);
            pos = close == npos ? end : close + 2;
        } else if (c == '"' || c == '\'') {
            // A string: it ends at its quote or the end of its line.
            std::size_t p = pos + 1;
            while (p < end && m_lower[p] != c && m_lower[p] != '\n') p += m_lower[p] == '\\' ? 2 : 1;
            pos = std::min(p + 1, end);
        } else if (c == 'u' && m_lower.compare(pos, 4, "url(") == 0 && pos + 4 <= end &&
                   (pos == start || !nameChar(m_lower[pos - 1]))) {
            pos = HandleStyleUrl(pos + 4, end);
        } else if (c == '@' && m_lower.compare(pos, 7, "@import") == 0 && pos + 7 <= end) {
            pos = HandleStyleImport(pos + 7, end);
        } else {
            ++pos;
        }
    }
    m_inStyle = wasInStyle;
}

// The value of a url() whose "(" ends just before pos: quoted, quoted with
// "&quot;" (in a style attribute), or bare up to the ")" or a blank. Returns
// where the scan goes on.
std::size_t TPageScan::HandleStyleUrl(std::size_t pos, std::size_t end) {
    const std::string_view text(m_lower.data(), end);
    while (pos < end && cssBlank(m_lower[pos])) ++pos;
    if (pos >= end) return end;
    std::size_t valueStart = pos;
    std::size_t valueEnd;
    const char c = m_lower[pos];
    if (c == '"' || c == '\'') {
        valueStart = pos + 1;
        valueEnd = std::min(text.find(c, valueStart), end);
    } else if (m_lower.compare(pos, kQuotEntity.size(), kQuotEntity) == 0) {
        valueStart = pos + kQuotEntity.size();
        valueEnd = std::min(text.find(kQuotEntity, valueStart), end);
    } else {
        valueEnd = valueStart;
        while (valueEnd < end && m_lower[valueEnd] != ')' && !cssBlank(m_lower[valueEnd])) ++valueEnd;
    }
    while (valueStart < valueEnd && cssBlank(m_lower[valueStart])) ++valueStart;
    if (valueEnd > valueStart) HandleLink(valueStart, valueEnd, false);
    const std::size_t close = text.find(')', valueEnd);
    return close == npos ? std::min(valueEnd + 1, end) : close + 1;
}

// What follows "@import": a quoted address, or a url() that the scan finds
// next by itself.
std::size_t TPageScan::HandleStyleImport(std::size_t pos, std::size_t end) {
    while (pos < end && cssBlank(m_lower[pos])) ++pos;
    if (pos >= end) return end;
    const char c = m_lower[pos];
    if (c != '"' && c != '\'') return pos;
    const std::size_t valueStart = pos + 1;
    std::size_t valueEnd = valueStart;
    while (valueEnd < end && m_lower[valueEnd] != c && m_lower[valueEnd] != '\n') ++valueEnd;
    if (valueEnd > valueStart) HandleLink(valueStart, valueEnd, false);
    return std::min(valueEnd + 1, end);
}

// A candidate list ("a.png 1x, b.png 2x", "s.jpg 480w, l.jpg 1080w"): each
// candidate is an address up to a blank, followed by its size up to the
// next ",". An address that ends with "," stands alone; the commas go.
void TPageScan::ScanCandidateList(std::size_t start, std::size_t end) {
    std::size_t pos = start;
    while (pos < end) {
        while (pos < end && (cssBlank(m_lower[pos]) || m_lower[pos] == ',')) ++pos;
        if (pos >= end) break;
        const std::size_t urlStart = pos;
        while (pos < end && !cssBlank(m_lower[pos])) ++pos;
        std::size_t urlEnd = pos;
        bool alone = false;
        while (urlEnd > urlStart && m_lower[urlEnd - 1] == ',') {
            --urlEnd;
            alone = true;
        }
        if (urlEnd > urlStart) HandleLink(urlStart, urlEnd, false);
        if (alone) continue;
        // The size, up to the "," that ends the candidate (none in brackets).
        int depth = 0;
        while (pos < end && !(m_lower[pos] == ',' && depth == 0)) {
            if (m_lower[pos] == '(') ++depth;
            else if (m_lower[pos] == ')' && depth > 0) --depth;
            ++pos;
        }
    }
}

// The tag's attributes from `from` up to its ">" (tagEnd), each name read
// whole: the values of those the entry is read for (LinkAttributes), in the
// order they stand. A quoted value may not hold a ">", as everywhere in the
// scanner.
std::vector<TPageScan::TNamedValue> TPageScan::ReadLinkAttributes(std::size_t from, std::size_t tagEnd) {
    std::vector<TNamedValue> values;
    const std::span<const TLinkAttribute> wanted = LinkAttributes(m_entry);
    // A tag that no ">" ends is not read by name, and a "<" ends a tag here:
    // no tag makes the reading run far ahead.
    if (tagEnd == npos) return values;
    constexpr std::size_t kLongTag = 1024;  // past this, look for the "<"
    const std::size_t limit = tagEnd - from > kLongTag ? std::min(tagEnd, m_nextLt.From(from)) : tagEnd;
    // Most tags name none of these: they are not read name by name.
    const std::string_view tag(m_lower.data() + from, limit > from ? limit - from : 0);
    if (std::none_of(wanted.begin(), wanted.end(), [tag](const TLinkAttribute& a) { return tag.find(a.Name) != npos; }))
        return values;
    std::size_t pos = from;
    while (pos < limit) {
        while (pos < limit && (IsBlank(pos) || m_lower[pos] == '/')) ++pos;
        const std::size_t nameStart = pos;
        while (pos < limit && !IsBlank(pos) && m_lower[pos] != '=' && m_lower[pos] != '/') ++pos;
        const std::string_view name(m_lower.data() + nameStart, pos - nameStart);
        while (pos < limit && IsBlank(pos)) ++pos;
        if (pos >= limit || m_lower[pos] != '=') {
            if (pos == nameStart) ++pos;
            continue;
        }
        ++pos;
        while (pos < limit && IsBlank(pos)) ++pos;
        const TValue value = ReadValue(pos);
        // Past the value: its closing quote, or its first blank.
        if (pos < limit && (m_lower[pos] == '"' || m_lower[pos] == '\'')) {
            const std::size_t quote = std::string_view(m_lower.data(), limit).find(m_lower[pos], pos + 1);
            pos = std::min(quote == npos ? limit : quote + 1, limit);
        } else {
            while (pos < limit && !IsBlank(pos)) ++pos;
        }
        for (const TLinkAttribute& attribute : wanted)
            if (attribute.Name == name && value.Present()) values.push_back({value, attribute.Form});
    }
    return values;
}

// The next "style" at or after from (and before `before`) that is the name
// of an attribute: after a blank or a quote, followed by "=", inside a tag.
std::size_t TPageScan::NextStyleAttribute(std::size_t from, std::size_t before) {
    for (std::size_t at = m_styleName.From(from); at != npos && at < before; at = m_styleName.From(at + 1)) {
        if (at == 0) continue;
        const char previous = m_lower[at - 1];
        if (!IsBlank(at - 1) && previous != '"' && previous != '\'') continue;
        std::size_t p = at + 5;
        while (p < m_lower.size() && IsBlank(p)) ++p;
        if (p < m_lower.size() && m_lower[p] == '=' && InsideTag(at)) return at;
    }
    return npos;
}

// True when the nearest "<" or ">" before pos is a "<" that opens a tag. The
// last answer is kept, so asking for advancing places reads the text once.
bool TPageScan::InsideTag(std::size_t pos) {
    if (pos < m_bracketAt) {
        m_bracketAt = 0;
        m_bracket = npos;
    }
    std::size_t bracket = m_bracket;
    for (std::size_t p = pos; p > m_bracketAt;) {
        --p;
        if (m_lower[p] == '<' || m_lower[p] == '>') {
            bracket = p;
            break;
        }
    }
    m_bracketAt = pos;
    m_bracket = bracket;
    return bracket != npos && m_lower[bracket] == '<' && bracket + 1 < m_lower.size() && letter(m_lower[bracket + 1]);
}

void TPageScan::HandleNamedValue(const TNamedValue& value) {
    switch (value.Form) {
    case TValueForm::Link: HandleLink(value.Value.Start, value.Value.End, false); break;
    case TValueForm::CandidateList: ScanCandidateList(value.Value.Start, value.Value.End); break;
    case TValueForm::StyleText: ScanStyleSheet(value.Value.Start, value.Value.End); break;
    }
}

}  // namespace quarrow
