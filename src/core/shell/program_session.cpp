#include "shell/program_session.h"

#include "platform/paths.h"
#include "projects/folder.h"
#include "projects/templates.h"
#include "shell/settings.h"
#include "shell/ui_strings.h"

#include <QCoreApplication>

namespace quarrow {

ProgramSession::ProgramSession(std::string registryFile, std::string dataDir)
    : m_registry(std::make_unique<Registry>(registryFile.empty() ? Registry::DefaultFilePath() : registryFile)),
      m_dataDir(dataDir.empty() ? DataDir() : std::move(dataDir)) {}

ProgramSession::~ProgramSession() = default;

TDContainer* ProgramSession::AddFolder(const std::string& caption) {
    auto folder = std::make_unique<TDContainer>();
    folder->Caption = caption;
    folder->Levl = 0;
    m_tree.Folders.push_back(std::move(folder));
    return m_tree.Folders.back().get();
}

void ProgramSession::Start() {
    ResetUIStrings();
    m_problems = m_registry->LoadErrors();
    RegKey key = StartUpSettings(*m_registry, &m_problems);
    LoadOrMigrateTemplates(m_dataDir, key, &m_problems);
    LoadMainWindowValues(m_window, key, &m_problems);
    m_registry->Save();

    LoadDatabase(m_tree, m_dataDir, &m_problems);
    if (m_tree.Empty()) AddFolder(UIString(0));
}

void ProgramSession::SaveChanges() {
    if (auto own = m_registry->OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, true)) {
        if (QCoreApplication::instance())
            m_window.LastRunPos = QCoreApplication::applicationFilePath().toStdString();
        SaveMainWindowValues(m_window, *own);
        SaveSettings(*own);
    }
    m_registry->Save();
    SaveTemplates(m_dataDir);
    SaveDatabase(m_tree, m_dataDir);
}

}  // namespace quarrow
