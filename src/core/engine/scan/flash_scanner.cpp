/*
 * Finds the names of other Flash movies in a movie's bytes and turns each one into a resource
 * link. ReadFlashMovieNames takes, for each ".swf" followed by a zero byte, the text back to the
 * zero byte before it. ParseFlash resolves each name against the page context and builds the link
 * through MakeFoundLink.
 */
#include "engine/scan/flash_scanner.h"

#include "platform/ascii_case.h"

namespace quarrow {

std::vector<std::string> ReadFlashMovieNames(std::string_view data) {
    constexpr std::string_view marker(".swf\0", 5);
    std::vector<std::string> names;
    std::size_t from = 0;
    while (true) {
        const std::size_t dot = data.find(marker, from);
        if (dot == std::string_view::npos) break;
        from = dot + marker.size();
        // The zero byte before the name; never further back than the end
        // of the previous marker, which is one.
        const std::size_t zero = dot == 0 ? std::string_view::npos : data.rfind('\0', dot - 1);
        // A zero byte right before the dot would give an empty name, so at least one character
        // must lie between them.
        if (zero == std::string_view::npos || dot - zero < 2) continue;
        // For "\0a.swf\0", dot is 2 and zero is 0, so the name is substr(1, 5), which is "a.swf"
        // with its extension.
        names.emplace_back(data.substr(zero + 1, dot + 4 - (zero + 1)));
    }
    return names;
}

std::vector<TFoundLink> ParseFlash(std::string_view data, const TPageContext& context, int pageLev) {
    std::vector<TFoundLink> links;
    for (const std::string& name : ReadFlashMovieNames(data)) {
        std::string url;
        if (name.starts_with("/")) url = context.SchemeText + context.HostText + name;
        else if (StartsWithNoCase(name, "http://")) url = name;
        else url = context.SchemeText + context.BaseDir + name;
        links.push_back(MakeFoundLink(std::move(url), TTagKind::Resource, true, false, pageLev));
    }
    return links;
}

}  // namespace quarrow
