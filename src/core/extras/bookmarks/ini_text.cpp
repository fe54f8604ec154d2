/*
 * Parses initialisation text into named sections of trimmed key/value pairs, and looks values up
 * by name without regard to ASCII case. Both lookups return the first match, so a later duplicate
 * section or key is never seen.
 */
#include "extras/bookmarks/ini_text.h"

#include "platform/ascii_case.h"
#include "platform/text_lines.h"

namespace quarrow {

std::vector<IniSection> ParseIni(std::string_view text) {
    // Only a byte-order mark at the very start is removed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<IniSection> sections;
    for (std::string_view raw : SplitLineViews(text)) {
        const std::string_view line = TrimControls(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A "[" line without "]" takes the rest of the line as its name, so "[Profile0" gives
            // "Profile0". Text after "]" is ignored.
            sections.push_back({std::string(TrimControls(line.substr(1, close == std::string_view::npos ? line.npos : close - 1))), {}});
            continue;
        }
        const size_t equals = line.find('=');
        // Key lines before any section are dropped. Only the first "=" splits the line, so a value
        // may itself contain "=".
        if (sections.empty() || equals == std::string_view::npos) continue;
        sections.back().values.emplace_back(std::string(TrimControls(line.substr(0, equals))),
                                            std::string(TrimControls(line.substr(equals + 1))));
    }
    return sections;
}

std::optional<std::string> IniValue(const IniSection& section, std::string_view key) {
    for (const auto& [name, value] : section.values)
        if (EqualsNoCase(name, key)) return value;
    return std::nullopt;
}

std::optional<std::string> IniValue(const std::vector<IniSection>& sections, std::string_view section,
                                    std::string_view key) {
    for (const IniSection& s : sections)
        if (EqualsNoCase(s.name, section)) return IniValue(s, key);
    return std::nullopt;
}

}  // namespace quarrow
