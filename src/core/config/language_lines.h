#pragma once
// Applying the language file's lines: the walk over the lines that finds
// the window sections, the "[Strings]" section and the character set and
// font lines. The walk itself sets the UI strings, LanguageCharset and
// LanguageFont; what a line says about a window or one of its controls it
// hands to LanguageWindows, which the windows' side implements.
//
// Lines are taken as they stand: only the blank test trims them. Keys,
// properties and the section name "Strings" compare with letter case; window
// names compare without regard to ASCII case (the windows' side does that).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// The windows the lines speak of.
class LanguageWindows {
public:
    enum class Section {
        NoWindow,     // names no window: only "Charset=" and "Font=" lines count in it
        OtherWindow,  // names a window the lines are not applied to now
        Apply,        // names a window the lines are applied to
    };
    virtual ~LanguageWindows() = default;
    // A section header: what its name is, with the window (when it names
    // one) taking LanguageCharset and LanguageFont.
    virtual Section EnterSection(const std::string& name) = 0;
    // "Caption=" in the section's window.
    virtual void SetWindowCaption(const std::string& text) = 0;
    // component "." property "=" text in the section's window.
    virtual void SetComponentText(const std::string& component, const std::string& property,
                                  const std::string& text) = 0;
};

// Applies lines: blank and comment lines ("#" or ";" first) are skipped, a
// "[Intl File" header skips itself and the line after it, each line of
// "[Strings]" replaces the next UI string (appends one past the end), and
// "Charset=" and "Font=" outside window sections and "[Strings]" set
// LanguageCharset and LanguageFont.
void ApplyLanguageLines(const std::vector<std::string>& lines, LanguageWindows& windows);

// Applies only what lines say outside the windows (the UI strings, the
// character set and font of the file's head), for the start-up steps that
// run before any window exists.
void ApplyLanguageStrings(const std::vector<std::string>& lines);

// Whether line is the file's header: it starts with "[Intl File".
bool IsLanguageHeader(std::string_view line);

// The value of a "Charset=" line (1 when it is not a decimal integer);
// nothing when the line is no such line.
std::optional<int> LanguageCharsetValue(std::string_view line);

// A line of a window section split into component, property and value: the
// name runs to the first "." when that comes before the first "=", else to
// the first "=" (the property is then empty); the value runs from the first
// "=" to the end. Nothing when the line has no "=".
struct LanguageLineParts {
    std::string Component, Property, Value;
};
std::optional<LanguageLineParts> SplitLanguageLine(std::string_view line);

// The item a property numbers (a decimal integer of 0 or more), or -1.
int LanguageItemNumber(std::string_view property);

}  // namespace quarrow
