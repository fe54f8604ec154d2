#pragma once
// Deleting the files stored for a Project, and the folders they leave empty.
//
// Only what lies inside the Project's root (its folder's download
// directory) is touched: a listed name outside it, with a "." or ".."
// part, or whose folder reaches outside the root through a symbolic link,
// is left alone and counted. The root itself and everything above it stay.
#include <functional>
#include <string>
#include <vector>

namespace quarrow {

struct DeletedFilesCount {
    int Deleted = 0;   // files removed
    int Refused = 0;   // listed names outside the root, left alone
    int Shared = 0;    // names another Project keeps, left alone
    int Folders = 0;   // folders removed because they held nothing else
};

struct DeleteStoredFilesCall {
    std::vector<std::string> Files;  // full local paths, as the site map lists them
    std::string Root;                // the Project's download directory
    // True for a file that another Project stored under the same root
    // lists as well: it stays.
    std::function<bool(const std::string& file)> KeptByOther;
    // The gauge: 0 to 200 (the files, then the folders).
    std::function<void(int position)> Progress;
};

// Deletes every listed file and its ".primary" copy (the deleted files leave
// the search index of the data directory), then walks up from the
// folders they were in and removes each folder that holds nothing but
// description files ("descr.dv3", "descr.dat", any letter case), stopping
// below the root and at the first folder that holds anything else.
DeletedFilesCount DeleteStoredFiles(const DeleteStoredFilesCall& call);

}  // namespace quarrow
