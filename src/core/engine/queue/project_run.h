#pragma once
// What a run of a Project came to, for both front ends. The engine keeps one
// record per Project (TDClass::Run) from the run's start, or its resumption
// from a queue file, to its end: the figures of the summary line, the
// failures by kind, and whether the start page was stored and, when it was
// not, why. The window shows the outcome in the Projects tree and the log;
// quarrow-cli adds the records of its Projects into its summary.
#include "engine/queue/run_summary.h"

#include <array>
#include <cstdint>
#include <string>

namespace quarrow {

class TDClass;

struct TProjectRun {
    int64_t StartMs = 0;   // EngineClockMs when the run began
    int64_t EndMs = 0;     // when it last finished; 0 while it runs
    bool Resumed = false;  // continued from a queue file
    bool Stopped = false;  // a stop ended it
    // The Project's counters when the run began: a resumed run goes on counting.
    int FilesBefore = 0;        // S200 + S304
    int NotModifiedBefore = 0;  // S304
    int64_t Bytes = 0;          // body bytes received
    std::array<int, kFailureKinds> Failures{};  // by TItemFailure
    bool StartStored = false;   // the start page was stored or confirmed
    std::string StartCause;     // why the start page failed ("Host nosuch.invalid not found.")
    int Rendered = 0;           // pages stored as their scripts built them
    int RenderFailed = 0;       // pages stored as served because rendering failed
};

enum class TRunOutcome {
    None,          // never started
    Running,       // queued or active items
    Done,          // the start page is there and nothing failed
    PartlyFailed,  // the start page is there, some files failed
    Failed,        // the start page was not stored
};

// Gives the Project a new record (the engine, as a run starts or resumes).
TProjectRun& BeginRun(TDClass& project, bool resumed);

// The outcome of the Project's current or last run. Without a record of
// this process (the program started since), the statistics stored with the
// Project tell it: nothing stored and something failed is Failed, stored
// files and failures PartlyFailed.
TRunOutcome RunOutcome(const TDClass& project);

// Why the outcome is what it is, for a hint: for Failed the cause of the
// missing start page ("Connection refused by 127.0.0.1:8080."), for
// PartlyFailed the failures ("2 not found"); empty otherwise.
std::string OutcomeCause(const TDClass& project);

// The figures of the Project's current or last run in this process (all zero
// without a record); interrupted when a stop ended it.
RunSummary RunFigures(const TDClass& project);

// Adds a Project's figures to a summary of several (files, not modified,
// bytes and failures; the caller sets the time and the interruption).
void AddFigures(RunSummary& total, const RunSummary& part);

}  // namespace quarrow
