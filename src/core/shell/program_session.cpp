#include "shell/program_session.h"

#include "config/language_file.h"
#include "config/language_lines.h"
#include "config/settings.h"
#include "config/ui_strings.h"
#include "net/system_cookies.h"
#include "platform/paths.h"
#include "projects/data_lock.h"
#include "projects/folder.h"
#include "projects/templates.h"

#include <QCoreApplication>

#include <mutex>

namespace quarrow {

ProgramSession::ProgramSession(std::string registryFile, std::string dataDir)
    : m_registry(std::make_unique<Registry>(registryFile.empty() ? Registry::DefaultFilePath() : registryFile)),
      m_dataDir(dataDir.empty() ? DataDir() : std::move(dataDir)),
      m_database(m_dataDir),
      m_templates(m_dataDir) {
    // The cookie switch belongs to the network layer; without a usable jar it goes off.
    static std::once_flag cookieObserver;
    std::call_once(cookieObserver, [] {
        AddSettingsObserver([] { Params.IECookies = EnableSystemCookies(Params.IECookies); });
    });
}

// The end of a run: cookies still waiting for their write go to the file.
ProgramSession::~ProgramSession() { FlushSystemCookies(); }

TDContainer* ProgramSession::AddFolder(const std::string& caption) {
    auto folder = std::make_unique<TDContainer>();
    folder->Caption = caption;
    folder->Levl = 0;
    m_tree.Folders.push_back(std::move(folder));
    return m_tree.Folders.back().get();
}

void ProgramSession::noteRegistryProblems(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) m_problems.push_back({m_registry->filePath(), text});
}

void ProgramSession::noteStoredFile(const StoredFileRead& read, const char* what) {
    if (!read.Damaged()) return;
    for (const std::string& text : read.Problems) m_problems.push_back({read.File, text});
    std::string summary = std::string("the ") + what + " cannot be read in full; what could be read is used";
    summary += read.DamagedCopy.empty() ? ", but no copy of the file could be kept"
                                        : ", and a copy of the file was kept as " + read.DamagedCopy;
    summary += "; the file is not saved over until what could be read is accepted";
    m_problems.push_back({read.File, summary});
}

void ProgramSession::Start(SessionAccess access) {
    m_access = access;
    ResetUIStrings();
    // The language file's UI strings name what the start makes (the first
    // folder of a new data directory), so they apply before the Projects
    // load; the windows get the rest of the file when they exist.
    ApplyLanguageStrings(ReadLanguageFile(JoinPath(m_dataDir, kLanguageFileName)).Lines);
    const Registry& reg = *m_registry;
    noteRegistryProblems(reg.LoadErrors());
    if (!reg.LoadErrors().empty()) {
        if (!reg.DamagedCopy().empty())
            m_problems.push_back({reg.filePath(), "the settings file is damaged; a copy was kept as " + reg.DamagedCopy()});
        else if (reg.SaveRefused())
            m_problems.push_back({reg.filePath(), "changes to the settings will not be saved to this file"});
    }
    std::vector<std::string> valueProblems;
    RegKey key = StartUpSettings(*m_registry, &valueProblems);

    // Reading under the lock keeps the identifiers read here, and those given
    // to templates without one, away from other processes.
    std::unique_ptr<DataDirLock> lock;
    if (access == SessionAccess::ReadWrite) {
        lock = std::make_unique<DataDirLock>(m_dataDir);
        if (!lock->Held()) m_problems.push_back({DataDirLock::FileOf(m_dataDir), lock->Error()});
    }
    noteStoredFile(m_templates.Load(key), "template file");
    LoadMainWindowValues(m_window, key, &valueProblems);
    noteRegistryProblems(valueProblems);
    if (m_registry->Dirty()) m_registry->Save();
    // A first start writes the migrated templates at once, so that every
    // process that starts later reads the same ones.
    if (access == SessionAccess::ReadWrite && m_templates.Migrated()) m_templates.Save(m_problems);

    noteStoredFile(m_database.Load(m_tree, UIString(0)), "Project database");
    if (m_tree.Empty()) AddFolder(UIString(0));
}

bool ProgramSession::SaveChanges() {
    if (m_access == SessionAccess::ReadOnly) return false;
    if (auto own = m_registry->OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, true)) {
        if (QCoreApplication::instance())
            m_window.LastRunPos = QCoreApplication::applicationFilePath().toStdString();
        SaveMainWindowValues(m_window, *own);
        SaveSettings(*own);
    }
    bool saved = true;
    if (m_registry->Dirty() && !m_registry->Save()) {
        saved = false;
        m_problems.push_back({m_registry->filePath(), "the settings could not be saved"});
    }
    DataDirLock lock(m_dataDir);
    if (!lock.Held()) {
        if (!lock.Busy()) {
            m_problems.push_back({DataDirLock::FileOf(m_dataDir), lock.Error() + "; the Projects and templates were not saved"});
        } else if (!m_saveWaiting) {
            // Said once; the caller tries again until the holder lets go.
            m_problems.push_back({DataDirLock::FileOf(m_dataDir),
                                  "another process holds the lock of the data directory; the Projects, templates and "
                                  "site maps will be saved when it lets go"});
        }
        m_saveWaiting = lock.Busy();
        return false;
    }
    m_saveWaiting = false;
    saved = m_templates.Save(m_problems) && saved;
    saved = m_database.Save(m_tree, m_problems) && saved;
    saved = SaveSiteMaps(m_tree) && saved;
    return saved;
}

int ProgramSession::NewProjectIID() {
    if (m_access == SessionAccess::ReadOnly) return AllocateIID();
    return AllocateSharedIID(m_dataDir);
}

bool ProgramSession::HasDamagedFiles() const { return m_database.Blocked() || m_templates.Blocked(); }

std::vector<std::string> ProgramSession::DamagedFiles() const {
    std::vector<std::string> files;
    if (m_templates.Blocked()) files.push_back(m_templates.LoadedFile());
    if (m_database.Blocked()) files.push_back(m_database.LoadedFile());
    return files;
}

void ProgramSession::AcceptDamagedFiles() {
    m_templates.AcceptDamage();
    m_database.AcceptDamage();
}

std::vector<FileProblem> ProgramSession::TakeProblems() {
    std::vector<FileProblem> out;
    out.swap(m_problems);
    return out;
}

}  // namespace quarrow
