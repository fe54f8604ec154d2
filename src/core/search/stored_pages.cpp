/*
 * Turns the stored files of Projects into TStoredPage records. AddressOfStoredName rebuilds a
 * page's address from its name relative to the Project's local root. The ForEachStoredPage
 * overloads walk one Project's site map, or every chosen Project of a tree, and keep the files
 * IsIndexedPage accepts by content type and name. They hand each kept file to the visitor and
 * return how many were visited.
 */
#include "search/stored_pages.h"

#include "engine/urls/url_mapping.h"
#include "platform/ascii_case.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "search/page_text.h"
#include "store/descr_file.h"

#include <algorithm>

namespace quarrow {

std::string AddressOfStoredName(const std::string& relativeName) {
    constexpr std::string_view kLocalFiles = "Local Files/";
    if (relativeName.starts_with(kLocalFiles)) return "file:///" + relativeName.substr(kLocalFiles.size());
    std::string name = relativeName;
    std::string scheme = "http://";
    // The "ftp@" prefix is matched without regard to case.
    if (StartsWithNoCase(name, "ftp@")) {
        name.erase(0, 4);
        scheme = "ftp://";
    }
    const std::size_t slash = std::min(name.find('/'), name.size());
    std::string host = name.substr(0, slash);
    std::string path = name.substr(slash);
    // The server folder: "+" for ":" (before the port, and inside an IPv6 literal).
    std::replace(host.begin(), host.end(), '+', ':');
    // The query: its "?" became "@" in the file name.
    if (scheme == "http://") {
        // Only the first "@" of an http path is turned back into "?".
        const std::size_t at = path.find('@');
        if (at != std::string::npos) path[at] = '?';
    }
    return scheme + host + (path.empty() ? "/" : path);
}

int ForEachStoredPage(TDClass& project, const std::function<void(TStoredPage)>& visit) {
    const std::string root = CleanLocalRoot(FolderDir(project.FolderNode));
    const std::string iid = std::to_string(project.IID);
    int count = 0;
    TDescr3Rec entry;
    for (const std::string& file : project.GetSiteMap()) {
        // Files outside the root are skipped, and an empty root skips every file.
        if (root.empty() || !file.starts_with(root)) continue;
        const std::size_t slash = file.rfind('/');
        const std::string folder = file.substr(0, slash + 1);
        const std::string name = file.substr(slash + 1);
        entry = TDescr3Rec{};
        // When the description cannot be read, IsIndexedPage is given an empty type along with the
        // name.
        const std::string type = ReadDescr(folder, name, entry) ? entry.ContentType : std::string();
        if (!IsIndexedPage(type, name)) continue;
        visit(TStoredPage{iid, AddressOfStoredName(file.substr(root.size())), file, type});
        ++count;
    }
    return count;
}

int ForEachStoredPage(const ProjectTree& tree, const std::set<int>& only,
                      const std::function<void(TStoredPage)>& visit) {
    int count = 0;
    for (const auto& top : tree.Folders) {
        top->ForEachNode([&](TDVClass& node) {
            auto* project = dynamic_cast<TDClass*>(&node);
            // An empty set selects every Project. Nodes that are not TDClass are passed over.
            if (project && (only.empty() || only.count(project->IID))) count += ForEachStoredPage(*project, visit);
        });
    }
    return count;
}

}  // namespace quarrow
