#pragma once
// The text forms of a Project's values as "quarrow-cli show" prints them and
// "quarrow-cli set" reads them: switches, sizes, choices and lists. Each
// reader returns false for text it cannot take and leaves its output alone.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// "on" or "off".
std::string SwitchText(bool on);
// on/off, yes/no, true/false, 1/0, in any letter case.
bool ReadSwitch(std::string_view text, bool& on);

// A size in KB as "<n>k".
std::string KilobytesText(int kb);
// A size as wget writes one: a whole number of bytes, or one followed by k,
// m or g (KiB, MiB, GiB; in any letter case, a final "b" allowed: "20MB").
// Rounded up to whole KB; false when the text is no size or exceeds maxKB.
bool ReadKilobytes(std::string_view text, int maxKB, int& kb);

// A whole number from low to high.
bool ReadNumber(std::string_view text, int low, int high, int& value);

// The position of text in names (any letter case), or -1.
int ChoiceIndex(std::string_view text, const std::vector<std::string_view>& names);

// A list as the dialogs keep it: entries, then (when any entry is switched
// off) a state line of a space and one "x" (on) or "o" (off) per entry.
// Shown as the entries separated by ", ", each switched-off one followed by
// " (off)"; read back the same way (blanks around entries dropped, empty
// entries skipped).
std::string CheckedListText(const std::vector<std::string>& lines);
std::vector<std::string> ReadCheckedList(std::string_view text);
// The same for a text with CR LF between lines (the extension lists).
std::string CheckedTextText(const std::string& text);
std::string ReadCheckedText(std::string_view text);

// The text without the blanks at both ends.
std::string Trimmed(std::string_view text);

}  // namespace quarrow
