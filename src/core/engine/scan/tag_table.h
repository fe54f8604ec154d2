#pragma once
// The tag table of the page scanner and the nearest-entry scan over it. The
// scanner builds no document tree: it looks for the beginnings of these tags
// in the lower-cased text and cuts attribute values out by simple rules.
// Prefixes match as prefixes, so "<im" also finds "<image" and "<a" also
// finds "<area"; when two entries start at the same place the lower entry
// wins ("<applet" before "<a").
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace quarrow {

// What a table entry leads to.
enum class TTagKind {
    Comment = 0,   // skipped whole
    Resource = 1,  // embedded resource (image, sound, background, object)
    Page = 2,      // page link (anchor, frame, link tag, refresh)
    Applet = 3,    // applet code base and code
    Base = 4,      // base address of the page
    Script = 5,    // script text
    Value = 6,     // applet parameter value
    Option = 7,    // option value of a form
    Style = 8,     // style sheet text (a style block)
};

struct TTagEntry {
    std::string_view Prefix;  // lower case, begins with "<"
    bool Block;               // comment, script block, input tag
    std::string_view First;   // first attribute, or the end marker of a block
    std::string_view Second;  // second attribute, or a block's alternative end marker or event attribute
    TTagKind Kind;
    bool ConsumesLevel;       // following the link uses up one link level
};

inline constexpr int kTagCount = 20;

// Named positions in the table.
enum TTagIndex : int {
    tiImage = 0,
    tiApplet = 1,
    tiAnchor = 2,
    tiComment = 3,
    tiScript = 4,
    tiInput = 5,
    tiBody = 6,
    tiFrame = 7,
    tiBgSound = 8,
    tiEmbed = 9,
    tiIFrame = 10,
    tiLink = 11,
    tiObject = 12,
    tiTable = 13,
    tiTableData = 14,
    tiTableHeader = 15,
    tiBase = 16,
    tiParam = 17,
    tiOption = 18,
    tiMeta = 19,
};

extern const std::array<TTagEntry, kTagCount> TagTable;

// Tags found beside the table: style blocks and the media tags. Their
// entries are numbered after the table's; a prefix that another prefix
// begins ("<audio", "<a") is found as the longer tag.
inline constexpr int kExtraTagCount = 5;
inline constexpr int kAllTagCount = kTagCount + kExtraTagCount;

enum TExtraTagIndex : int {
    tiStyle = kTagCount,
    tiVideo,
    tiAudio,
    tiSource,
    tiTrack,
};

extern const std::array<TTagEntry, kExtraTagCount> ExtraTagTable;

// The entry numbered index, in the table or beside it.
const TTagEntry& TagEntry(int index);

// How the value of an attribute names its links.
enum class TValueForm {
    Link,           // one address
    CandidateList,  // addresses each followed by a size ("a.png 1x, b.png 2x")
    StyleText,      // style declarations, whose url() values are addresses
};

// An attribute whose links are read besides the entry's own attributes.
struct TLinkAttribute {
    std::string_view Name;  // lower case, matched as a whole attribute name
    TValueForm Form;
};

// The attributes read in a tag of the entry besides the entry's own: image
// and source candidate lists, object data, the media tags' sources, and
// every tag's style attribute.
std::span<const TLinkAttribute> LinkAttributes(int entry);

// Whether a link tag with this rel value (a list of blank-separated words,
// any case) names something the page needs to be shown: a style sheet, an
// icon, a resource loaded ahead (preload, modulepreload) or the web app
// manifest. Such a link is fetched with the page, like an image, without
// using up a level. Any other rel (next, prev, contents, alternate,
// canonical, prefetch, ...) names another document: a link of the page like
// an anchor's. An empty rel counts as a resource, as a link tag without one
// always did.
bool LinkRelIsResource(std::string_view rel);

// A place where a table entry's prefix occurs.
struct TTagHit {
    std::size_t Pos = std::string_view::npos;
    int Entry = -1;  // -1: no entry occurs at or after the start
};

// The nearest occurrence at or after from of any entry's prefix (of the
// table or beside it) in the lower-cased text; on a tie a tag beside the
// table whose prefix is longer, else the entry with the lower number.
TTagHit FindNextTag(std::string_view lower, std::size_t from);

}  // namespace quarrow
