#pragma once
// Folding one process's changes of a site map into the file as another
// process may have left it: entries are known by their exact text.
#include <map>
#include <string>
#include <string_view>

namespace quarrow {

// What one process changed in a site map since it read the file: each entry
// it added (true) or removed (false), the last change of an entry winning.
using SiteMapChangeSet = std::map<std::string, bool, std::less<>>;

// The text of a site map file that holds the non-empty lines of fileText
// with changes applied: entries sorted byte by byte, without duplicates,
// each followed by CR LF. Lines the changes do not name stay as they are.
std::string MergeSiteMapText(std::string_view fileText, const SiteMapChangeSet& changes);

}  // namespace quarrow
