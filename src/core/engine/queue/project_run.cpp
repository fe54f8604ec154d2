/*
 * Keeps the record of a Project's run and reads it back. BeginRun stores a fresh record on the
 * Project with the counters the run started from. RunOutcome and OutcomeCause judge the run from
 * that record, or from the statistics stored with the Project when the record is missing.
 * RunFigures turns the record into summary figures by subtracting the starting counters, and
 * AddFigures sums those figures over several Projects.
 */
#include "engine/queue/project_run.h"

#include "engine/queue/queue_manager.h"
#include "projects/project.h"

#include <numeric>

namespace quarrow {

namespace {

bool Downloading(const TDClass& project) { return project.QueuedCount > 0 || project.ActiveCount > 0; }

// Sums every failure kind, e.g. counts {2, 0, 1} give 3.
int FailureTotal(const std::array<int, kFailureKinds>& failures) {
    return std::accumulate(failures.begin(), failures.end(), 0);
}

// The stored statistics' words for the failures of the last run.
std::string StoredFailures(const TDClass& project) {
    std::string text;
    // With S400 3 and SErr 1 this gives "3 not found, 1 failed"; both zero give an empty string.
    if (project.S400 > 0) text = std::to_string(project.S400) + " not found";
    if (project.SErr > 0) text += (text.empty() ? "" : ", ") + std::to_string(project.SErr) + " failed";
    return text;
}

}  // namespace

TProjectRun& BeginRun(TDClass& project, bool resumed) {
    auto run = std::make_shared<TProjectRun>();
    run->StartMs = EngineClockMs();
    run->Resumed = resumed;
    // A resumed run goes on from the stored counters, so its own files are later found by
    // subtraction: S200 10 and S304 4 give FilesBefore 14.
    run->FilesBefore = resumed ? project.S200 + project.S304 : 0;
    run->NotModifiedBefore = resumed ? project.S304 : 0;
    // A resumed run stored its start page before it was interrupted, unless
    // the start item is among the resumed ones.
    run->StartStored = resumed;
    // Any earlier record is replaced; the returned reference is valid while project.Run keeps this
    // one.
    project.Run = std::move(run);
    return *project.Run;
}

TRunOutcome RunOutcome(const TDClass& project) {
    // Queued or active items make it Running whatever the record says.
    if (Downloading(project)) return TRunOutcome::Running;
    if (const TProjectRun* run = project.Run.get()) {
        // A start page that was not stored makes the run Failed even when no failure was counted.
        if (!run->StartStored) return TRunOutcome::Failed;
        return FailureTotal(run->Failures) > 0 ? TRunOutcome::PartlyFailed : TRunOutcome::Done;
    }
    if (project.LastStart == 0) return TRunOutcome::None;
    const bool stored = project.S200 + project.S304 > 0;
    const bool failed = project.S400 + project.SErr > 0;
    // With stored files, any failure gives PartlyFailed; with nothing stored and nothing failed it
    // is Done.
    if (!stored && failed) return TRunOutcome::Failed;
    return failed ? TRunOutcome::PartlyFailed : TRunOutcome::Done;
}

std::string OutcomeCause(const TDClass& project) {
    const TRunOutcome outcome = RunOutcome(project);
    // Only Failed and PartlyFailed have a cause; every other outcome gives an empty string.
    if (outcome != TRunOutcome::Failed && outcome != TRunOutcome::PartlyFailed) return {};
    const TProjectRun* run = project.Run.get();
    if (!run) {
        const char* lead =
            outcome == TRunOutcome::Failed ? "Nothing was stored in the last run: " : "The last run had failures: ";
        return lead + StoredFailures(project) + ".";
    }
    if (outcome == TRunOutcome::PartlyFailed) return FailureCounts(run->Failures) + ".";
    if (!run->StartCause.empty()) return run->StartCause;
    // A recorded StartCause wins; otherwise the text depends on whether a stop ended the run.
    return run->Stopped ? "Stopped before the start page was stored." : "The start page was not stored.";
}

RunSummary RunFigures(const TDClass& project) {
    RunSummary s;
    const TProjectRun* run = project.Run.get();
    if (!run) return s;
    s.interrupted = run->Stopped;
    // Continuing the example above, 20 S200 and 5 S304 now give 25 - 14 = 11 files for this run.
    s.files = project.S200 + project.S304 - run->FilesBefore;
    s.notModified = project.S304 - run->NotModifiedBefore;
    s.bytes = run->Bytes;
    // EndMs is 0 while the run goes on, so the elapsed time runs up to the present.
    s.elapsedMs = (run->EndMs != 0 ? run->EndMs : EngineClockMs()) - run->StartMs;
    s.failures = run->Failures;
    s.rendered = run->Rendered;
    s.renderFailed = run->RenderFailed;
    return s;
}

void AddFigures(RunSummary& total, const RunSummary& part) {
    total.files += part.files;
    total.notModified += part.notModified;
    total.bytes += part.bytes;
    total.rendered += part.rendered;
    total.renderFailed += part.renderFailed;
    for (int k = 0; k < kFailureKinds; ++k) total.failures[k] += part.failures[k];
}

}  // namespace quarrow
