#pragma once
// What the scanners of pages, Java classes and Flash movies hand over: the
// context a link is resolved in (taken from the address of the parsed file)
// and one found link, already turned into the address of a new item with
// the fields the link decides.
#include "engine/scan/tag_table.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quarrow {

// The address of the parsed file, cut into the parts links are resolved
// against.
struct TPageContext {
    std::string SchemeText;    // "http://", "ftp://", ... as written; "http://" when the address has no "letters://"
    std::string SchemePrefix;  // "ftp@" for ftp addresses (their local folder prefix), empty otherwise
    std::string BaseDir;       // the address without its query, cut after its last "/" or "\", without the scheme
    std::string HostText;      // BaseDir up to its first "/" or "\"
};

TPageContext MakePageContext(std::string_view url);

// A link made into a new item's address.
struct TFoundLink {
    std::string URL;          // the new item's address, before PrepareUrl
    int Lev = 0;              // its remaining link levels
    bool IsImage = false;     // found through an embedding tag, not a hyperlink
    bool JavaClass = false;   // a Java class file
    bool FromScript = false;  // found in script text
    int Entry = -1;           // tag table entry; -1 for a whole script file, a Java class or a Flash movie
    TTagKind Kind = TTagKind::Page;
    std::size_t Offset = 0;   // the link text in the scanned data (pages only)
    std::size_t Length = 0;
    bool Accepted = false;    // an item was made for it and PrepareUrl accepted it
};

// A found link of kind for a page with pageLev levels left: IsImage unless
// it is a page link, and the new item's Lev (one less when the tag consumes
// a level or the link was found in script text, never below 0).
TFoundLink MakeFoundLink(std::string url, TTagKind kind, bool consumesLevel, bool fromScript, int pageLev);

// The class file named by an applet: with a code value, the code base
// (address with a final "/") followed by the code; ".class" added when the
// name has no extension; a ".java" ending (any case) becomes ".class".
// codeBase receives the code base (empty without a code value) and
// codeBaseDepth its number of "/" and "\" less the two of "://".
std::string AppletClassAddress(std::string address, std::string_view code, std::string& codeBase, int& codeBaseDepth);

// True when text begins with letters followed by "://".
bool HasSchemePrefix(std::string_view text);

}  // namespace quarrow
