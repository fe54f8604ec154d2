/*
 * Reports the session's collected file problems on standard error, one line each prefixed by its
 * file; StopOnDamagedFiles prints them first, then adds one line per damaged file and returns true
 * so the command stops before it acts.
 */
#include "cli/session_report.h"

#include "shell/program_session.h"

#include <cstdio>

namespace quarrow::cli {

void PrintProblems(ProgramSession& session) {
    // Flushing first keeps text already printed ahead of these messages when both streams go to
    // one terminal or file.
    std::fflush(stdout);
    for (const FileProblem& problem : session.TakeProblems())
        std::fprintf(stderr, "quarrow-cli: %s: %s\n", problem.File.c_str(), problem.Text.c_str());
}

bool StopOnDamagedFiles(ProgramSession& session) {
    PrintProblems(session);
    if (!session.HasDamagedFiles()) return false;
    for (const std::string& file : session.DamagedFiles())
        std::fprintf(stderr, "quarrow-cli: %s cannot be read in full, so nothing was done; repair the file or move "
                             "it away (a copy is kept beside it), then run the command again\n",
                     file.c_str());
    return true;
}

}  // namespace quarrow::cli
