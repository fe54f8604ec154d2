#pragma once
// The progress display of a download run: on a terminal one line of figures
// redrawn in place, at most ten times a second; when the output is a file
// or a pipe, plain lines, at most one a second and only when the figures
// changed. The clock is the caller's, so the limits hold for any caller.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace quarrow::cli {

struct ProgressFigures {
    int done = 0;          // items dealt with in this run
    int queued = 0;        // items waiting or in transfer
    int parsing = 0;       // stored pages waiting for their links to be read, or being read
    int64_t bytes = 0;     // body bytes received in this run
    std::string address;   // an address in transfer; empty when none
    int rendering = 0;     // pages waiting for or in a page renderer
};

class ProgressLine {
public:
    static constexpr int64_t kTerminalIntervalMs = 100;
    static constexpr int64_t kPlainIntervalMs = 1000;
    // The rate is measured over about this long.
    static constexpr int64_t kRateWindowMs = 5000;

    explicit ProgressLine(bool terminal) : m_terminal(terminal) {}

    // The width of the terminal; a longer line is shortened in its address
    // so that it never wraps (a wrapped line cannot be redrawn in place).
    void SetColumns(int columns) { m_columns = columns; }

    // What to write for the figures at nowMs (a monotonic clock in
    // milliseconds): "\r" + line + "\x1b[K" on a terminal, line + "\n"
    // otherwise; empty when nothing is due.
    std::string Update(const ProgressFigures& figures, int64_t nowMs);

    // What to write before other output (an error, the summary): on a
    // terminal, what clears the progress line; the next update redraws it.
    std::string Clear();

    // The line for figures at nowMs, without limits (the rate counts from
    // the samples of earlier updates).
    std::string Text(const ProgressFigures& figures, int64_t nowMs);

private:
    bool m_terminal;
    int m_columns = 80;
    bool m_shown = false;  // something was written
    bool m_onLine = false;  // a terminal line is drawn and not cleared
    int64_t m_lastShownMs = 0;
    std::string m_lastText;  // the line last drawn (terminal)
    ProgressFigures m_lastFigures;  // the figures last written (plain)
    std::deque<std::pair<int64_t, int64_t>> m_samples;  // (time, bytes), oldest first
};

}  // namespace quarrow::cli
