/*
 * Converts a Project's switches, sizes, numbers, choices and checked lists between their stored
 * form and the text the command line shows and reads. Each reader trims blanks, parses strictly
 * with from_chars and writes its output only on success. Checked lists pass through entriesOf,
 * which pairs each entry with its on/off state using the keyword-list helpers. ReadCheckedList
 * builds the stored lines plus a trailing state line, and the CR LF forms wrap the two list
 * functions by splitting or joining lines.
 */
#include "shell/setting_values.h"

#include "engine/urls/keyword_list.h"
#include "platform/ascii_case.h"

#include <charconv>
#include <limits>

namespace quarrow {

namespace {

// Compared without letter case by endsWith, so "a (OFF)" also reads as switched off.
constexpr std::string_view kOffMark = " (off)";

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

// The entries and their states; a list without a state line has every entry on.
struct Entries {
    std::vector<std::string> texts;
    std::vector<bool> on;
};

// Only the first EntryCount lines become entries; each one's state is asked of the state line by
// its position.
Entries entriesOf(const std::vector<std::string>& lines) {
    Entries e;
    const std::string_view state = StateLineOf(lines);
    for (std::size_t i = 0; i < EntryCount(lines); ++i) {
        e.texts.push_back(lines[i]);
        e.on.push_back(EntryEnabled(state, i));
    }
    return e;
}

// Splits only at CR LF, so a bare LF stays inside a line. Trailing empty lines are dropped:
// "a\r\nb\r\n" gives a and b, and "" gives no line at all.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace

// Only spaces and tabs count as blanks; text made only of them gives "".
std::string Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string SwitchText(bool on) { return on ? "on" : "off"; }

bool ReadSwitch(std::string_view text, bool& on) {
    const std::string t = ToLowerAscii(Trimmed(text));
    if (t == "on" || t == "yes" || t == "true" || t == "1") on = true;
    else if (t == "off" || t == "no" || t == "false" || t == "0") on = false;
    else return false;
    return true;
}

std::string KilobytesText(int kb) { return std::to_string(kb) + "k"; }

bool ReadKilobytes(std::string_view text, int maxKB, int& kb) {
    std::string t = ToLowerAscii(Trimmed(text));
    // A final "b" is dropped only after a unit letter: "20mb" becomes "20m", while "20b" keeps its
    // b and is then refused.
    if (t.size() > 1 && t.back() == 'b' && !IsAsciiDigit(t[t.size() - 2])) t.pop_back();
    int64_t unit = 1;
    if (!t.empty() && (t.back() == 'k' || t.back() == 'm' || t.back() == 'g')) {
        unit = t.back() == 'k' ? 1024 : t.back() == 'm' ? 1024 * 1024 : int64_t(1024) * 1024 * 1024;
        t.pop_back();
    }
    int64_t n = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (t.empty() || error != std::errc() || end != t.data() + t.size() || n < 0) return false;
    // Checked before multiplying so that a huge count cannot overflow int64.
    if (n > std::numeric_limits<int64_t>::max() / unit) return false;
    const int64_t bytes = n * unit;
    // Rounds up to whole KB: "1500" is 1 KB with 476 bytes over, so 2; "1m" is 1048576 bytes,
    // exactly 1024.
    const int64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    if (kilobytes > maxKB) return false;
    kb = static_cast<int>(kilobytes);
    return true;
}

// Blanks inside the text, a "+" sign and values outside int all make from_chars fail or stop
// early, so they are refused.
bool ReadNumber(std::string_view text, int low, int high, int& value) {
    const std::string t = Trimmed(text);
    int n = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (t.empty() || error != std::errc() || end != t.data() + t.size() || n < low || n > high) return false;
    value = n;
    return true;
}

// Returns the first matching position, after trimming the text.
int ChoiceIndex(std::string_view text, const std::vector<std::string_view>& names) {
    const std::string t = Trimmed(text);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (EqualsNoCase(t, names[i])) return static_cast<int>(i);
    return -1;
}

// For example, lines "a", "b" and " xo" show as "a, b (off)".
std::string CheckedListText(const std::vector<std::string>& lines) {
    const Entries e = entriesOf(lines);
    std::string text;
    for (std::size_t i = 0; i < e.texts.size(); ++i) {
        if (!text.empty()) text += ", ";
        text += e.texts[i];
        if (!e.on[i]) text += kOffMark;
    }
    return text;
}

std::vector<std::string> ReadCheckedList(std::string_view text) {
    std::vector<std::string> lines;
    // Starts with a space and gains one x or o per kept entry, so "a, b (off)" gives lines "a",
    // "b" and " xo".
    std::string state = " ";
    std::size_t start = 0;
    // Runs once past the last comma so the final piece is read; empty pieces such as the middle of
    // "a,,b" are skipped.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string entry = Trimmed(text.substr(start, comma - start));
        bool on = true;
        if (endsWith(entry, kOffMark)) {
            entry = Trimmed(std::string_view(entry).substr(0, entry.size() - kOffMark.size()));
            on = false;
        }
        if (!entry.empty()) {
            lines.push_back(entry);
            state += on ? 'x' : 'o';
        }
        start = comma + 1;
    }
    // The dialogs write the state line after any entry; a list read here
    // keeps that form so that the window shows it unchanged.
    if (!lines.empty()) lines.push_back(state);
    return lines;
}

// Each CR LF line is one entry, the state line included.
std::string CheckedTextText(const std::string& text) { return CheckedListText(splitLines(text)); }

// The lines, state line last, are joined with CR LF, the form splitLines reads back.
std::string ReadCheckedText(std::string_view text) {
    std::string joined;
    for (const std::string& line : ReadCheckedList(text)) {
        if (!joined.empty()) joined += "\r\n";
        joined += line;
    }
    return joined;
}

}  // namespace quarrow
