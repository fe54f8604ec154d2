#pragma once
// The page scanner: a pure function from the bytes of an HTML page (or a
// script file), the address it came from and the Project's settings to the
// links found in it and, when asked, the rewritten copy of the page. It
// searches the text for the tag table's entries and cuts values out by
// simple rules, so it copes with any malformed page in one pass.
//
// What the scanner cannot know by itself (whether the URL filter accepts a
// found item, whether a file is stored locally) it asks its hooks.
#include "engine/scan/found_link.h"

#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

struct TScanSettings {
    std::string URL;            // address of the parsed file
    std::string Base;           // its base address before the scan (usually empty)
    int Lev = 0;                // its remaining link levels
    int Depth = 0;              // folders between its local file and the root
    std::string Root;           // Project root, "/" separators, final "/"
    bool EnableScript = false;  // scan script text for links
    bool WholeScript = false;   // the file is a script (content type holding "x-javascript")
    bool WholeStyleSheet = false; // the file is a style sheet: its url() and @import links are read
    bool PrimarySource = false; // the text is the server's copy of a page kept beside it
    bool Write = false;         // produce the rewritten copy
    bool Translate = true;      // false: links are copied as they are (the base tag is still left out)
    int Method = 0;             // 0 offline, 1 on-line translation
    std::string DefaultDoc;     // the default document name
    bool AdjustExtension = false; // local names end in their type's extension (type_extension.h)
};

class TScanHooks {
public:
    virtual ~TScanHooks() = default;
    // An item was made for a link; true when it was accepted (PrepareUrl
    // and the URL filter).
    virtual bool Found(const TFoundLink& link) = 0;
    // Whether a file is stored at this full local path.
    virtual bool LocalFileExists(const std::string& path) = 0;
    // Whether a redirect turned this address into a folder: its link is
    // then written to the folder's default document.
    virtual bool RedirectsToFolder(const std::string& /*address*/) { return false; }
};

struct TScanResult {
    std::string Output;            // the rewritten copy (only when writing)
    bool Changed = false;          // a rewrite that a later scan cannot undo was made
    std::string Base;              // the page's base address after the scan
    std::vector<TFoundLink> Links; // every item made, in page order, with its Accepted answer
};

TScanResult ScanPage(std::string_view text, const TScanSettings& settings, TScanHooks& hooks);

// The same with hooks that accept every item and find no stored file.
TScanResult ScanPage(std::string_view text, const TScanSettings& settings);

}  // namespace quarrow
