#pragma once
// The database and the template file as processes that share one data
// directory keep them. Each process remembers what a file held when it read
// or last wrote it; a save writes only when the process changed something,
// and then under DataDirLock: when nobody wrote the file since, it is
// written as this process has it, else it is read again and this process's
// changes are merged into it (tree_merge.h). A file that exists but cannot
// be read in full is never written over: the load keeps a copy of it, and
// saving stays refused until the user accepts what could be read.
#include "platform/file_problem.h"
#include "projects/database.h"
#include "projects/tree_snapshot.h"

#include <set>
#include <string>
#include <vector>

namespace quarrow {

class RegKey;

// What both stored files share: the state of the file when it was last read
// or written by this process, and the refusal after a damaged read.
class SharedFileState {
public:
    // A damaged file was read and the user has not accepted it yet.
    bool Blocked() const { return m_blocked; }
    // The file to save over is taken as it was read (it stays copied aside).
    void AcceptDamage() { m_blocked = false; }
    // The file found at the last load (empty when there was none).
    const std::string& LoadedFile() const { return m_loadedFile; }

protected:
    void NoteRead(const StoredFileRead& read);
    void NoteWritten(const std::string& text, bool onlyOurs);
    // Reads the file now on disk (nothing when file is empty: there is none).
    // False, with problems, when it cannot be read.
    static bool ReadCurrent(const std::string& file, std::string& bytes, std::vector<FileProblem>& problems);
    // True when the bytes are what this process read or wrote last.
    bool Unchanged(const std::string& bytes) const { return m_digestKnown && StoredFileDigest(bytes) == m_digest; }
    // The problems of a file that cannot be read in full now; it is copied
    // aside once for each content.
    void RefuseDamaged(const std::string& file, const std::string& bytes, const std::vector<std::string>& found,
                       std::vector<FileProblem>& problems);
    void RefuseBlocked(std::vector<FileProblem>& problems) const;

    std::string m_dir;

private:
    std::string m_loadedFile;
    std::string m_damagedCopy;
    std::string m_digest;       // of the file as last read or written
    bool m_digestKnown = false; // false: the file holds more than this process's tree (after a merge)
    bool m_blocked = false;
    std::set<std::string> m_copied;  // digests of damaged contents copied aside during saves
};

class DatabaseFile : public SharedFileState {
public:
    explicit DatabaseFile(std::string dir);

    // Reads the database into tree (LoadDatabase, which copies a damaged
    // file aside) and remembers what it held.
    StoredFileRead Load(ProjectTree& tree, const std::string& olderProjectsFolder);

    // Writes this process's changes to the tree since Load or the last save.
    // Call with DataDirLock held. True when they are saved (or there were
    // none); false with the reasons in problems when nothing was written.
    bool Save(ProjectTree& tree, std::vector<FileProblem>& problems);

private:
    TreeSnapshot m_base;
    std::string m_olderProjectsFolder = "Default";
};

class TemplateFile : public SharedFileState {
public:
    explicit TemplateFile(std::string dir);

    // Loads the program's templates (Templates, DTemplateIndex) from the
    // template file; without one they are migrated from the settings key
    // and Migrated() says so. Templates without an identifier get one, so
    // that saves can tell them apart.
    StoredFileRead Load(RegKey& settingsKey);
    bool Migrated() const { return m_migrated; }

    // Writes this process's changes to the templates since Load or the last
    // save, like DatabaseFile::Save. The default template is ours when we
    // chose another one, else the file's.
    bool Save(std::vector<FileProblem>& problems);

private:
    void RememberBase();

    std::string m_baseText;  // the templates as written when last read or saved
    TreeSnapshot m_base;     // the same, as one folder of Projects
    int m_baseDefault = 0;   // the identifier of the default template then
    bool m_migrated = false;
};

}  // namespace quarrow
