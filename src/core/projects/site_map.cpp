// The Project's site map: the sorted list of the files stored for it, kept
// in "<IID>.map" in the data directory (one full path per line, CR LF).
//
// The window and quarrow-cli commands may store files for one Project at the
// same time, each with the list in memory. So a process never writes its
// list as it is: it keeps what it changed since it read the file, and a save
// reads the file again under the data directory's lock and applies only
// those changes to it.
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "projects/data_lock.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "projects/site_map_merge.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

namespace quarrow {

std::string TDClass::SiteMapFileName() const { return JoinPath(DataDir(), std::to_string(IID) + ".map"); }

SortedStringList& TDClass::loadedSiteMap() {
    if (!SiteMap) {
        // Stored paths differ by letter case on this system, so the list
        // compares exactly.
        SiteMap = std::make_unique<SortedStringList>(true);
        std::string text;
        ReadWholeFile(SiteMapFileName(), text);  // a file that cannot be read lists nothing
        SiteMap->SetText(text);
        SiteMapReadDigest = std::hash<std::string>{}(text);
    }
    return *SiteMap;
}

const SortedStringList& TDClass::GetSiteMap() { return loadedSiteMap(); }

int TDClass::AddToSiteMap(const std::string& text) {
    const std::string_view entry = TrimControls(text);
    if (entry.empty()) return -1;
    std::string added(entry);
    const int position = loadedSiteMap().Add(added);
    // Noted even when listed already: another process may have removed it
    // since, and the file is stored again now.
    SiteMapChanges[std::move(added)] = true;
    SiteMapDirty = true;
    return position;
}

bool TDClass::RemoveFromSiteMap(std::string_view entry) {
    if (!loadedSiteMap().Remove(entry)) return false;
    SiteMapChanges[std::string(entry)] = false;
    SiteMapDirty = true;
    return true;
}

void TDClass::ClearSiteMap() {
    SortedStringList& map = loadedSiteMap();
    if (map.Empty()) return;
    // Only the entries this process knows go: what another process stored
    // meanwhile is still on the disk and stays listed.
    for (const std::string& entry : map) SiteMapChanges[entry] = false;
    map.Clear();
    SiteMapDirty = true;
}

bool TDClass::SaveSiteMap() {
    if (!SiteMap || !SiteMapDirty) return true;
    const std::string file = SiteMapFileName();
    const DataDirLock lock(DataDir());
    if (!lock.Held()) return false;
    std::string current;
    const int err = ReadWholeFile(file, current);
    // A file that is there but cannot be read is never written over: the
    // changes wait for the next save.
    if (err != 0 && err != ENOENT) return false;
    const std::string merged = MergeSiteMapText(current, SiteMapChanges);
    if (!WriteFileAtomically(file, merged, 0600)) return false;
    SyncDirectory(ParentDir(file));
    // When another process wrote the file since this one read it, the list
    // takes what that process stored too; else it holds the result already.
    if (std::hash<std::string>{}(current) != SiteMapReadDigest) SiteMap->SetText(merged);
    SiteMapReadDigest = std::hash<std::string>{}(merged);
    SiteMapChanges.clear();
    SiteMapDirty = false;
    return true;
}

bool SaveSiteMaps(const ProjectTree& tree) {
    std::vector<TDClass*> dirty;
    for (const auto& folder : tree.Folders)
        folder->ForEachNode([&dirty](TDVClass& node) {
            if (auto* project = dynamic_cast<TDClass*>(&node); project && project->SiteMapDirty) dirty.push_back(project);
        });
    if (dirty.empty()) return true;
    const DataDirLock lock(DataDir());  // once for all; each save takes it again inside
    if (!lock.Held()) return false;
    bool saved = true;
    for (TDClass* project : dirty) saved = project->SaveSiteMap() && saved;
    return saved;
}

void TDClass::DeleteSiteMap() {
    // The Project goes: the file goes whole, whatever any process listed in it.
    const DataDirLock lock(DataDir());
    const std::string file = SiteMapFileName();
    if (FileExists(file)) std::remove(file.c_str());
    SiteMapChanges.clear();
    SiteMapDirty = false;
}

}  // namespace quarrow
