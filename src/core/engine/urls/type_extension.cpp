/*
 * Maps content types to filename extensions through one table, kTypes, in both directions.
 * rowOfType finds a reply type's row, which ExtensionOfType and NameWithTypeExtension use to pick
 * or append an extension. ExpectedTypeOfAddress goes the other way, from an address's extension to
 * the first row's type, with a fallback to HTML for document links. TypeExtensions lists the
 * table's distinct extensions, built once on first call.
 */
#include "engine/urls/type_extension.h"

#include "platform/ascii_case.h"

#include <array>

namespace quarrow {

namespace {

struct TTypeRow {
    std::string_view Type;       // lower case, without parameters
    std::string_view Extension;  // appended to a name
    std::string_view Other;      // another ending that tells the same type; may be empty
};

// Row order matters: the reverse lookup returns the first match, so "js" gives
// application/javascript, "xml" application/xml and "ico" image/x-icon.
constexpr TTypeRow kTypes[] = {
    {"text/html", "html", "htm"},
    {"application/xhtml+xml", "xhtml", ""},
    {"text/css", "css", ""},
    {"application/javascript", "js", "mjs"},
    {"application/x-javascript", "js", "mjs"},
    {"text/javascript", "js", "mjs"},
    {"application/ecmascript", "js", ""},
    {"text/ecmascript", "js", ""},
    {"application/json", "json", ""},
    {"application/ld+json", "json", "jsonld"},
    {"application/xml", "xml", ""},
    {"text/xml", "xml", ""},
    {"application/rss+xml", "xml", "rss"},
    {"application/atom+xml", "xml", "atom"},
    {"image/svg+xml", "svg", ""},
    {"image/png", "png", ""},
    {"image/jpeg", "jpg", "jpeg"},
    {"image/gif", "gif", ""},
    {"image/webp", "webp", ""},
    {"image/avif", "avif", ""},
    {"image/x-icon", "ico", ""},
    {"image/vnd.microsoft.icon", "ico", ""},
    {"image/bmp", "bmp", ""},
    {"application/pdf", "pdf", ""},
    {"font/woff", "woff", ""},
    {"font/woff2", "woff2", ""},
    {"font/ttf", "ttf", ""},
    {"font/otf", "otf", ""},
    {"application/wasm", "wasm", ""},
    {"audio/mpeg", "mp3", ""},
    {"video/mp4", "mp4", ""},
    {"video/webm", "webm", ""},
    {"application/zip", "zip", ""},
};

// The extensions of programs that make pages on the server: what they send
// is HTML unless the reply says otherwise.
constexpr std::string_view kServerPrograms[] = {"php", "php3", "php4", "php5", "phtml", "asp", "aspx", "jsp", "jspx",
                                                "cgi", "pl", "py", "cfm", "shtml", "stm", "do", "action", "idc"};

// Drops parameters and surrounding blanks before a case-blind compare: "Text/HTML ; charset=utf-8"
// becomes "Text/HTML" and matches text/html. Without a ';' the whole string is the type.
const TTypeRow* rowOfType(std::string_view contentType) {
    const std::size_t semicolon = contentType.find(';');
    std::string_view type = contentType.substr(0, semicolon);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    for (const TTypeRow& row : kTypes)
        if (EqualsNoCase(type, row.Type)) return &row;
    return nullptr;
}

// Needs a '.' right before the ending and the name to be longer than the ending, so "a.css" and
// ".css" match but "css" does not; an empty ending never matches, which makes an empty Other
// harmless.
bool endsWithExtension(std::string_view name, std::string_view extension) {
    return !extension.empty() && name.size() > extension.size() && name[name.size() - extension.size() - 1] == '.' &&
           EqualsNoCase(name.substr(name.size() - extension.size()), extension);
}

}  // namespace

std::string_view ExtensionOfType(std::string_view contentType) {
    const TTypeRow* row = rowOfType(contentType);
    return row ? row->Extension : std::string_view();
}

std::string NameWithTypeExtension(std::string_view name, std::string_view contentType) {
    const TTypeRow* row = rowOfType(contentType);
    std::string out(name);
    // An unknown type or an empty name leaves the name as it is; "q.php@a=1" with text/html
    // becomes "q.php@a=1.html", while "index.htm" stays unchanged through Other.
    if (!row || name.empty() || endsWithExtension(name, row->Extension) || endsWithExtension(name, row->Other))
        return out;
    out += '.';
    out += row->Extension;
    return out;
}

std::string_view ExpectedTypeOfAddress(std::string_view address, bool documentLink) {
    // The last segment of the path, before the query and the fragment.
    const std::size_t scheme = address.find("://");
    std::string_view path = address.substr(scheme == std::string_view::npos ? 0 : scheme + 3);
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);
    if (!extension.empty()) {
        for (const TTypeRow& row : kTypes)
            if (EqualsNoCase(extension, row.Extension) || (!row.Other.empty() && EqualsNoCase(extension, row.Other)))
                return row.Type;
    }
    // Only anchors and frames fall back to a guess; other links without a known extension get an
    // empty type.
    if (!documentLink) return {};
    if (extension.empty()) return "text/html";
    for (const std::string_view program : kServerPrograms)
        if (EqualsNoCase(extension, program)) return "text/html";
    return {};
}

std::span<const std::string_view> TypeExtensions() {
    // The static local is filled once; duplicates such as the five "js" rows are kept only at
    // their first position, and n counts the distinct ones.
    static const auto extensions = [] {
        std::array<std::string_view, std::size(kTypes)> all{};
        std::size_t n = 0;
        for (const TTypeRow& row : kTypes) {
            bool seen = false;
            for (std::size_t i = 0; i < n; ++i) seen = seen || all[i] == row.Extension;
            if (!seen) all[n++] = row.Extension;
        }
        return std::pair{all, n};
    }();
    return std::span<const std::string_view>(extensions.first.data(), extensions.second);
}

}  // namespace quarrow
