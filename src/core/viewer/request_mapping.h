#pragma once
// From a request path to a stored file: the folder captions of the Project
// tree name download directories, the rest of the path is an address as the
// store lays it out. Only files and folders inside the known download
// directories are ever served.
#include <mutex>
#include <string>
#include <vector>

namespace quarrow {

struct ProjectTree;

struct TServeFolder {
    std::string Caption;  // as in the tree
    std::string Dir;      // its download directory (PathPrefix when it has none), ending in "/"
    std::vector<std::string> StartAddresses;  // of the Projects right in it
};

// What serving a request reads from the Project tree and the settings. Made
// where the tree may be read (ServeContextOf), then used by a connection
// thread on its own.
struct TServeContext {
    std::vector<TServeFolder> Folders;       // every folder, in tree order (each before its children)
    std::string PathPrefix;                  // the default download directory
    std::vector<std::string> DownloadDirs;   // every download directory the program has used
    std::string DefaultDoc;                  // the stored name of a page addressed by a folder name
    std::string URLPrefix;                   // lower case; may stand before the stored path
};

// Reads the folders of tree and the settings (Params, DownloadDirs).
TServeContext ServeContextOf(const ProjectTree& tree);

// The download directories of a context in canonical form (symbolic links
// resolved), and the test whether a local name lies in one of them.
class TServeRoots {
public:
    explicit TServeRoots(const TServeContext& context);
    // True when path exists and its canonical form is one of the roots or
    // lies below one. Relative paths are never inside.
    bool Contains(const std::string& path) const;
    // The same for a path already in canonical form.
    bool ContainsCanonical(const std::string& canonical) const;
    const std::vector<std::string>& roots() const { return m_roots; }

private:
    std::vector<std::string> m_roots;  // canonical, without a final "/" (except "/" itself)
};

// The download directory in which the last lookup of a stored file
// succeeded, shared by all connections.
class TLastGoodDir {
public:
    std::string Get() const;
    void Set(const std::string& dir);
    void Clear() { Set({}); }

private:
    mutable std::mutex m_lock;
    std::string m_dir;
};

// The canonical form of path (symbolic links, "." and ".." resolved), or ""
// when it does not exist.
std::string CanonicalPath(const std::string& path);

// True when the canonical path canonical is root (canonical too) or lies below it.
bool CanonicalInside(const std::string& canonical, const std::string& root);

// The store's relative file name of a decoded request path: "?" to "@", ":"
// to "+", "|" and "%" to "_", a ":80" port removed, "\" to "/", and
// defaultDoc appended to a name that ends with "/".
std::string StoredNameOf(std::string path, const std::string& defaultDoc);

// Maps a request path without its leading "/" to a local name.
// A first segment that is a folder caption (any letter case, "%xx" decoded)
// selects that folder's download directory, else PathPrefix is the base. The
// rest is decoded ("%xx" from its third character on) and turned into the
// stored name, which is looked up in the base directory, then in
// LastGoodDir, then in every directory of DownloadDirs (the first that holds
// it becomes LastGoodDir). A directory holds the name when directory + name
// is a file, or directory + the name without its ending DefaultDoc is a
// folder, that lies inside that directory once "..", "." and symbolic links
// are resolved, and inside roots (a file is checked again by the caller, on
// the file it opened, against foundIn).
// Returns "" for an empty rest (the caption alone), directory + name when
// found (foundIn: that directory), else the relative name alone (which is
// never served; foundIn empty).
std::string MapRequestPath(const std::string& path, const TServeContext& context, const TServeRoots& roots,
                           TLastGoodDir& lastGoodDir, std::string* foundIn = nullptr);

}  // namespace quarrow
