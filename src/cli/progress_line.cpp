/*
 * Builds and paces the progress display of a download run. Update decides whether anything is due
 * and what to write. Text composes the line and keeps (time, bytes) samples from which the rate is
 * measured. Clear erases a drawn terminal line. The samples, the time last shown and the text or
 * figures last written carry over from call to call, so one ProgressLine serves one run fed by one
 * steady clock.
 */
#include "cli/progress_line.h"

#include "engine/queue/run_summary.h"

namespace quarrow::cli {

namespace {

// Keeps at most width bytes of an address: its start and its end around
// "...", cut on character boundaries.
std::string shorten(const std::string& text, std::size_t width) {
    if (text.size() <= width) return text;
    // Below 5 bytes there is no room for "..." with at least one byte on each side, so the address
    // is dropped entirely.
    if (width < 5) return {};
    auto boundary = [&](std::size_t i) {
        while (i > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
        return i;
    };
    const std::size_t keep = width - 3;
    const std::size_t head = boundary(keep / 2);
    // A 30-byte address at width 13 gives keep 10, a 5-byte head and a tail from byte 25, which
    // makes 13 bytes. Moving tail forward past continuation bytes can make the result shorter than
    // width, but never longer.
    std::size_t tail = text.size() - (keep - keep / 2);
    while (tail < text.size() && (static_cast<unsigned char>(text[tail]) & 0xC0) == 0x80) ++tail;
    return text.substr(0, head) + "..." + text.substr(tail);
}

}  // namespace

std::string ProgressLine::Text(const ProgressFigures& f, int64_t nowMs) {
    m_samples.emplace_back(nowMs, f.bytes);
    while (m_samples.size() > 2 && m_samples[1].first <= nowMs - kRateWindowMs) m_samples.pop_front();
    const auto& [since, bytesThen] = m_samples.front();
    std::string figures = std::to_string(f.done) + " done, " + std::to_string(f.queued) + " queued, ";
    if (f.parsing > 0) figures += std::to_string(f.parsing) + " to parse, ";
    if (f.rendering > 0) figures += std::to_string(f.rendering) + " to render, ";
    figures += FormatBytes(f.bytes) + ", " + FormatRate(f.bytes - bytesThen, nowMs - since);
    if (f.address.empty()) return figures;
    std::string address = f.address;
    // A terminal line stays one column short of the edge: some terminals wrap at the last one.
    if (m_terminal) {
        // Room is the columns minus the spare last column, minus the figures and the two spaces
        // before the address. With 80 columns and 50 bytes of figures, 27 bytes are left for the
        // address.
        const int room = m_columns - 1 - static_cast<int>(figures.size()) - 2;
        address = room > 0 ? shorten(address, static_cast<std::size_t>(room)) : std::string();
        if (address.empty()) return figures;
    }
    return figures + "  " + address;
}

std::string ProgressLine::Update(const ProgressFigures& figures, int64_t nowMs) {
    const int64_t interval = m_terminal ? kTerminalIntervalMs : kPlainIntervalMs;
    // The first call is always due, whatever the clock says.
    const bool due = !m_shown || nowMs - m_lastShownMs >= interval;
    // Text runs even when nothing is due, so every call adds a sample and the rate window stays
    // filled between redraws.
    std::string text = Text(figures, nowMs);
    if (!due) return {};
    if (m_terminal) {
        // An unchanged line is not redrawn while it is still on the screen.
        if (m_onLine && text == m_lastText) return {};
        m_lastText = text;
        m_onLine = true;
    } else {
        // The address is not compared, so a new address alone never writes another plain line.
        const bool changed = figures.done != m_lastFigures.done || figures.queued != m_lastFigures.queued ||
                             figures.parsing != m_lastFigures.parsing || figures.rendering != m_lastFigures.rendering ||
                             figures.bytes != m_lastFigures.bytes;
        if (m_shown && !changed) return {};
        m_lastFigures = figures;
    }
    m_shown = true;
    m_lastShownMs = nowMs;
    // "\x1b[K" erases what is left of a longer earlier line after the cursor.
    return m_terminal ? "\r" + text + "\x1b[K" : text + "\n";
}

std::string ProgressLine::Clear() {
    // There is nothing to clear on plain output, or once the line is already cleared. Resetting
    // m_onLine makes the next Update redraw even an identical line.
    if (!m_terminal || !m_onLine) return {};
    m_onLine = false;
    return "\r\x1b[K";
}

}  // namespace quarrow::cli
