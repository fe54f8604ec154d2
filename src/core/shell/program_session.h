#pragma once
// What both front ends do around their windows or commands: load settings,
// templates, the window values and the Project database at start, and save
// them all again ("Save Changes", auto-save, exit).
//
// Several processes may use one data directory at once (the window and any
// number of quarrow-cli commands). A session writes only what it changed:
// the database and the template file are saved through DatabaseFile and
// TemplateFile (projects/shared_files.h), which merge this process's changes
// into what other processes saved meanwhile, under the data directory's
// lock; new Project identifiers come from NewProjectIID(). The core prints
// nothing: what went wrong is collected in problems() for the front end.
#include "platform/file_problem.h"
#include "platform/registry.h"
#include "projects/database.h"
#include "projects/shared_files.h"
#include "config/main_window_values.h"

#include <memory>
#include <string>
#include <vector>

namespace quarrow {

// ReadOnly sessions (listing, serving) never write the database or the
// template file; the settings file still gets the defaults of a first start.
enum class SessionAccess { ReadWrite, ReadOnly };

class ProgramSession {
public:
    // registryFile and dataDir default to the user's settings file and data directory.
    explicit ProgramSession(std::string registryFile = {}, std::string dataDir = {});
    ~ProgramSession();

    // Settings (with the older key locations and the defaults of missing
    // values), templates (loaded, or migrated and written at once when there
    // is no template file), the main window values, then the database; an
    // empty tree gets the folder "Default". The values written during the
    // load reach the settings file at once. A ReadWrite session reads the
    // stored files under the data directory's lock.
    void Start(SessionAccess access = SessionAccess::ReadWrite);

    // Writes the window values and settings (when they changed), then this
    // session's changes to the templates, the database and the site maps. False when
    // something could not be saved (always in a ReadOnly session); the
    // reasons are added to problems().
    bool SaveChanges();
    // The last save found the data directory's lock held by another process
    // past the wait limit (file_lock.h) and saved nothing: try again later.
    // The problem is reported by the first such save only.
    bool SaveWaiting() const { return m_saveWaiting; }

    // A new Project identifier that no other process using the data
    // directory gives out.
    int NewProjectIID();

    // The database or template file exists but could not be read in full:
    // what could be read is in memory, the file is kept as it is (and copied
    // aside), and saves leave it alone until AcceptDamagedFiles().
    bool HasDamagedFiles() const;
    // Those files, as full paths.
    std::vector<std::string> DamagedFiles() const;
    // The user's answer: the next saves write what could be read (with this
    // session's changes) over the damaged files; their copies stay.
    void AcceptDamagedFiles();

    Registry& registry() { return *m_registry; }
    ProjectTree& tree() { return m_tree; }
    MainWindowValues& window() { return m_window; }
    const std::string& dataDir() const { return m_dataDir; }
    // Problems with damaged values or files met by Start() and by saves,
    // each with its file, oldest first.
    const std::vector<FileProblem>& problems() const { return m_problems; }
    // Returns the problems and forgets them (for a front end that shows each once).
    std::vector<FileProblem> TakeProblems();

    // Creates a top-level folder at the end of the tree and returns it.
    class TDContainer* AddFolder(const std::string& caption);

private:
    void noteRegistryProblems(const std::vector<std::string>& texts);
    void noteStoredFile(const StoredFileRead& read, const char* what);

    std::unique_ptr<Registry> m_registry;
    std::string m_dataDir;
    ProjectTree m_tree;
    MainWindowValues m_window;
    std::vector<FileProblem> m_problems;
    DatabaseFile m_database;
    TemplateFile m_templates;
    SessionAccess m_access = SessionAccess::ReadWrite;
    bool m_saveWaiting = false;
};

}  // namespace quarrow
