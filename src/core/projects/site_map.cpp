// The Project's site map: the sorted list of the files stored for it, kept
// in "<IID>.map" in the data directory (one full path per line, CR LF).
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "projects/project.h"

#include <cstdio>

namespace quarrow {

std::string TDClass::SiteMapFileName() const { return JoinPath(DataDir(), std::to_string(IID) + ".map"); }

SortedStringList& TDClass::GetSiteMap() {
    if (!SiteMap) {
        // Stored paths differ by letter case on this system, so the list
        // compares exactly.
        SiteMap = std::make_unique<SortedStringList>(true);
        const std::string file = SiteMapFileName();
        if (FileExists(file)) SiteMap->LoadFromFile(file);
        SiteMap->OnChange = [this] { SiteMapDirty = true; };
    }
    return *SiteMap;
}

int TDClass::AddToSiteMap(const std::string& text) {
    const std::string_view entry = TrimControls(text);
    if (entry.empty()) return -1;
    const int position = GetSiteMap().Add(std::string(entry));
    SiteMapDirty = true;
    return position;
}

void TDClass::SaveSiteMap() {
    if (!SiteMap || !SiteMapDirty) return;
    SiteMapDirty = false;
    if (!SiteMap->SaveToFile(SiteMapFileName())) SiteMapDirty = true;
}

void TDClass::DeleteSiteMap() {
    const std::string file = SiteMapFileName();
    if (FileExists(file)) std::remove(file.c_str());
}

}  // namespace quarrow
