#pragma once
// The Project database ("Kelvane.dat") and the tree of folders it holds.
#include "projects/kept_objects.h"

#include <memory>
#include <string>
#include <vector>

namespace quarrow {

class TDContainer;

// The user's tree: top-level folders, each owning its Projects and sub-folders.
struct ProjectTree {
    std::vector<std::unique_ptr<TDContainer>> Folders;
    KeptObjects Kept;  // objects of unknown types between the top-level folders
    int NodeCount() const;  // folders and Projects of every depth
    bool Empty() const { return Folders.empty(); }
};

inline constexpr const char* kDatabaseFile = "Kelvane.dat";
inline constexpr const char* kDatabaseTempFile = "Kelvane.$$$";
inline constexpr const char* kDatabaseBackupFile = "Kelvane.bak";

// What reading one stored file (the database or the templates) found.
struct StoredFileRead {
    std::string File;                   // the file read; empty when there was none
    std::string Digest;                 // of the bytes read (empty when none were)
    std::vector<std::string> Problems;  // what could not be read; empty for a sound file
    std::string DamagedCopy;            // the copy kept of a damaged file; empty when none was made
    bool Damaged() const { return !Problems.empty(); }
};

// A digest of a stored file's bytes, to tell whether it changed since.
std::string StoredFileDigest(const std::string& bytes);

// The file that holds the database of dir now: "Kelvane.dat", else
// "Kelvane.$$$" (left by a save cut short), else empty.
std::string DatabaseFileIn(const std::string& dir);

// Reads the text of a database file into tree and adds what could not be
// read to problems; no file is touched. Objects of unknown types are kept
// in the tree, to be written back as they were. Projects at the top level (older
// files) join the current folder, or a new folder olderProjectsFolder when
// none was read yet.
void ReadDatabaseText(ProjectTree& tree, std::string text, std::vector<std::string>& problems,
                      const std::string& olderProjectsFolder = "Default");

// The tree as the database file holds it.
std::string DatabaseText(const ProjectTree& tree);

// Reads the database of dir into tree: "Kelvane.dat", else "Kelvane.$$$",
// else nothing. Whatever can be read is kept; problems (damaged values,
// unknown objects, a cut file, a file that cannot be read) are added to
// problems and returned, and a damaged file is copied aside first
// ("<file>.damaged", see KeepDamagedCopy) so that its content survives
// whatever happens to the file later.
StoredFileRead LoadDatabase(ProjectTree& tree, const std::string& dir, std::vector<std::string>* problems = nullptr,
                            const std::string& olderProjectsFolder = "Default");

// Writes text to "Kelvane.$$$", keeps the previous database as "Kelvane.bak"
// and puts the new file in place of "Kelvane.dat". At every moment a
// complete database is readable under "Kelvane.dat" (or "Kelvane.$$$" when
// an older save was cut short). False when the new file could not be
// written (nothing replaced).
bool WriteDatabaseText(const std::string& text, const std::string& dir);

// Saves the site map changes of every Project of the tree, under one take
// of the data directory's lock. False when some could not be saved (the
// lock, a file); their changes wait for the next save.
bool SaveSiteMaps(const ProjectTree& tree);

// Writes the tree with WriteDatabaseText. An empty tree writes nothing.
// This writes whatever the tree holds; processes that share the data
// directory save through DatabaseFile (shared_files.h), which merges.
bool SaveDatabase(const ProjectTree& tree, const std::string& dir);

}  // namespace quarrow
