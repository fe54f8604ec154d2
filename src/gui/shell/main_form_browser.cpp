// The main window's part in browsing: the browser commands get the pane's
// place and what expanding the pane hides; the local web server runs from
// the first show on; a login in the pane for a Project's session.
#include "gui/browser/browser_commands.h"
#include "gui/browser/login_commands.h"
#include "gui/log/log_window.h"
#include "gui/progress/wnd_progress.h"
#include "gui/sitemap/map_tab.h"
#include "gui/projects/project_commands.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/main_form.h"
#include "shell/program_session.h"
#include "search/search_index.h"
#include "viewer/tree_gate.h"
#include "viewer/web_server.h"

#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

namespace quarrow::gui {

void TMainForm::CreateBrowserCommands() {
    MainActions& a = m_actions;
    TBrowserWindowParts parts;
    parts.Window = this;
    parts.PaneHolder = m_pnlIBMain;
    parts.Actions = &m_actions;
    parts.SelectedNode = [this] { return m_tree->CurrentNode(); };
    parts.HiddenWhileExpanded = {
        {m_pgcItem, [&a] { return a.miVProjects->isChecked() || a.miVMap->isChecked(); }},
        {m_progress, [&a] { return a.miVMPanel->isChecked(); }},
        {m_log, [&a] { return a.miVLog->isChecked(); }},
        {m_addrPanel, [&a] { return a.miVTAddressBar->isChecked(); }},
        {m_tbrMain, [&a] { return a.miVTToolbar->isChecked(); }},
    };
    m_browser = new TBrowserCommands(m_session, std::move(parts));
    // Files opened on the Map tab go to the pane when it is shown.
    m_map->OpenFile = [this](const QString& fileName) { m_browser->OpenStoredFile(fileName); };
    // Browse, View In and Edit In open the Map tab's selected file while that tab is active.
    m_browser->SelectedStoredFile = [this] {
        return m_pgcItem->currentWidget() == m_tsMap ? m_map->SelectedFileName() : QString();
    };
    m_browser->AddFileMenus(m_map->PopupMenu());

    m_login = new TLoginCommands(*m_browser, this);
    m_login->Report = [this](const QString& line) {
        statusBar()->showMessage(line);
        Log(line);
    };
    m_commands->LogInInBrowser = [this](TDClass& project) { m_login->LogIn(project); };
    m_commands->UpdateStates();
}

void TMainForm::StartLocalServer() {
    if (!ServerRunning()) StartWebServer(std::make_shared<TMainThreadTreeGate>(m_session.tree()),
                       SearchIndexFileOf(QString::fromStdString(m_session.dataDir())).toStdString());
}

}  // namespace quarrow::gui
