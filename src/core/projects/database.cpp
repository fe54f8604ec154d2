#include "projects/database.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"
#include "projects/stream_backup.h"

#include <cstdio>
#include <unistd.h>

namespace quarrow {

int ProjectTree::NodeCount() const {
    int n = 0;
    for (const auto& folder : Folders) n += 1 + folder->NodeCount();
    return n;
}

void LoadDatabase(ProjectTree& tree, const std::string& dir, std::vector<std::string>* problems,
                  const std::string& olderProjectsFolder) {
    std::string file = JoinPath(dir, kDatabaseFile);
    if (!FileExists(file)) {
        file = JoinPath(dir, kDatabaseTempFile);
        if (!FileExists(file)) return;
    }

    std::vector<std::string> found;
    try {
        TNewStream stream(file, false);
        // One bad number must not cost every Project after it.
        stream.SetLenientIntegers(true);
        if (stream.HasKey("ObjectsCount")) stream.ReadInteger("ObjectsCount");  // informative only

        TDContainer* current = nullptr;
        while (!stream.AtEnd()) {
            std::unique_ptr<TClass> obj = stream.ReadObject();
            if (!obj) continue;
            if (auto* folder = dynamic_cast<TDContainer*>(obj.get())) {
                obj.release();
                tree.Folders.emplace_back(folder);
                current = folder;
            } else if (dynamic_cast<TDClass*>(obj.get())) {
                // Older files kept Projects outside folders.
                if (!current) {
                    auto fallback = std::make_unique<TDContainer>();
                    fallback->Caption = olderProjectsFolder;
                    fallback->Levl = 0;
                    current = fallback.get();
                    tree.Folders.push_back(std::move(fallback));
                }
                current->AddChild(std::unique_ptr<TDVClass>(static_cast<TDClass*>(obj.release())));
            }
            // Download items and bare objects have no place in the tree.
        }
        found = stream.Problems();
    } catch (const std::exception& e) {
        found.push_back(e.what());
    }

    if (!found.empty()) {
        const std::string copy = KeepDamagedCopy(file);
        std::fprintf(stderr, "Quarrow: the Project database %s has %zu problem(s); read what could be read%s%s\n",
                     file.c_str(), found.size(), copy.empty() ? "" : ", a copy was kept as ", copy.c_str());
        for (const std::string& p : found) std::fprintf(stderr, "  %s\n", p.c_str());
        if (problems) problems->insert(problems->end(), found.begin(), found.end());
    }
}

bool SaveDatabase(const ProjectTree& tree, const std::string& dir) {
    if (tree.Empty()) return true;
    const std::string dat = JoinPath(dir, kDatabaseFile);
    const std::string tmp = JoinPath(dir, kDatabaseTempFile);
    const std::string bak = JoinPath(dir, kDatabaseBackupFile);

    // A save cut short by an older program may have left the only complete
    // database in the temporary file; put it in place before reusing that name.
    if (!FileExists(dat) && FileExists(tmp)) std::rename(tmp.c_str(), dat.c_str());

    try {
        TNewStream stream(tmp, true);
        stream.WriteInteger("ObjectsCount", tree.NodeCount());
        for (const auto& folder : tree.Folders) stream.WriteObject(*folder);
        if (!stream.Close()) throw std::runtime_error("write failed");
    } catch (const std::exception&) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFile(tmp);

    // The previous database becomes the backup; "Kelvane.dat" is then
    // replaced in one step, so it never goes missing.
    if (FileExists(dat)) ReplaceWithCopy(dat, bak);
    std::rename(tmp.c_str(), dat.c_str());
    SyncDirectory(dir);
    return true;
}

}  // namespace quarrow
