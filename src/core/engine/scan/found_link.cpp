#include "engine/scan/found_link.h"

#include "engine/urls/run_limits.h"
#include "platform/ascii_case.h"

#include <algorithm>

namespace quarrow {

namespace {

std::size_t schemeLength(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsAsciiLetter(text[i])) ++i;
    return i > 0 && text.compare(i, 3, "://") == 0 ? i + 3 : 0;
}

}  // namespace

bool HasSchemePrefix(std::string_view text) { return schemeLength(text) > 0; }

TPageContext MakePageContext(std::string_view url) {
    TPageContext ctx;
    const std::size_t scheme = schemeLength(url);
    ctx.SchemeText = scheme > 0 ? std::string(url.substr(0, scheme)) : std::string("http://");
    if (EqualsNoCase(ctx.SchemeText, "ftp://")) ctx.SchemePrefix = "ftp@";

    std::string_view dir = url.substr(0, url.find('?'));
    const std::size_t last = dir.find_last_of("/\\");
    if (last != std::string_view::npos) dir = dir.substr(0, last + 1);
    dir.remove_prefix(std::min(scheme, dir.size()));
    ctx.BaseDir = std::string(dir);
    ctx.HostText = std::string(dir.substr(0, dir.find_first_of("/\\")));
    return ctx;
}

TFoundLink MakeFoundLink(std::string url, TTagKind kind, bool consumesLevel, bool fromScript, int pageLev) {
    TFoundLink link;
    link.URL = std::move(url);
    link.Kind = kind;
    link.IsImage = kind != TTagKind::Page;
    link.FromScript = fromScript;
    link.Lev = FoundItemLevel(pageLev, consumesLevel, fromScript);
    return link;
}

std::string AppletClassAddress(std::string address, std::string_view code, std::string& codeBase, int& codeBaseDepth) {
    if (!code.empty()) {
        // The "/" makes the code a name inside the folder.
        if (address.empty() || address.back() != '/') address += '/';
        codeBase = address;
        address += code;
    } else {
        // With no code value the depth below comes out as 0.
        codeBase.clear();
    }
    const std::size_t last = address.find_last_of("./\\");
    // ".class" is added only when a "/" or "\" comes after the last dot, or when there is no dot
    // at all. "a/B" becomes "a/B.class", while "a/B.java" is changed below.
    if (last != std::string::npos && address[last] != '.') address += ".class";

    const auto separators = std::count_if(codeBase.begin(), codeBase.end(), [](char c) { return c == '/' || c == '\\'; });
    codeBaseDepth = static_cast<int>(separators) - (HasSchemePrefix(codeBase) ? 2 : 0);

    constexpr std::string_view java = ".java";
    if (address.size() >= java.size() && EqualsNoCase(std::string_view(address).substr(address.size() - java.size()), java))
        address.replace(address.size() - java.size(), java.size(), ".class");
    return address;
}

}  // namespace quarrow
