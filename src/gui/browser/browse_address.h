#pragma once
// Where Browse goes: the address of a stored file, through the local web
// server or as a file address.
#include <string>

namespace quarrow {
class TDClass;
class TDContainer;
}

namespace quarrow::gui {

// The address of location, a path relative to folder's download directory
// (any folder, or none for the program-wide one), or an absolute
// "http://" address, which stays as it is. With the local server running
// and the HTTPStart setting on, the server's address of the folder's
// caption (encoded as one segment of the address) and the path; otherwise
// a "file:///" address of the stored file, DefaultDoc appended when it
// names a folder. Spaces in an "http://" address become "%20".
std::string BrowseAddress(const std::string& location, const TDContainer* folder);

// The local web server's address of a stored file or folder (a full local
// name) that lies under folder's download directory: the address Browse
// makes for its path there. Empty when the program's views do not use the
// server (it does not run, or HTTPStart is off) or the name lies elsewhere.
std::string StoredFileServerAddress(const std::string& fileName, const TDContainer* folder);

// The address a stored file (a full local name) of a Project in folder opens
// at, as Browse would open it: the local web server's, every segment
// percent-encoded (so names with "#", "%" or "?" arrive whole), when the
// program's views use the server and the file lies under folder's download
// directory; else its "file://" address.
std::string StoredPageAddress(const std::string& fileName, const TDContainer* folder);

// The stored copy of the Project's start page, relative to its folder's
// download directory.
std::string ProjectStartPath(const TDClass& project);

}  // namespace quarrow::gui
