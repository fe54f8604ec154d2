/*
 * Creates the folders above a path, outermost first, each with mode 0700. It succeeds at once when
 * the parent already is a folder and fails when it is something else.
 */
#include "platform/registry_storage.h"

#include "platform/files.h"

#include <cerrno>
#include <sys/stat.h>

namespace quarrow {

bool MakeParentDirs(const std::string& path) {
    const std::string dir = ParentDir(path);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (dir != "/" && dir != "." && !MakeParentDirs(dir)) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace quarrow
