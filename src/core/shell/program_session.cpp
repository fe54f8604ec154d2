#include "shell/program_session.h"

#include "config/settings.h"
#include "config/ui_strings.h"
#include "net/system_cookies.h"
#include "platform/paths.h"
#include "projects/folder.h"
#include "projects/templates.h"

#include <QCoreApplication>

#include <mutex>

namespace quarrow {

ProgramSession::ProgramSession(std::string registryFile, std::string dataDir)
    : m_registry(std::make_unique<Registry>(registryFile.empty() ? Registry::DefaultFilePath() : registryFile)),
      m_dataDir(dataDir.empty() ? DataDir() : std::move(dataDir)) {
    // The cookie switch belongs to the network layer; without a usable jar it goes off.
    static std::once_flag cookieObserver;
    std::call_once(cookieObserver, [] {
        AddSettingsObserver([] { Params.IECookies = EnableSystemCookies(Params.IECookies); });
    });
}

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

    LoadDatabase(m_tree, m_dataDir, &m_problems, UIString(0));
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
