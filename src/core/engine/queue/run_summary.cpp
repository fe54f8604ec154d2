/*
 * Formats a run's figures as short texts. FormatSummary builds its line from the other formatters
 * and from the failure counts by kind. Every function here is pure.
 */
#include "engine/queue/run_summary.h"

#include <cstdio>

namespace quarrow {

namespace {

std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string FormatBytes(int64_t bytes) {
    // A negative size prints as "0 B".
    if (bytes < 1024) return std::to_string(bytes < 0 ? 0 : bytes) + " B";
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // 1023.96 KB would print as "1024.0 KB": the next unit takes it.
    while (value >= 1023.95 && unit < 3) {
        // 1,500,000 bytes give 1464.8 KB, which is divided once more to "1.4 MB". TB is the
        // largest unit.
        value /= 1024.0;
        ++unit;
    }
    return oneDecimal(value) + " " + units[unit];
}

std::string FormatDuration(int64_t ms) {
    if (ms < 0) ms = 0;
    // From 59950 ms on, "59.95" would round to "60.0 s", so minutes take over and 59950 ms prints
    // as "1 min 0 s".
    if (ms < 59950) return oneDecimal(static_cast<double>(ms) / 1000.0) + " s";
    // Rounded to whole seconds: 125400 ms is 125 s, printed "2 min 5 s". In hours the seconds are
    // dropped, so 3725000 ms prints "1 h 2 min".
    const int64_t seconds = (ms + 500) / 1000;
    if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

std::string FormatRate(int64_t bytes, int64_t ms) {
    if (ms <= 0 || bytes <= 0) return "0 B/s";
    // 4096 bytes over 300 ms is 13653 bytes a second, printed "13.3 KB/s".
    return FormatBytes(static_cast<int64_t>(static_cast<double>(bytes) * 1000.0 / static_cast<double>(ms))) + "/s";
}

const char* FailureName(TItemFailure kind) {
    switch (kind) {
    case TItemFailure::NotFound: return "not found";
    case TItemFailure::Refused: return "refused";
    case TItemFailure::LookupFailed: return "look-up failed";
    case TItemFailure::TimedOut: return "timed out";
    case TItemFailure::ServerError: return "server error";
    case TItemFailure::Certificate: return "certificate refused";
    // Other, and any value outside the listed kinds, falls through to "other".
    case TItemFailure::Other: break;
    }
    return "other";
}

std::string FailureCounts(const std::array<int, kFailureKinds>& failures) {
    std::string kinds;
    for (int k = 0; k < kFailureKinds; ++k) {
        // Kinds with no failures are left out; the others follow the order of TItemFailure.
        if (failures[k] == 0) continue;
        if (!kinds.empty()) kinds += ", ";
        kinds += std::to_string(failures[k]) + " " + FailureName(static_cast<TItemFailure>(k));
    }
    return kinds;
}

std::string FormatSummary(const RunSummary& s) {
    std::string line = s.interrupted ? "Interrupted: " : "Done: ";
    line += counted(s.files, "file", "files");
    if (s.notModified > 0) line += " (" + std::to_string(s.notModified) + " not modified)";
    if (s.rendered > 0 || s.renderFailed > 0) {
        line += ", " + counted(s.rendered, "page", "pages") + " rendered";
        // When only failures happened, the rendered count is still written: "0 pages rendered (2
        // stored as served)".
        if (s.renderFailed > 0) line += " (" + std::to_string(s.renderFailed) + " stored as served)";
    }
    line += ", " + FormatBytes(s.bytes) + " in " + FormatDuration(s.elapsedMs) + " (" +
            FormatRate(s.bytes, s.elapsedMs) + "); failures: ";
    const std::string kinds = FailureCounts(s.failures);
    return line + (kinds.empty() ? "none" : kinds);
}

}  // namespace quarrow
