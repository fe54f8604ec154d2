#pragma once
// The page the local web server shows for a stored folder.
#include <cstddef>
#include <string>

namespace quarrow {

// Entries a folder listing shows at most.
inline constexpr std::size_t kMaxListedEntries = 5000;

// Lists every entry of folder in the order the file system gives them
// (folders, hidden files and ".." included; ".", the description files
// "Descr.Dat" and "Descr.DV3" in any letter case and the ".primary" copies
// left out) as a table of picture, size and link. url is the request path as
// received, shown as the title. Names and url are HTML-escaped, links
// percent-encoded. At most maxEntries entries are listed, so that a folder
// of a hundred thousand files does not build a page without bound; a last
// row then says how many more the folder holds.
std::string FolderListing(const std::string& url, const std::string& folder,
                          std::size_t maxEntries = kMaxListedEntries);

}  // namespace quarrow
