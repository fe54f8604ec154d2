#pragma once
// What a Project may follow: the URL filter with its protocol, file-type,
// location, server, directory and file-name rules. The keyword lists
// (keyword_list.h) and the level, existing-file, count and size rules
// (run_limits.h) come with this header.
#include "engine/urls/keyword_list.h"
#include "engine/urls/run_limits.h"
#include "projects/project.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow {

class TGetRec;

// ---- The URL filter ------------------------------------------------------------

// True when the Project may load the item's address (URL as normalised, the
// fragment still on). Sets the item's FileGroup to the category it matched
// (left as it was for the Project's own start address, which always passes).
bool UrlFilter(TDClass& project, TGetRec& item);

// The rule of the filter that refuses an address, so that a refusal can be
// told to the user by the page that sets it.
enum class TFilterRule {
    None,          // the filter lets it through
    Protocol,      // URL Filters > Protocol
    FileTypes,     // File Filters: its type is excluded or not listed
    FileLocation,  // File Filters: its type's "where from" choice
    Servers,       // URL Filters > Server
    Directories,   // URL Filters > Directory
    FileNames,     // URL Filters > Filename
    Session,       // its path or query holds a word of SessionEx while the Project has a login session
};

// UrlFilter's answer with the rule that refused; sets FileGroup the same way.
TFilterRule FilterRuleRefusing(TDClass& project, TGetRec& item);

// The host, directory and file parts of a lower-cased address.
struct TUrlParts {
    std::string Host;  // without user information, with any port
    std::string Path;  // from the first separator up to and including the last one before "?" or "#"
    std::string File;  // the rest; DefaultDoc when empty, put in front of a bare "?..." or "#..."
};
TUrlParts SplitUrl(std::string_view address);

// The extension of a file part: the text after its last dot before any "#"
// or "?"; empty when there is none.
std::string FileExtension(std::string_view file);

// True when host lies in the domain of startHost: the part of startHost from
// its first dot on ends host, or host is that part without the dot. Ports
// are ignored. Always true when startHost has no dot.
bool SameDomain(std::string_view host, std::string_view startHost);

enum class TGroupMatch { NotListed, Accepted, Refused };

// Whether a category lists the extension (lower case), and if so whether it
// accepts it (not excluded; with OnlySelected, its entry enabled).
TGroupMatch GroupMatch(const TFTRec& category, std::string_view extension);

}  // namespace quarrow
