#pragma once
// What quarrow-cli tells the user about the session's files: each problem
// the core collected, one line on standard error, prefixed by its file.
namespace quarrow {
class ProgramSession;
}

namespace quarrow::cli {

// Prints the problems collected since the last call and forgets them.
void PrintProblems(ProgramSession& session);

// Prints the problems of the start; when the database or the template file
// could not be read in full, also says that the command does nothing and
// returns true (the command then exits with status 1).
bool StopOnDamagedFiles(ProgramSession& session);

}  // namespace quarrow::cli
