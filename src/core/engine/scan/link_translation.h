#pragma once
// Link translation: what the rewritten copy of a page holds in place of each
// link, so that the stored page leads to the local copies (or, on-line, to
// the server for files that were not fetched). Pure functions; the scanner
// decides each link's form and whether an item was made for it.
//
// Rewrites that scanning the stored copy again undoes (the scheme replaced
// by the climb to the root, "./" and "../" before root-relative links, a
// skipped "http:" or surplus "../") do not count as changes; every other
// rewrite does, and a page with a change keeps the server's copy beside it.
#include <functional>
#include <string>
#include <string_view>

namespace quarrow {

enum class TLinkForm {
    Absolute,      // "http://..." or "ftp://..." (also a "//host/..." link, completed with the page's scheme)
    RootRelative,  // "/...", "\..." or "http:/..."
    Relative,      // everything else that names a file
    LeftAlone,     // another scheme (mail, news, secure http, ...): copied as it is
    Anchor,        // "#...": a place inside the page, copied as it is
    NotALink,      // a parameter or option word without a dot: copied as it is
};

// The Project's translation settings and the parsed page.
struct TTranslation {
    bool Translate = true;    // false: the Project's "no translation" (links are copied)
    int Method = 0;           // 0 offline: every link local; 1 on-line: links to files not stored stay on the server
    std::string SchemeText;   // of the page (found_link.h)
    std::string BaseDir;
    std::string HostText;
    std::string Root;         // Project root with a final "/"
    std::string DefaultDoc;   // written after a link that names a folder
    int Depth = 0;            // folders between the page and the root
};

// One link to write.
struct TLinkToTranslate {
    std::string_view Original;  // the link as the page holds it
    std::string_view Text;      // what is written for it: without a skipped "http:" or surplus "../";
                                // for Absolute the full address
    TLinkForm Form = TLinkForm::Relative;
    bool Accepted = false;      // an item was made for it and the URL filter allowed it
    int Climb = 0;              // "../" from the page's folder to the root (an applet's code base depth for its parameters)
    std::string_view Address;   // the address the link resolves to
    std::string_view Base;      // the page's base address when it applies to the link (relative links, not parameters)
    bool FolderName = false;    // names a folder that must stay a folder (an applet's code base): no DefaultDoc
    std::string_view Suffix;    // written after a local name, before its fragment: the extension its stored name got
};

// Appends the translated link to out. localFileExists is asked (with a full
// local path) whether a file that no item was made for is stored anyway.
// Returns true when the rewrite counts as a change.
bool TranslateLink(const TLinkToTranslate& link, const TTranslation& settings,
                   const std::function<bool(const std::string&)>& localFileExists, std::string& out);

// The local path of an address under root, or empty when the address is not
// one that is stored (scheme) or its name would leave the root.
std::string LocalFileOfAddress(const std::string& address, const std::string& root);

// True when a server folder name written after a climb to the root is taken
// back for a host when the page is scanned again: two dots or more before
// the first separator, or a dot directly before it.
bool ServerPartRecoverable(std::string_view part);

}  // namespace quarrow
