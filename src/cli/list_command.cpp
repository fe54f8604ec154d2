// "quarrow-cli list": the tree of folders and Projects with the figures of
// each Project's last download.
#include "cli/shown_address.h"
#include "cli/commands.h"
#include "cli/named_project.h"
#include "cli/session_report.h"
#include "platform/date_time.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "shell/program_session.h"
#include "config/settings.h"

#include <cstdio>
#include <string>

namespace quarrow::cli {

namespace {

// A time of zero means the time was never set. A value FromDateTime cannot turn into a valid date
// also prints "-", so a column never shows a made-up date.
std::string formatTime(TDateTime t) {
    if (t == 0) return "-";
    const QDateTime dt = FromDateTime(t);
    return dt.isValid() ? dt.toString("yyyy-MM-dd HH:mm:ss").toStdString() : "-";
}

// The first line shows the IID, the caption and the address, both of these through ShownAddress. A
// LastStart of zero means no download has started yet, so the figures line is left out.
void printProject(const TDClass& p, const std::string& indent) {
    std::printf("%s%d  %s  <%s>\n", indent.c_str(), p.IID, ShownAddress(p.Caption).c_str(), ShownAddress(p.URL).c_str());
    if (p.LastStart == 0) {
        std::printf("%s   not downloaded yet\n", indent.c_str());
        return;
    }
    std::printf("%s   Download last time started: %s  Finished: %s\n", indent.c_str(),
                formatTime(p.LastStart).c_str(), formatTime(p.LastEnd).c_str());
    // The counters print in the order the labels list them: S200, S304, S400, SErr, SAbr, then
    // SPar.
    std::printf("%s   Downloaded files: %d  Not modified: %d  Not found: %d  Error while downloading: %d  "
                "Aborted/Limited: %d  Parsed files: %d\n",
                indent.c_str(), p.S200, p.S304, p.S400, p.SErr, p.SAbr, p.SPar);
}

// Recurses into subfolders, adding two spaces of indent per level. A folder without its own Dir
// shows Params.PathPrefix instead. Children that are neither a folder nor a Project are skipped.
void printFolder(const TDContainer& folder, const std::string& indent) {
    const std::string dir = folder.Dir.empty() ? Params.PathPrefix : folder.Dir;
    std::printf("%s%s/  (download directory %s)\n", indent.c_str(), folder.Caption.c_str(), dir.c_str());
    for (const auto& child : folder.Children) {
        if (auto* sub = dynamic_cast<const TDContainer*>(child.get())) printFolder(*sub, indent + "  ");
        else if (auto* project = dynamic_cast<const TDClass*>(child.get())) printProject(*project, indent + "  ");
    }
}

}  // namespace

// Exits with 2 when arguments are given, 1 when some file could be read only in part, and 0
// otherwise. With --names it prints one name per line from ProjectNames, the form the completion
// script reads.
int RunList(const CliArgs& args) {
    if (!args.positional.empty()) {
        std::fprintf(stderr, "quarrow-cli: list takes no arguments\n");
        return 2;
    }
    ProgramSession session;
    session.Start(SessionAccess::ReadOnly);
    PrintProblems(session);
    if (args.has("names")) {
        for (const std::string& name : ProjectNames(session.tree())) std::printf("%s\n", name.c_str());
    } else {
        for (const auto& folder : session.tree().Folders) printFolder(*folder, "");
    }
    if (!session.HasDamagedFiles()) return 0;
    // Flushes the list first, so it comes out before the warnings on stderr when both streams go
    // to the same place.
    std::fflush(stdout);
    for (const std::string& file : session.DamagedFiles())
        std::fprintf(stderr, "quarrow-cli: %s cannot be read in full; the list shows only what could be read\n",
                     file.c_str());
    return 1;
}

}  // namespace quarrow::cli
