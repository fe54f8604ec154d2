#pragma once
// The page the local web server shows for a stored folder.
#include <string>

namespace quarrow {

// Lists every entry of folder in the order the file system gives them
// (folders, hidden files and ".." included; ".", the description files
// "Descr.Dat" and "Descr.DV3" in any letter case and the ".primary" copies
// left out) as a table of picture, size and link. url is the request path as
// received, shown as the title. Names and url are HTML-escaped, links
// percent-encoded.
std::string FolderListing(const std::string& url, const std::string& folder);

}  // namespace quarrow
