/*
 * Defines the tag table and the tags beside it, says which attributes each entry's tags are also
 * read for, sorts link rel values into resources and pages, and finds the nearest tag prefix in
 * lower-cased text. TagEntry numbers the table's entries from 0 and the extra ones from kTagCount
 * on, and both the index and FindNextTag go through it. FindNextTag relies on an index keyed on
 * the byte after "<", built once, that lists the extra entries first so a longer prefix such as
 * "<audio" is tried before "<a".
 */
#include "engine/scan/tag_table.h"

#include "platform/ascii_case.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarrow {

// Entries sharing a second byte are tried in array order, so "<applet" (1) must stay before "<a"
// (2), which would otherwise take every applet tag.
const std::array<TTagEntry, kTagCount> TagTable = {{
    {"<im", false, "src", "lowsrc", TTagKind::Resource, true},
    {"<applet", false, "codebase", "code", TTagKind::Applet, true},
    {"<a", false, "href", "", TTagKind::Page, true},
    {"<!--", true, "->", "-!>", TTagKind::Comment, true},
    {"<script", true, "/script>", "", TTagKind::Script, true},
    {"<input", true, ">", "onclick", TTagKind::Script, true},
    {"<body", false, "background", "", TTagKind::Resource, true},
    {"<frame", false, "src", "", TTagKind::Page, false},
    {"<bgsound", false, "src", "", TTagKind::Resource, true},
    {"<embed", false, "src", "", TTagKind::Resource, true},
    {"<iframe", false, "src", "", TTagKind::Page, false},
    {"<link", false, "href", "", TTagKind::Page, false},
    {"<object", false, "codebase", "", TTagKind::Resource, true},
    {"<table", false, "background", "", TTagKind::Resource, true},
    {"<td", false, "background", "", TTagKind::Resource, true},
    {"<th", false, "background", "", TTagKind::Resource, true},
    {"<base", false, "href", "", TTagKind::Base, true},
    {"<param", false, "value", "", TTagKind::Value, true},
    {"<option", false, "value", "", TTagKind::Option, true},
    {"<meta", false, "url", "", TTagKind::Page, true},
}};

// Their attributes are read by name (LinkAttributes); First and Second name
// them for the reader. The style block ends at its closing tag.
const std::array<TTagEntry, kExtraTagCount> ExtraTagTable = {{
    {"<style", true, "</style", "", TTagKind::Style, true},
    {"<video", false, "src", "poster", TTagKind::Resource, true},
    {"<audio", false, "src", "", TTagKind::Resource, true},
    {"<source", false, "src", "srcset", TTagKind::Resource, true},
    {"<track", false, "src", "", TTagKind::Resource, true},
}};

// index must lie in [0, kAllTagCount); for example 22 gives ExtraTagTable[22 - 20], the "<audio"
// entry.
const TTagEntry& TagEntry(int index) {
    return index < kTagCount ? TagTable[static_cast<std::size_t>(index)]
                             : ExtraTagTable[static_cast<std::size_t>(index - kTagCount)];
}

// The spans point at static arrays, so they stay valid after the call; every entry not named
// below, the style block included, gets the style attribute alone.
std::span<const TLinkAttribute> LinkAttributes(int entry) {
    static constexpr TLinkAttribute kStyle[] = {{"style", TValueForm::StyleText}};
    static constexpr TLinkAttribute kImage[] = {{"srcset", TValueForm::CandidateList}, {"style", TValueForm::StyleText}};
    static constexpr TLinkAttribute kObject[] = {{"data", TValueForm::Link}, {"style", TValueForm::StyleText}};
    static constexpr TLinkAttribute kVideo[] = {
        {"src", TValueForm::Link}, {"poster", TValueForm::Link}, {"style", TValueForm::StyleText}};
    static constexpr TLinkAttribute kSource[] = {
        {"src", TValueForm::Link}, {"srcset", TValueForm::CandidateList}, {"style", TValueForm::StyleText}};
    static constexpr TLinkAttribute kMedia[] = {{"src", TValueForm::Link}, {"style", TValueForm::StyleText}};
    switch (entry) {
    case tiImage: return kImage;
    case tiObject: return kObject;
    case tiVideo: return kVideo;
    case tiSource: return kSource;
    case tiAudio:
    case tiTrack: return kMedia;
    default: return kStyle;
    }
}

bool LinkRelIsResource(std::string_view rel) {
    static constexpr std::string_view kResources[] = {
        "stylesheet", "icon", "apple-touch-icon", "apple-touch-icon-precomposed", "apple-touch-startup-image",
        "mask-icon", "fluid-icon", "preload", "modulepreload", "manifest"};
    constexpr std::string_view kBlanks = " \t\r\n\f";
    // Tells a rel with no words apart from one whose words all name documents.
    bool anyWord = false;
    std::size_t start = rel.find_first_not_of(kBlanks);
    while (start != std::string_view::npos) {
        // find_first_of gives npos for the last word; the min turns it into the end of rel.
        const std::size_t end = std::min(rel.find_first_of(kBlanks, start), rel.size());
        const std::string_view word = rel.substr(start, end - start);
        anyWord = true;
        for (const std::string_view resource : kResources)
            if (EqualsNoCase(word, resource)) return true;
        start = rel.find_first_not_of(kBlanks, end);
    }
    // "Stylesheet preload" returns true at its first word, "next" returns false, and "" or "  "
    // never enters the loop and returns true.
    return !anyWord;
}

namespace {

// For each byte that may follow "<", the entries whose prefix continues with
// it: the tags beside the table first (so "<audio" is not taken for "<a"),
// then the table's in order.
struct SecondByteIndex {
    // One list per possible byte after "<", indexed as an unsigned char.
    std::array<std::vector<int>, 256> Entries;
    SecondByteIndex() {
        // The extra entries go in first, so within one list they are tried before the table's.
        for (int i = kTagCount; i < kAllTagCount; ++i) Entries[static_cast<unsigned char>(TagEntry(i).Prefix[1])].push_back(i);
        for (int i = 0; i < kTagCount; ++i) Entries[static_cast<unsigned char>(TagEntry(i).Prefix[1])].push_back(i);
    }
};

const SecondByteIndex& secondByteIndex() {
    // A function-local static, built on the first call only and initialised once even when several
    // threads call it.
    static const SecondByteIndex index;
    return index;
}

}  // namespace

TTagHit FindNextTag(std::string_view lower, std::size_t from) {
    // Every prefix begins with "<", so the first "<" at which some prefix
    // matches is the nearest occurrence of all entries together.
    const SecondByteIndex& index = secondByteIndex();
    const char* const data = lower.data();
    const std::size_t size = lower.size();
    std::size_t pos = from;
    while (pos + 1 < size) {
        // Only size - pos - 1 bytes are searched, so a "<" in the last byte is never found and
        // data[pos + 1] below stays in range.
        const void* hit = std::memchr(data + pos, '<', size - pos - 1);
        if (!hit) break;
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        for (const int entry : index.Entries[static_cast<unsigned char>(data[pos + 1])]) {
            const std::string_view prefix = TagEntry(entry).Prefix;
            if (lower.compare(pos, prefix.size(), prefix) == 0) return {pos, entry};
        }
        // No prefix matches at this "<": the search goes on from the next byte.
        ++pos;
    }
    // The default hit: Pos npos and Entry -1.
    return {};
}

}  // namespace quarrow
