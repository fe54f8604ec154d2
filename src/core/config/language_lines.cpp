/*
 * Parses the language file's lines and applies them. ApplyLanguageLines walks the lines once and
 * tracks the current section. It sets the UI strings, LanguageCharset and LanguageFont itself, and
 * passes window lines to the LanguageWindows it is given. The small parsers do the per-line
 * splitting and number reading, and HeadCharset in language_file.cpp reuses the header and charset
 * tests.
 */
#include "config/language_lines.h"

#include "config/language_file.h"
#include "config/ui_strings.h"
#include "platform/ascii_case.h"
#include "platform/text_lines.h"

#include <charconv>

namespace quarrow {

// substr clamps to the line's length, so a shorter line simply compares unequal.
bool IsLanguageHeader(std::string_view line) { return line.substr(0, 10) == "[Intl File"; }

std::optional<int> LanguageCharsetValue(std::string_view line) {
    constexpr std::string_view kKey = "Charset=";
    if (line.substr(0, kKey.size()) != kKey) return std::nullopt;
    const std::string_view value = line.substr(kKey.size());
    // digits starts past an optional minus sign. "Charset=204" gives 204 and "Charset=-3" gives
    // -3, while "Charset=", "Charset=-" and "Charset=x1" all give 1.
    size_t digits = value.substr(0, 1) == "-" ? 1 : 0;
    if (digits == value.size()) return 1;
    for (size_t i = digits; i < value.size(); ++i)
        if (!IsAsciiDigit(value[i])) return 1;
    int number = 1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // A number too large for int makes from_chars report out of range, which also gives 1.
    return error == std::errc() && end == value.data() + value.size() ? number : 1;
}

std::optional<LanguageLineParts> SplitLanguageLine(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const size_t dot = line.find('.');
    LanguageLineParts parts;
    // find returns npos when there is no dot, and npos is never below equals, so such a line takes
    // the else branch. "Button1.Caption=OK" splits into Button1, Caption and OK. In "a=b.c" the
    // dot follows "=", so the component is "a" and the value "b.c".
    if (dot < equals) {
        parts.Component = line.substr(0, dot);
        parts.Property = line.substr(dot + 1, equals - dot - 1);
    } else {
        parts.Component = line.substr(0, equals);
    }
    parts.Value = line.substr(equals + 1);
    return parts;
}

int LanguageItemNumber(std::string_view property) {
    if (property.empty()) return -1;
    // A sign makes the property no number: "-1" and "+2" give -1, and "3" gives 3.
    for (const char c : property)
        if (!IsAsciiDigit(c)) return -1;
    int number = -1;
    const auto [end, error] = std::from_chars(property.data(), property.data() + property.size(), number);
    return error == std::errc() && end == property.data() + property.size() ? number : -1;
}

void ApplyLanguageLines(const std::vector<std::string>& lines, LanguageWindows& windows) {
    using Section = LanguageWindows::Section;
    Section section = Section::NoWindow;
    bool strings = false;
    size_t entry = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The blank test comes first, so line[0] is only read from a non-empty line.
        if (TrimControls(line).empty() || line[0] == '#' || line[0] == ';') continue;
        if (IsLanguageHeader(line)) {
            // The line after the header is skipped too, as HeadCharset does, so both walks read
            // the head alike.
            ++i;
            continue;
        }
        if (line[0] == '[') {
            const size_t close = line.find(']', 1);
            // A header without "]" takes the rest of the line as its name: "[Main" names Main.
            const std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            section = windows.EnterSection(name);
            strings = name == "Strings";
            // Each section header restarts the counter, so every "[Strings]" section writes from
            // the first UI string again.
            entry = 0;
            continue;
        }
        // This test comes before the window tests, so "[Strings]" lines are taken whatever
        // EnterSection returned for that name.
        if (strings) {
            if (entry < UIStrings.size()) UIStrings[entry] = line;
            else UIStrings.push_back(line);
            ++entry;
            continue;
        }
        if (section == Section::NoWindow) {
            if (const auto charset = LanguageCharsetValue(line)) LanguageCharset = *charset;
            else if (line.rfind("Font=", 0) == 0) LanguageFont = line.substr(5);
            continue;
        }
        if (section == Section::OtherWindow) continue;
        const auto parts = SplitLanguageLine(line);
        // Lines without "=" or with nothing before the separator are ignored.
        if (!parts || parts->Component.empty()) continue;
        // A line with a property goes to its component; a line without one counts only when its
        // name is Caption.
        if (!parts->Property.empty()) windows.SetComponentText(parts->Component, parts->Property, parts->Value);
        else if (parts->Component == "Caption") windows.SetWindowCaption(parts->Value);
    }
}

void ApplyLanguageStrings(const std::vector<std::string>& lines) {
    // Every section maps to OtherWindow, so window lines are dropped. The head's Charset and Font
    // lines and the [Strings] lines still apply.
    class NoWindows : public LanguageWindows {
    public:
        Section EnterSection(const std::string&) override { return Section::OtherWindow; }
        void SetWindowCaption(const std::string&) override {}
        void SetComponentText(const std::string&, const std::string&, const std::string&) override {}
    } none;
    ApplyLanguageLines(lines, none);
}

}  // namespace quarrow
