#pragma once
// What both front ends do around their windows or commands: load settings,
// templates, the window values and the Project database at start, and save
// them all again ("Save Changes", auto-save, exit).
#include "platform/registry.h"
#include "projects/database.h"
#include "config/main_window_values.h"

#include <memory>
#include <string>
#include <vector>

namespace quarrow {

class ProgramSession {
public:
    // registryFile and dataDir default to the user's settings file and data directory.
    explicit ProgramSession(std::string registryFile = {}, std::string dataDir = {});
    ~ProgramSession();

    // Settings (with the older key locations and the defaults of missing
    // values), templates (loaded or migrated), the main window values, then
    // the database; an empty tree gets the folder "Default". The values
    // written during the load reach the settings file at once.
    void Start();

    // Writes the window values, settings, templates and the database.
    void SaveChanges();

    Registry& registry() { return *m_registry; }
    ProjectTree& tree() { return m_tree; }
    MainWindowValues& window() { return m_window; }
    const std::string& dataDir() const { return m_dataDir; }
    // Messages about damaged values or files met during Start().
    const std::vector<std::string>& problems() const { return m_problems; }

    // Creates a top-level folder at the end of the tree and returns it.
    class TDContainer* AddFolder(const std::string& caption);

private:
    std::unique_ptr<Registry> m_registry;
    std::string m_dataDir;
    ProjectTree m_tree;
    MainWindowValues m_window;
    std::vector<std::string> m_problems;
};

}  // namespace quarrow
