#include "shell/delete_stored_files.h"

#include "engine/urls/url_mapping.h"
#include "platform/ascii_case.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "search/forget_pages.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>

namespace quarrow {

namespace {

// The path with every symbolic link resolved; empty when it does not exist.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return {};
    return buffer;
}

bool Below(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

bool IsDescriptionFile(const std::string& name) {
    return EqualsNoCase(name, "descr.dv3") || EqualsNoCase(name, "descr.dat");
}

// The folder's entries other than "." and ".."; false when it cannot be read.
bool ListFolder(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return true;
}

// Removes a file or a symbolic link itself (never what a link points to);
// a folder is not a stored file and stays.
bool RemoveEntry(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

// Removes the folder when it holds nothing but description files.
bool RemoveWhenOnlyDescriptions(const std::string& dir) {
    std::vector<std::string> names;
    if (!ListFolder(dir, names)) return false;
    for (const std::string& name : names)
        if (!IsDescriptionFile(name)) return false;
    for (const std::string& name : names) ::unlink((dir + "/" + name).c_str());
    return ::rmdir(dir.c_str()) == 0;
}

}  // namespace

DeletedFilesCount DeleteStoredFiles(const DeleteStoredFilesCall& call) {
    DeletedFilesCount count;
    const auto progress = [&call](int position) {
        if (call.Progress) call.Progress(position);
    };
    progress(0);
    std::string root = CleanLocalRoot(call.Root);
    const std::string realRoot = RealPath(root);
    if (root.empty() || realRoot.empty()) {
        count.Refused = static_cast<int>(call.Files.size());
        return count;
    }
    if (root.size() > 1) root.pop_back();  // no trailing "/" from here on

    // Phase one: the files, and the folders they were in (the folder must
    // lie below the root as it really is, links resolved).
    std::set<std::string> folders;
    QStringList deleted;
    const size_t total = call.Files.size();
    for (size_t i = 0; i < total; ++i) {
        if (i % 10 == 0) progress(static_cast<int>(i * 100 / total));
        const std::string& file = call.Files[i];
        const std::string folder = ParentDir(file);
        const std::string realFolder = RealPath(folder);
        const bool inside = LocalNameInsideRoot(file, root) && !realFolder.empty() &&
                            (realFolder == realRoot || Below(realFolder, realRoot));
        if (!inside) {
            ++count.Refused;
            continue;
        }
        if (call.KeptByOther && call.KeptByOther(file)) {
            ++count.Shared;
            continue;
        }
        if (folder != root) folders.insert(folder);
        if (RemoveEntry(file)) {
            ++count.Deleted;
            deleted << QString::fromStdString(file);
        }
        RemoveEntry(file + ".primary");
    }

    // Deleted files leave the search index.
    ForgetStoredPages(QString::fromStdString(DataDir()), deleted);

    // Phase two: from the deepest name back, each folder and its parents up
    // to (not including) the root, while they hold nothing but descriptions.
    int handled = 0;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        std::string dir = *it;
        while (Below(dir, root)) {
            const std::string realDir = RealPath(dir);
            if (realDir.empty() || !Below(realDir, realRoot) || !RemoveWhenOnlyDescriptions(dir)) break;
            ++count.Folders;
            dir = ParentDir(dir);
        }
        ++handled;
        progress(100 + static_cast<int>(handled * 100 / static_cast<int>(folders.size())));
    }
    progress(200);
    return count;
}

}  // namespace quarrow
