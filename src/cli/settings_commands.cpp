// "quarrow-cli show NAME [KEY...]" and "quarrow-cli set NAME KEY=VALUE...":
// a Project's settings as readable lines, and changing them.
#include "cli/commands.h"
#include "cli/named_project.h"
#include "cli/session_report.h"
#include "cli/shown_address.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "shell/program_session.h"
#include "shell/project_settings.h"

#include <algorithm>
#include <cstdio>

namespace quarrow::cli {

namespace {

// Lists every known key after the unknown one and returns 2, the status the commands return
// directly.
int unknownKey(const std::string& key) {
    std::fprintf(stderr, "quarrow-cli: unknown key '%s'; the keys are: %s\n", key.c_str(),
                 ProjectSettingKeyNames().c_str());
    return 2;
}

// One line, or one per value of a repeated key.
void printKey(const ProjectSettingKey& key, const TDClass& project) {
    const std::string value = key.Show(project);
    std::size_t start = 0;
    // Show may give several values separated by newlines; each becomes its own "name = value" line
    // with any password masked. An empty value still prints one "name =" line, since the loop body
    // runs once and the condition then stops it.
    do {
        std::size_t end = value.find('\n', start);
        if (end == std::string::npos) end = value.size();
        const std::string line = ShownAddress(value.substr(start, end - start));
        std::printf("%s =%s%s\n", key.Name.c_str(), line.empty() ? "" : " ", line.c_str());
        start = end + 1;
    } while (start <= value.size() && !value.empty());
}

}  // namespace

int RunShow(const CliArgs& args) {
    if (args.has("keys")) {
        for (const ProjectSettingKey& key : ProjectSettingKeys()) std::printf("%s\n", key.Name.c_str());
        return 0;
    }
    if (args.positional.empty()) {
        std::fprintf(stderr, "quarrow-cli: show needs a Project: folder/Project, folder/position or its name\n");
        return 2;
    }
    // Keys are checked before the data directory is read, so a misspelt key fails with status 2
    // without starting a session.
    std::vector<const ProjectSettingKey*> keys;
    for (std::size_t i = 1; i < args.positional.size(); ++i) {
        const ProjectSettingKey* key = FindProjectSettingKey(args.positional[i]);
        if (!key) return unknownKey(args.positional[i]);
        keys.push_back(key);
    }
    // With no keys named, all of them, in the order ProjectSettingKeys gives.
    if (keys.empty())
        for (const ProjectSettingKey& key : ProjectSettingKeys()) keys.push_back(&key);

    ProgramSession session;
    session.Start(SessionAccess::ReadOnly);
    if (StopOnDamagedFiles(session)) return 1;
    std::string why;
    const TDClass* project = FindNamedProject(session.tree(), args.positional.front(), why);
    if (!project) {
        std::fprintf(stderr, "quarrow-cli: %s\n", why.c_str());
        return 1;
    }
    // The header is printed only when every key is shown, so output for chosen keys holds just
    // their lines.
    if (args.positional.size() == 1) {
        const std::string folder = project->FolderNode ? project->FolderNode->Caption : std::string();
        std::printf("# Project %d in folder \"%s\"\n", project->IID, ShownAddress(folder).c_str());
    }
    for (const ProjectSettingKey* key : keys) printKey(*key, *project);
    return 0;
}

int RunSet(const CliArgs& args) {
    if (args.positional.size() < 2) {
        std::fprintf(stderr, "quarrow-cli: set needs a Project and at least one KEY=VALUE\n");
        return 2;
    }
    // Every assignment is checked before the data directory is read.
    std::vector<SettingAssignment> assignments;
    for (std::size_t i = 1; i < args.positional.size(); ++i) {
        const std::string& text = args.positional[i];
        const std::size_t equals = text.find('=');
        // An empty key such as "=5" is refused; an empty value such as "depth=" passes on to the
        // checks.
        if (equals == std::string::npos || equals == 0) {
            std::fprintf(stderr, "quarrow-cli: set takes KEY=VALUE, not '%s'\n", text.c_str());
            return 2;
        }
        SettingAssignment a{text.substr(0, equals), text.substr(equals + 1)};
        if (!FindProjectSettingKey(a.Key)) return unknownKey(a.Key);
        assignments.push_back(std::move(a));
    }
    {
        // The values alone, on a Project of defaults: a bad one stops here.
        TDClass trial;
        // A throwaway Project with a level and an address set, so the values can be tried before
        // the real Project is loaded.
        trial.Lev = 999;
        trial.URL = "http://localhost/";
        bool refused = false;
        for (const std::string& problem : ApplyProjectSettings(trial, assignments)) {
            if (problem.find("existing-files-level") == 0) continue;  // depends on the Project's level
            std::fprintf(stderr, "quarrow-cli: %s\n", problem.c_str());
            refused = true;
        }
        if (refused) return 2;
    }

    ProgramSession session;
    // Opened for writing, unlike show, since the change is saved below.
    session.Start();
    if (StopOnDamagedFiles(session)) return 1;
    std::string why;
    TDClass* project = FindNamedProject(session.tree(), args.positional.front(), why);
    if (!project) {
        std::fprintf(stderr, "quarrow-cli: %s\n", why.c_str());
        return 1;
    }
    // Applied again to the real Project, where existing-files-level meets the real level; on any
    // problem nothing is saved.
    if (const std::vector<std::string> problems = ApplyProjectSettings(*project, assignments); !problems.empty()) {
        for (const std::string& problem : problems) std::fprintf(stderr, "quarrow-cli: %s\n", problem.c_str());
        return 2;
    }
    // Only the keys changed here reach the file; what other processes saved
    // meanwhile stays.
    if (!session.SaveChanges()) {
        PrintProblems(session);
        std::fprintf(stderr, "quarrow-cli: the change could not be saved\n");
        return 1;
    }
    // A key assigned more than once is printed once, with its final value, in the order of its
    // first assignment.
    std::vector<const ProjectSettingKey*> printed;
    for (const SettingAssignment& a : assignments) {
        const ProjectSettingKey* key = FindProjectSettingKey(a.Key);
        if (std::find(printed.begin(), printed.end(), key) != printed.end()) continue;
        printed.push_back(key);
        printKey(*key, *project);
    }
    return 0;
}

}  // namespace quarrow::cli
