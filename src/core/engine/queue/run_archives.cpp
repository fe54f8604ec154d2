/*
 * Keeps one open web-archive writer per Project for the length of a run. Begin decides, from the
 * command-line choice or the Project's own settings, whether to open one. Of hands the writer to
 * whatever writes records, and End closes it and reports its totals. All of the writers' messages
 * go out through OnMessage.
 */
#include "engine/queue/run_archives.h"

#include "engine/urls/url_mapping.h"
#include "projects/folder.h"
#include "projects/project.h"

#include <filesystem>

namespace quarrow {

std::string ArchiveStem(const TDClass& project) {
    const std::filesystem::path stem(project.WarcStem);
    if (stem.is_absolute()) return stem.lexically_normal().string();
    return (std::filesystem::path(FolderDir(project.FolderNode)) / stem).lexically_normal().string();
}

void TRunArchives::Begin(TDClass& project, const std::optional<TArchiveChoice>& choice) {
    // A Project that is already archiving keeps its writer, so a second Begin opens nothing new.
    if (m_writers.count(&project)) return;
    TWarcOptions options;
    if (choice) {
        options.Stem = choice->Stem;
        options.MaxSize = choice->MaxSize;
        options.Cdx = choice->Cdx;
    } else if (project.WarcWrite && !project.WarcStem.empty()) {
        options.Stem = ArchiveStem(project);
        // A WarcMaxSize of 0 or less counts as 1024, and 1024 * 1024 * 1024 gives 1 GiB. Widening
        // to int64 before multiplying lets sizes past 2 GiB fit.
        options.MaxSize = int64_t(project.WarcMaxSize > 0 ? project.WarcMaxSize : 1024) * 1024 * 1024;
        options.Cdx = project.WarcCdx;
    } else {
        return;
    }
    // The settings that shaped what was fetched.
    options.Info = {{"isPartOf", project.Caption},
                    {"start-url", project.URL},
                    {"level", std::to_string(project.Lev)},
                    {"images", project.Img},
                    {"servers", project.Srv}};
    auto writer = std::make_unique<TWarcWriter>(std::move(options));
    std::vector<std::string> lines;
    const bool opened = writer->Open(lines);
    // The opening lines are reported whether or not the open worked. A writer that did not open is
    // dropped, so Of gives null for that Project.
    Say(lines);
    if (opened) m_writers[&project] = std::move(writer);
}

TWarcWriter* TRunArchives::Of(const TDClass* project) const {
    const auto it = m_writers.find(project);
    return it == m_writers.end() ? nullptr : it->second.get();
}

void TRunArchives::End(const TDClass* project) {
    for (auto it = m_writers.begin(); it != m_writers.end();) {
        if (project && it->first != project) {
            ++it;
            continue;
        }
        std::vector<std::string> lines;
        it->second->Close(lines);
        lines.push_back("Web archive closed: " + std::to_string(it->second->RecordsWritten()) + " records, " +
                        std::to_string(it->second->BytesWritten()) + " bytes.");
        Say(lines);
        // erase returns the next position, which lets the loop close and remove writers as it
        // goes.
        it = m_writers.erase(it);
    }
}

void TRunArchives::ReportProblems(const TDClass* project) {
    // Nothing is said for a Project that has no writer.
    if (TWarcWriter* writer = Of(project)) Say(writer->TakeMessages());
}

void TRunArchives::Say(const std::vector<std::string>& lines) {
    if (!OnMessage) return;
    for (const std::string& line : lines) OnMessage(line);
}

}  // namespace quarrow
