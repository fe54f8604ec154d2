#pragma once
// The texts of a run's figures: sizes, durations and rates, and the summary
// line that quarrow-cli prints at the end of get, start and resume and the
// window's log writes when a Project's run ends.
#include "engine/queue/engine_events.h"

#include <array>
#include <cstdint>
#include <string>

namespace quarrow {

// "512 B", "4.0 KB", "1.2 MB", "3.4 GB" (units of 1024).
std::string FormatBytes(int64_t bytes);
// "0.3 s", "42.0 s", "2 min 5 s", "1 h 2 min".
std::string FormatDuration(int64_t ms);
// Bytes per second over ms milliseconds, as "1.2 MB/s"; "0 B/s" for no time.
std::string FormatRate(int64_t bytes, int64_t ms);

inline constexpr int kFailureKinds = static_cast<int>(TItemFailure::Other) + 1;  // Other is the last kind
// The name of a failure kind in the summary ("not found", "timed out").
const char* FailureName(TItemFailure kind);

struct RunSummary {
    bool interrupted = false;
    int files = 0;         // stored or confirmed in this run
    int notModified = 0;   // of those, confirmed unchanged
    int64_t bytes = 0;     // body bytes received
    int64_t elapsedMs = 0;
    std::array<int, kFailureKinds> failures{};  // by TItemFailure
    int rendered = 0;      // pages stored as their scripts built them
    int renderFailed = 0;  // pages stored as served because rendering failed
};

// The failures by kind, "1 not found, 2 timed out"; empty when there were none.
std::string FailureCounts(const std::array<int, kFailureKinds>& failures);

// "Done: 6 files (2 not modified), 4.0 KB in 0.3 s (13.4 KB/s); failures: 1 not found, 2 timed out"
// ("failures: none" when there were none; "Interrupted: " when a signal ended the run).
// Projects that run their pages' scripts add ", 5 pages rendered (1 stored as served)" after the files.
std::string FormatSummary(const RunSummary& summary);

}  // namespace quarrow
