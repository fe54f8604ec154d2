#pragma once
// The Project database ("Kelvane.dat") and the tree of folders it holds.
#include <memory>
#include <string>
#include <vector>

namespace quarrow {

class TDContainer;

// The user's tree: top-level folders, each owning its Projects and sub-folders.
struct ProjectTree {
    std::vector<std::unique_ptr<TDContainer>> Folders;
    int NodeCount() const;  // folders and Projects of every depth
    bool Empty() const { return Folders.empty(); }
};

inline constexpr const char* kDatabaseFile = "Kelvane.dat";
inline constexpr const char* kDatabaseTempFile = "Kelvane.$$$";
inline constexpr const char* kDatabaseBackupFile = "Kelvane.bak";

// Reads the database of dir into tree: "Kelvane.dat", else "Kelvane.$$$",
// else nothing. Projects at the top level (older files) join the current
// folder, or a new folder "Default" when none was read yet. Whatever can be
// read is kept (olderProjectsFolder names that folder); problems (damaged values, unknown objects, a cut file) are
// added to problems, and a damaged file is copied aside first so that a
// later save never destroys what could not be read.
void LoadDatabase(ProjectTree& tree, const std::string& dir, std::vector<std::string>* problems = nullptr,
                  const std::string& olderProjectsFolder = "Default");

// Writes the tree to "Kelvane.$$$", keeps the previous database as
// "Kelvane.bak" and puts the new file in place of "Kelvane.dat". An empty
// tree writes nothing. At every moment a complete database is readable under
// "Kelvane.dat" (or "Kelvane.$$$" when an older save was cut short).
// Returns false when the new file could not be written (nothing replaced).
bool SaveDatabase(const ProjectTree& tree, const std::string& dir);

}  // namespace quarrow
