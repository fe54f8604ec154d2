#include "engine/scan/page_scan.h"

#include "platform/ascii_case.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quarrow {

namespace {

// Hooks that accept every item and know of no stored file.
class TAcceptAll : public TScanHooks {
public:
    bool Found(const TFoundLink&) override { return true; }
    bool LocalFileExists(const std::string&) override { return false; }
};

// Both texts the scan works on are made eight bytes at a time: these run
// over every byte of every page.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;

// 0x20 in every byte of word that is 0 (so "|" makes it a blank).
uint64_t zeroBytesAsBlankBits(uint64_t word) {
    const uint64_t nonZero = ((word & kLowBits) + kLowBits) | word;
    return (~nonZero & kHighBits) >> 2;
}

// 0x20 in every byte of word that is an ASCII capital (so "|" lowers it).
uint64_t capitalBits(uint64_t word) {
    const uint64_t low = word & kLowBits;
    const uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
    const uint64_t aboveZ = low + (0x80 - 'Z' - 1) * kOnes;
    return (atLeastA & ~aboveZ & ~word & kHighBits) >> 2;
}

template <uint64_t (*Bits)(uint64_t), typename Byte>
std::string mapBytes(std::string_view text, Byte byte) {
    std::string out(text.size(), '\0');
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        word |= Bits(word);
        std::memcpy(out.data() + i, &word, 8);
    }
    for (; i < text.size(); ++i) out[i] = byte(text[i]);
    return out;
}

// The text with NUL bytes as blanks.
std::string withoutNulBytes(std::string_view text) {
    return mapBytes<zeroBytesAsBlankBits>(text, [](char c) { return c == '\0' ? ' ' : c; });
}

// The ASCII lower case of text.
std::string lowerCase(std::string_view text) { return mapBytes<capitalBits>(text, LowerAscii); }

bool lowerLetter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

TScanResult ScanPage(std::string_view text, const TScanSettings& settings, TScanHooks& hooks) {
    TPageScan scan(text, settings, hooks);
    return scan.Run();
}

TScanResult ScanPage(std::string_view text, const TScanSettings& settings) {
    TAcceptAll hooks;
    return ScanPage(text, settings, hooks);
}

TPageScan::TPageScan(std::string_view text, const TScanSettings& settings, TScanHooks& hooks)
    : m_settings(settings),
      m_hooks(hooks),
      m_text(text),
      m_copy(withoutNulBytes(text)),
      m_lower(lowerCase(m_copy)),
      m_context(MakePageContext(settings.URL)),
      m_tagEnd(m_lower, ">"),
      m_valueEnd(m_lower, ">"),
      m_valueDouble(m_lower, "\""),
      m_valueSingle(m_lower, "'"),
      m_nextGt(m_lower, ">"),
      m_styleName(m_lower, "style"),
      m_nextLt(m_lower, "<"),
      m_base(settings.Base) {
    m_translation.Translate = settings.Translate;
    m_translation.Method = settings.Method;
    m_translation.SchemeText = m_context.SchemeText;
    m_translation.BaseDir = m_context.BaseDir;
    m_translation.HostText = m_context.HostText;
    m_translation.Root = settings.Root;
    m_translation.DefaultDoc = settings.DefaultDoc;
    m_translation.Depth = settings.Depth;
    m_exists = [this](const std::string& path) { return m_hooks.LocalFileExists(path); };
    for (const TTagEntry& entry : TagTable) {
        Needle(entry.First);
        if (!entry.Second.empty()) Needle(entry.Second);
    }
    if (settings.Write) m_out.reserve(m_copy.size() + m_copy.size() / 8);
}

TScanResult TPageScan::Run() {
    if (m_settings.WholeScript) {
        m_entry = -1;
        if (m_settings.EnableScript) ScanScript(0, m_copy.size());
    } else if (m_settings.WholeStyleSheet) {
        m_entry = -1;
        ScanStyleSheet(0, m_copy.size());
    } else {
        TagLoop();
    }
    CopyRest();
    TScanResult result;
    result.Output = std::move(m_out);
    result.Changed = m_changed;
    result.Base = std::move(m_base);
    result.Links = std::move(m_links);
    return result;
}

void TPageScan::TagLoop() {
    std::size_t searchedFrom = npos;  // the last search for a tag, and its answer
    TTagHit hit;
    while (!m_stop) {
        // Style attributes between two tags do not search for the next tag again.
        if (searchedFrom == npos || m_pos < searchedFrom || (hit.Entry >= 0 && m_pos > hit.Pos)) {
            hit = FindNextTag(m_lower, m_pos);
            searchedFrom = m_pos;
        }
        // A style attribute of a tag outside the table, before the next
        // table entry (the entries read their own tags' style attributes).
        const std::size_t style = NextStyleAttribute(m_pos, hit.Entry < 0 ? npos : hit.Pos);
        if (style != npos) {
            m_entry = -1;
            const TValue value = ReadValue(m_lower.find('=', style) + 1);
            if (value.Present()) HandleNamedValue({value, TValueForm::StyleText});
            m_pos = std::max(m_pos, value.Present() ? value.End : style + 5);
            continue;
        }
        if (hit.Entry < 0) break;
        m_entry = hit.Entry;
        if (TagEntry(hit.Entry).Block) HandleBlock(hit.Pos);
        else HandleAttributes(hit.Pos);
        if (m_pos <= hit.Pos) m_pos = hit.Pos + 1;  // every occurrence is looked at once
    }
}

// Comments, script blocks and input tags: everything up to the end marker
// is one block; tags inside it are not looked at.
void TPageScan::HandleBlock(std::size_t at) {
    const TTagEntry& entry = TagEntry(m_entry);
    const std::size_t from = at + entry.Prefix.size();
    std::size_t end = Needle(entry.First).Find.From(from);
    std::size_t endLength = entry.First.size();
    std::size_t blockStart = from;
    bool scan = true;
    if (!entry.Second.empty()) {
        const std::size_t second = Needle(entry.Second).Find.From(from);
        if (second != npos && (end == npos || second < end)) {
            blockStart = second;
            if (entry.Kind == TTagKind::Comment) {
                end = second;
                endLength = entry.Second.size();
            }
        } else {
            scan = false;  // an input tag without an event attribute
        }
    }
    if (entry.Kind == TTagKind::Script && scan && m_settings.EnableScript && end != npos) ScanScript(blockStart, end);
    if (entry.Kind == TTagKind::Style && end != npos) {
        // The sheet begins after the style tag itself.
        const std::size_t gt = m_tagEnd.From(from);
        if (gt != npos && gt < end) ScanStyleSheet(gt + 1, end);
    }
    if (end == npos) {
        CopyRest();
        m_stop = true;
        return;
    }
    m_pos = end + endLength;
    CopyTo(m_pos);
}

void TPageScan::HandleAttributes(std::size_t at) {
    const TTagEntry& entry = TagEntry(m_entry);
    const std::size_t from = at + entry.Prefix.size();
    if (m_entry == tiAnchor && from < m_lower.size()) {
        const char third = m_lower[from];
        if (lowerLetter(third) && third != 'p' && third != 'r') {  // another tag: abbr, address, ...
            m_pos = from;
            return;
        }
    }
    const std::size_t tagEnd = m_tagEnd.From(from);
    // A link tag's rel tells a resource of the page from another document.
    m_linkToDocument = false;
    if (m_entry == tiLink) {
        const TValue rel = ReadAttribute("rel", from, tagEnd, false, false);
        m_linkToDocument =
            rel.Present() && !LinkRelIsResource(std::string_view(m_lower).substr(rel.Start, rel.End - rel.Start));
    }
    // The attributes read by their names, in the order they stand.
    std::vector<TNamedValue> named;
    if (entry.Kind != TTagKind::Base && entry.Kind != TTagKind::Value && entry.Kind != TTagKind::Option)
        named = ReadLinkAttributes(from, tagEnd);
    if (m_entry >= kTagCount) {
        if (named.empty()) m_pos = from;
        else HandleTagValues(named, npos);
        return;
    }
    const bool image = m_entry == tiImage;
    TValue first = ReadAttribute(entry.First, from, tagEnd, image, false);
    TValue second;
    if (!entry.Second.empty()) second = ReadAttribute(entry.Second, from, tagEnd, image, m_entry == tiApplet);
    // The entry's own attributes come first where the two readings meet.
    std::erase_if(named, [&](const TNamedValue& v) {
        auto overlaps = [&](const TValue& own) {
            return own.Present() && v.Value.Start < own.End && own.Start < v.Value.End;
        };
        return overlaps(first) || overlaps(second);
    });
    if (!first.Present() && !second.Present()) {
        if (named.empty()) m_pos = from;
        else HandleTagValues(named, npos);
        return;
    }
    if (!first.Present()) {
        first = second;
        second = TValue();
    } else if (second.Present() && second.Start < first.Start && entry.Kind == TTagKind::Resource) {
        std::swap(first, second);
    }
    if (entry.Kind == TTagKind::Applet) {
        m_code = second.Present() ? m_copy.substr(second.Start, second.End - second.Start) : std::string();
        m_codeBase.clear();
        m_codeBaseDepth = 0;
    }

    HandleTagValues(named, first.Start);
    CopyTo(entry.Kind == TTagKind::Base ? at : first.Start);
    m_pos = first.Start;
    switch (entry.Kind) {
    case TTagKind::Base:
        HandleBase(first);
        return;
    case TTagKind::Value:
    case TTagKind::Option:
        ScanValueList(first.Start, first.End);
        m_pos = first.End;
        return;
    default:
        break;
    }

    if (entry.Kind == TTagKind::Page && first.End - first.Start >= 11 &&
        m_lower.compare(first.Start, 11, "javascript:") == 0) {
        const std::size_t script = first.Start + 11;
        const std::size_t gt = m_nextGt.From(script);
        if (gt == npos) {
            CopyRest();
            m_stop = true;
            return;
        }
        if (m_settings.EnableScript) ScanScript(script, gt);
        m_pos = gt;
        return;
    }

    m_folderLink = entry.Kind == TTagKind::Applet && !m_code.empty();
    HandleLink(first.Start, first.End, false);
    m_folderLink = false;
    m_pos = first.End;
    if (second.Present() && m_entry != tiApplet && second.Start >= first.End) {
        HandleTagValues(named, second.Start);
        CopyTo(second.Start);
        HandleLink(second.Start, second.End, false);
        m_pos = second.End;
    }
    HandleTagValues(named, npos);
}

// Handles, in order, the values read by name that start before `before` and
// after everything handled so far; the handled ones leave the list.
void TPageScan::HandleTagValues(std::vector<TNamedValue>& values, std::size_t before) {
    auto next = values.begin();
    for (; next != values.end() && next->Value.Start < before; ++next) {
        if (next->Value.Start < std::max(m_pos, m_written)) continue;
        HandleNamedValue(*next);
        m_pos = std::max(m_pos, next->Value.End);
    }
    values.erase(values.begin(), next);
}

// Finds the attribute name after the tag (a find inside a longer name is
// repeated once; for images "dynsrc" counts as "src"), checks for "=" and
// reads the value. An attribute that starts after the tag's ">" is not the
// tag's.
TPageScan::TValue TPageScan::ReadAttribute(std::string_view name, std::size_t from, std::size_t tagEnd, bool imageEntry,
                                           bool appletCode) {
    TNeedle& needle = Needle(name);
    std::size_t found = needle.Find.From(from);
    if (appletCode && found != npos && m_lower.compare(found, 8, "codebase") == 0)
        found = needle.AfterCodeBase.From(found + 8);
    // A find inside a longer name ("xhref", "srcset") or one that no "="
    // follows (a word of a style attribute, "background:url(...)") is not
    // the attribute: the search goes on inside the tag.
    auto isTheAttribute = [&](std::size_t at) {
        const char before = at > 0 ? m_lower[at - 1] : ' ';
        if (lowerLetter(before) && !(imageEntry && before == 'n')) return false;
        std::size_t p = at + name.size();
        while (p < m_lower.size() && IsBlank(p)) ++p;
        return p < m_lower.size() && m_lower[p] == '=';
    };
    // The answer is kept, so that tags asking from advancing places read
    // each find once.
    TNeedle::TQualified& memo = needle.Qualified[imageEntry ? 1 : 0];
    if (found != npos && memo.From != npos && found >= memo.From && (memo.At == npos || found <= memo.At)) {
        found = memo.At;
    } else if (found != npos) {
        const std::size_t start = found;
        while (found != npos && !isTheAttribute(found)) found = needle.Retry.From(found + 1);
        memo = {start, found};
    }
    if (found == npos || (tagEnd != npos && found > tagEnd)) return {};
    if (needle.CachedAt == found) return needle.CachedValue;

    std::size_t p = found + name.size();
    while (p < m_lower.size() && IsBlank(p)) ++p;
    TValue value;
    if (p < m_lower.size() && m_lower[p] == '=') value = ReadValue(p + 1);
    needle.CachedAt = found;
    needle.CachedValue = value;
    return value;
}

// A quoted value ends at its closing quote, a ">" or the end of the text; an
// unquoted one at a blank, a ">" or the end. A quote left at the end of a
// value that did not end at its closing quote is not part of it.
TPageScan::TValue TPageScan::ReadValue(std::size_t pos) {
    const std::size_t size = m_copy.size();
    while (pos < size && IsBlank(pos)) ++pos;
    if (pos >= size) return {};
    TValue value;
    const char c = m_copy[pos];
    if (c == '"' || c == '\'') {
        ++pos;
        while (pos < size && IsBlank(pos)) ++pos;
        value.Start = pos;
        const std::size_t quote = (c == '"' ? m_valueDouble : m_valueSingle).From(pos);
        const std::size_t end = std::min({quote, m_valueEnd.From(pos), size});
        value.End = end;
        if (end == quote) return value;
    } else {
        value.Start = pos;
        while (pos < size && !IsBlank(pos) && m_copy[pos] != '>') ++pos;
        value.End = pos;
    }
    if (value.End > value.Start && (m_copy[value.End - 1] == '"' || m_copy[value.End - 1] == '\'')) --value.End;
    return value;
}

// The base tag sets the address later relative links are resolved against,
// and is left out of the copy.
void TPageScan::HandleBase(const TValue& value) {
    std::string base = m_copy.substr(value.Start, value.End - value.Start);
    ResolveBase(base);
    m_base = std::move(base);
    const std::size_t gt = m_nextGt.From(value.Start);
    if (gt == npos) {
        CopyRest();
        m_stop = true;
        return;
    }
    m_pos = gt + 1;
    m_written = std::max(m_written, m_pos);
}

TPageScan::TNeedle& TPageScan::Needle(std::string_view text) {
    for (TNeedle& needle : m_needles)
        if (needle.Text == text) return needle;
    return m_needles.emplace_back(m_lower, text);
}

void TPageScan::CopyTo(std::size_t pos) {
    pos = std::min(pos, m_copy.size());
    if (pos <= m_written) return;
    if (m_settings.Write) m_out.append(m_text.substr(m_written, pos - m_written));
    m_written = pos;
}

void TPageScan::CopyRest() { CopyTo(m_copy.size()); }

bool TPageScan::IsBlank(std::size_t pos) const {
    const char c = m_copy[pos];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace quarrow
