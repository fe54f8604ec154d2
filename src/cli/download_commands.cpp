// "quarrow-cli get", "start" and "resume": the commands that download.
#include "cli/commands.h"
#include "platform/ascii_case.h"
#include "cli/engine_host.h"
#include "cli/session_report.h"
#include "platform/paths.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/templates.h"
#include "shell/command_line_projects.h"
#include "shell/program_session.h"
#include "config/settings.h"

#include <QDir>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace quarrow::cli {

namespace {

constexpr int kMaxConnections = 100;

// An address typed by the user: "\" becomes "/" up to the first "?", line
// breaks go, and an address without a known scheme gets "http://".
std::string CompleteAddress(std::string text) {
    std::string out;
    bool inQuery = false;
    for (char c : text) {
        if (c == '?') inQuery = true;
        if (c == '\r' || c == '\n') continue;
        out += (!inQuery && c == '\\') ? '/' : c;
    }
    if (!StartsWithNoCase(out, "http://") && !StartsWithNoCase(out, "file://") && !StartsWithNoCase(out, "ftp://"))
        out = "http://" + out;
    return out;
}

bool parseNumber(const std::string& text, long low, long high, int& value) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < low || n > high) return false;
    value = static_cast<int>(n);
    return true;
}

std::string cleanDir(const std::string& dir) {
    return WithTrailingSlash(QDir::cleanPath(QDir(QString::fromStdString(dir)).absolutePath()).toStdString());
}

bool holdsProjects(const TDContainer& folder) {
    for (const auto& child : folder.Children)
        if (dynamic_cast<const TDClass*>(child.get())) return true;
    return false;
}

TDContainer* findTopFolder(ProgramSession& session, const std::string& caption) {
    QString wanted = QString::fromStdString(caption);
    for (const auto& folder : session.tree().Folders)
        if (QString::fromStdString(folder->Caption).compare(wanted, Qt::CaseInsensitive) == 0) return folder.get();
    return nullptr;
}

int connectionsOption(const CliArgs& args, int& connections) {
    connections = Params.HTTPCount;
    if (!args.has("-c")) return 0;
    if (parseNumber(args.value("-c"), 1, kMaxConnections, connections)) return 0;
    std::fprintf(stderr, "quarrow-cli: -c needs a number of connections from 1 to %d\n", kMaxConnections);
    return 2;
}

int retriesOption(const CliArgs& args, int& retries) {
    retries = kCliRetries;
    if (!args.has("--retries")) return 0;
    if (parseNumber(args.value("--retries"), 0, 1000, retries)) return 0;
    std::fprintf(stderr, "quarrow-cli: --retries needs a number of tries from 0 (no limit) to 1000\n");
    return 2;
}

std::string suspendFileOption(const CliArgs& args) {
    return args.value("--suspend-file", JoinPath(DataDir(), "interrupted.dvq"));
}

}  // namespace

int RunGet(const CliArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "quarrow-cli: get needs exactly one address\n");
        return 2;
    }
    int level = -1;
    if (args.has("-l") && !parseNumber(args.value("-l"), 0, 1999999, level)) {
        std::fprintf(stderr, "quarrow-cli: -l needs a level, a whole number from 0\n");
        return 2;
    }
    const std::string folderName = args.value("--folder", "Default");
    if (folderName.empty()) {
        std::fprintf(stderr, "quarrow-cli: --folder needs a folder name\n");
        return 2;
    }
    ProgramSession session;
    session.Start();
    if (StopOnDamagedFiles(session)) return 1;
    int connections = 0, retries = 0;
    if (int bad = connectionsOption(args, connections)) return bad;
    if (int bad = retriesOption(args, retries)) return bad;

    TDContainer* folder = findTopFolder(session, folderName);
    if (!folder) folder = session.AddFolder(folderName);
    if (args.has("-o")) {
        if (args.value("-o").empty()) {
            std::fprintf(stderr, "quarrow-cli: -o needs a directory\n");
            return 2;
        }
        const std::string dir = cleanDir(args.value("-o"));
        if (!holdsProjects(*folder)) {
            folder->Dir = dir;
            AddDownloadDir(dir);
        } else if (cleanDir(FolderDir(folder)) != dir) {
            std::fprintf(stderr,
                         "quarrow-cli: the folder \"%s\" already holds Projects stored under %s; -o %s would cut them "
                         "off from their files (leave out -o, or pick another folder with --folder)\n",
                         folder->Caption.c_str(), FolderDir(folder).c_str(), dir.c_str());
            return 1;
        }
    }

    const std::string address = CompleteAddress(args.positional.front());
    auto created = std::make_unique<TDClass>();
    if (DefaultTemplate) created->Assign(*DefaultTemplate);
    else created->ResetToDefaults();
    created->Caption = address;
    created->URL = address;
    created->ProgressText.clear();
    created->IID = session.NewProjectIID();
    if (level >= 0) created->Lev = level;
    auto* project = static_cast<TDClass*>(folder->AddChild(std::move(created)));

    EngineHost host(session, connections, retries);
    if (!host.Start(*project)) {
        folder->TakeChild(project);
        std::fprintf(stderr, "quarrow-cli: the address %s cannot be downloaded (refused by its scheme, the "
                             "template's filters or its local name)\n",
                     address.c_str());
        return 1;
    }
    return host.RunUntilIdle(suspendFileOption(args));
}

int RunStart(const CliArgs& args) {
    if (args.positional.empty()) {
        std::fprintf(stderr, "quarrow-cli: start needs Projects: folder/Project, folder/position, folder/all or position\n");
        return 2;
    }
    ProgramSession session;
    session.Start();
    if (StopOnDamagedFiles(session)) return 1;
    int connections = 0, retries = 0;
    if (int bad = connectionsOption(args, connections)) return bad;
    if (int bad = retriesOption(args, retries)) return bad;
    const TCommandLineStarts starts = ResolveCommandLine(session.tree(), args.positional);
    for (const std::string& name : starts.Unmatched)
        std::fprintf(stderr, "quarrow-cli: \"%s\" names no Project\n", name.c_str());

    EngineHost host(session, connections, retries);
    int started = 0;
    for (TDVClass* node : starts.Nodes) {
        for (TDClass* project : ProjectsOfNode(*node)) {
            if (host.Start(*project)) ++started;
            else std::fprintf(stderr, "quarrow-cli: Project %d \"%s\" cannot be started: its address %s is refused\n",
                              project->IID, project->Caption.c_str(), project->URL.c_str());
        }
    }
    if (started == 0) {
        std::fprintf(stderr, "quarrow-cli: nothing was started\n");
        return 1;
    }
    return host.RunUntilIdle(suspendFileOption(args));
}

int RunResume(const CliArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "quarrow-cli: resume needs exactly one queue file\n");
        return 2;
    }
    ProgramSession session;
    session.Start();
    if (StopOnDamagedFiles(session)) return 1;
    int connections = 0, retries = 0;
    if (int bad = connectionsOption(args, connections)) return bad;
    if (int bad = retriesOption(args, retries)) return bad;
    EngineHost host(session, connections, retries);
    try {
        for (const std::string& problem : host.Resume(args.positional.front()))
            std::fprintf(stderr, "quarrow-cli: %s: %s\n", args.positional.front().c_str(), problem.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarrow-cli: cannot resume %s: %s\n", args.positional.front().c_str(), e.what());
        return 1;
    }
    return host.RunUntilIdle(suspendFileOption(args));
}

}  // namespace quarrow::cli
