/*
 * Rebuilds a site map file's text from the lines now on disk and one process's changes, then
 * sorts, deduplicates and ends each entry with CR LF.
 */
#include "projects/site_map_merge.h"

#include "platform/text_lines.h"

#include <algorithm>
#include <vector>

namespace quarrow {

std::string MergeSiteMapText(std::string_view fileText, const SiteMapChangeSet& changes) {
    std::vector<std::string_view> entries;
    for (std::string_view line : SplitLineViews(fileText)) {
        if (line.empty()) continue;
        const auto change = changes.find(line);
        // A line named with false was removed by this process and is dropped: "a" in the file with
        // {"a": false} disappears.
        if (change == changes.end() || change->second) entries.push_back(line);
    }
    for (const auto& [entry, added] : changes)
        if (added) entries.push_back(entry);
    // A file this program wrote is sorted already; the added entries join it.
    std::sort(entries.begin(), entries.end());
    // std::unique drops only adjacent repeats, so it must follow the sort; an added entry already
    // in the file ends up once.
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());

    size_t size = 0;
    for (std::string_view entry : entries) size += entry.size() + 2;
    std::string text;
    text.reserve(size);
    for (std::string_view entry : entries) {
        text += entry;
        text += "\r\n";
    }
    return text;
}

}  // namespace quarrow
