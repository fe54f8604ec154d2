#pragma once
// Initialisation-format text ("[Section]" lines, "Key=Value" lines), as
// shortcut files, browser profile lists and old browser settings keep it.
// Section and key names compare without regard to ASCII letter case.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrow {

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;  // in file order, blanks trimmed
};

// Every section in file order; lines before the first section, comments
// (";", "#") and lines without "=" are left out. A UTF-8 byte-order mark is skipped.
std::vector<IniSection> ParseIni(std::string_view text);

// The value of key in the first section called section; nullopt when either is missing.
std::optional<std::string> IniValue(const std::vector<IniSection>& sections, std::string_view section,
                                    std::string_view key);
std::optional<std::string> IniValue(const IniSection& section, std::string_view key);

}  // namespace quarrow
