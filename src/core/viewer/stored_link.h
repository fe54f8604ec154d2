#pragma once
// From a stored file back to its address on the local web server, the
// reverse of MapRequestPath: the folder's caption names its download
// directory, the rest of the path is the file's name there.
#include <string>

namespace quarrow {

// The server path (beginning with "/") of fileName, a full local name under
// folderDir, the download directory of the folder captioned folderCaption:
// "/" + the caption as one segment + "/" + the name below folderDir, every
// segment percent-encoded so that "?", "#", "%" and blanks stay part of it
// ("[" and "]" stay as they are: an IPv6 server folder begins with one, and
// the server does not decode the first two bytes of a name). Empty when
// fileName does not lie below folderDir, or either is not absolute.
std::string StoredFileLink(const std::string& fileName, const std::string& folderCaption, const std::string& folderDir);

}  // namespace quarrow
