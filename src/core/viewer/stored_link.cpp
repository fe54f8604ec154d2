/*
 * Builds a file's server path by checking that it lies below its folder's directory and encoding
 * each segment below it.
 */
#include "viewer/stored_link.h"

#include "platform/percent_escapes.h"

#include <filesystem>

namespace quarrow {

std::string StoredFileLink(const std::string& fileName, const std::string& folderCaption, const std::string& folderDir) {
    if (fileName.empty() || fileName.front() != '/' || folderDir.empty() || folderDir.front() != '/') return {};
    // Compared as written once "." and ".." are gone, as the server resolves them.
    std::string dir = std::filesystem::path(folderDir).lexically_normal().string();
    if (dir.back() != '/') dir += '/';
    const std::string name = std::filesystem::path(fileName).lexically_normal().string();
    // A name equal to the directory itself gives no link.
    if (name.size() <= dir.size() || name.compare(0, dir.size(), dir) != 0) return {};
    std::string link = "/" + EncodePathSegment(folderCaption);
    std::size_t from = dir.size();
    // Each segment is encoded on its own, so slashes stay separators, and a trailing "/" yields a
    // trailing "/".
    while (from <= name.size()) {
        const std::size_t slash = name.find('/', from);
        const std::size_t end = slash == std::string::npos ? name.size() : slash;
        link += '/';
        link += PercentEncode(std::string_view(name).substr(from, end - from), "-._~!$&'()*+,;=:@[]");
        from = end + 1;
    }
    return link;
}

}  // namespace quarrow
