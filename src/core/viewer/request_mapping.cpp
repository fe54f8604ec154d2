/*
 * Maps a request path to a stored file inside the download directories. ServeContextOf copies the
 * tree's folders and the settings so a connection can map without the tree. TServeRoots resolves
 * that context's directories once. MapRequestPath uses both, through holds, to pick the directory
 * that has the stored name and records a hit in the shared TLastGoodDir. CanonicalInside is the
 * one containment test, applied to realpath results.
 */
#include "viewer/request_mapping.h"
#include "platform/percent_escapes.h"

#include "engine/urls/type_extension.h"
#include "engine/urls/url_mapping.h"
#include "platform/ascii_case.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "config/settings.h"
#include "viewer/web_request.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace quarrow {

namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return !tail.empty() && text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// dir holds name when dir + name is a file, or dir + name less its ending
// default document is a folder, inside dir and the roots. (A file is
// checked again once it is open, when it is served.)
bool holds(const std::string& dir, const std::string& name, const std::string& defaultDoc, const TServeRoots& roots) {
    if (dir.empty()) return false;
    const std::string full = withSlash(dir) + name;
    std::string found = full;
    if (!isFile(full)) {
        // This strips the default document and, when something precedes it, the slash before it.
        // With DefaultDoc "index.html", "site/index.html" in "/d" tests "/d/site", and
        // "index.html" alone tests "/d/".
        if (endsWith(name, defaultDoc)) found.resize(full.size() - defaultDoc.size() - (name.size() > defaultDoc.size() ? 1 : 0));
        if (!isFolder(found)) return false;
    }
    // Both sides are resolved, so ".." or a link that leads out of dir fails. A missing name
    // resolves to "" and is never inside.
    const std::string canonical = CanonicalPath(found);
    return CanonicalInside(canonical, CanonicalPath(dir)) && roots.ContainsCanonical(canonical);
}

}  // namespace

TServeContext ServeContextOf(const ProjectTree& tree) {
    TServeContext context;
    // Each folder lists only the Projects directly in it; deeper ones belong to the sub-folder's
    // own entry.
    const auto add = [&](const TDContainer& folder) {
        TServeFolder served{folder.Caption, FolderDir(&folder), {}};
        for (const auto& child : folder.Children)
            if (const auto* project = dynamic_cast<const TDClass*>(child.get()))
                served.StartAddresses.push_back(project->URL);
        context.Folders.push_back(std::move(served));
    };
    // A top folder is added before the folders found inside it, and MapRequestPath takes the first
    // caption that matches.
    for (const auto& top : tree.Folders) {
        add(*top);
        top->ForEachNode([&](TDVClass& node) {
            if (const auto* sub = dynamic_cast<const TDContainer*>(&node)) add(*sub);
        });
    }
    // The settings are copied too, so a connection never reads Params or DownloadDirs after this
    // returns.
    context.PathPrefix = Params.PathPrefix;
    context.DownloadDirs = DownloadDirs;
    context.DefaultDoc = Params.DefaultDoc;
    context.URLPrefix = Params.URLPrefix;
    return context;
}

std::string CanonicalPath(const std::string& path) {
    if (path.empty()) return {};
    char buffer[PATH_MAX];
    // realpath fails for a name that does not exist, so "" also means absent.
    if (!::realpath(path.c_str(), buffer)) return {};
    return buffer;
}

TServeRoots::TServeRoots(const TServeContext& context) {
    // Most folders share a directory: each one is resolved once.
    std::vector<std::string> seen;
    const auto add = [&](const std::string& dir) {
        // A relative directory would resolve against the working directory, so it is skipped.
        if (dir.empty() || dir.front() != '/') return;
        if (std::find(seen.begin(), seen.end(), dir) != seen.end()) return;
        seen.push_back(dir);
        std::string canonical = CanonicalPath(dir);
        if (canonical.empty()) return;
        // Two directories may resolve to one place through links; the canonical list keeps it
        // once.
        if (std::find(m_roots.begin(), m_roots.end(), canonical) == m_roots.end()) m_roots.push_back(std::move(canonical));
    };
    add(context.PathPrefix);
    for (const auto& dir : context.DownloadDirs) add(dir);
    for (const auto& folder : context.Folders) add(folder.Dir);
}

bool CanonicalInside(const std::string& canonical, const std::string& root) {
    if (canonical.empty() || canonical.front() != '/' || root.empty()) return false;
    if (root == "/") return true;
    // The character after the prefix must be "/": root "/srv/a" holds "/srv/a/x" but not
    // "/srv/ab".
    if (canonical.compare(0, root.size(), root) != 0) return false;
    return canonical.size() == root.size() || canonical[root.size()] == '/';
}

bool TServeRoots::ContainsCanonical(const std::string& canonical) const {
    for (const auto& root : m_roots)
        if (CanonicalInside(canonical, root)) return true;
    return false;
}

bool TServeRoots::Contains(const std::string& path) const {
    if (path.empty() || path.front() != '/') return false;
    return ContainsCanonical(CanonicalPath(path));
}

std::string TLastGoodDir::Get() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dir;
}

void TLastGoodDir::Set(const std::string& dir) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_dir = dir;
}

std::string StoredNameOf(std::string path, const std::string& defaultDoc) {
    UrlToLocalPath(path, false, std::string());
    std::replace(path.begin(), path.end(), '\\', '/');
    // A name ending in "/" addresses a folder page. With DefaultDoc "index.html", "a/b/" becomes
    // "a/b/index.html", which holds maps back to the folder.
    if (!path.empty() && path.back() == '/') path += defaultDoc;
    return path;
}

std::string MapRequestPath(const std::string& path, const TServeContext& context, const TServeRoots& roots,
                           TLastGoodDir& lastGoodDir, std::string* foundIn) {
    if (foundIn) foundIn->clear();
    std::string rest = path;
    std::string base = context.PathPrefix;
    const std::size_t sep = rest.find_first_of("/\\");
    // Only the first segment, cut at "/" or "\", is compared. When no caption matches, it stays in
    // rest and is looked up under PathPrefix as part of the name.
    const std::string segment = ToLowerAscii(DecodePercent(rest.substr(0, sep)));
    for (const auto& folder : context.Folders) {
        if (ToLowerAscii(folder.Caption) != segment) continue;
        base = folder.Dir;
        // With no separator, the whole rest is the caption and rest becomes empty.
        rest.erase(0, sep == std::string::npos ? rest.size() : sep + 1);
        break;
    }
    if (rest.empty()) return {};

    const std::string name = StoredNameOf(DecodePercent(rest, 2), context.DefaultDoc);
    if (name.empty()) return {};
    // The order is base, then the last good directory, then each download directory. A miss clears
    // the last good entry so a stale one is not tried first again.
    const auto locate = [&](const std::string& stored) -> std::string {
        const auto found = [&](const std::string& dir) {
            if (foundIn) *foundIn = dir;
            return withSlash(dir) + stored;
        };
        if (holds(base, stored, context.DefaultDoc, roots)) return found(base);
        const std::string lastGood = lastGoodDir.Get();
        if (!lastGood.empty() && holds(lastGood, stored, context.DefaultDoc, roots)) return found(lastGood);
        lastGoodDir.Clear();
        for (const auto& dir : context.DownloadDirs) {
            if (!holds(dir, stored, context.DefaultDoc, roots)) continue;
            lastGoodDir.Set(dir);
            return found(dir);
        }
        return {};
    };
    if (std::string hit = locate(name); !hit.empty()) return hit;
    // A Project that adjusts extensions stored the file with its type's.
    for (const std::string_view extension : TypeExtensions())
        if (std::string hit = locate(name + "." + std::string(extension)); !hit.empty()) return hit;
    // The name was not found, so it is returned relative; the caller tells it apart by its missing
    // leading "/".
    return name;
}

}  // namespace quarrow
