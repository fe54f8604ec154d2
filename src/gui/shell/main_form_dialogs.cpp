// The main window's property commands: the Projects tab's dialogs (Project
// and folder properties, the choice of a template for File > New), the
// templates editor and the Options dialog.
#include "config/settings.h"
#include "gui/browser/login_commands.h"
#include "gui/dialogs/folder_properties_dialog.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/dialogs/project_properties_dialog.h"
#include "gui/dialogs/templates_dialog.h"
#include "gui/projects/project_commands.h"
#include "gui/sitemap/map_tab.h"
#include "gui/shell/main_form.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "projects/templates.h"
#include "shell/program_session.h"

#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace quarrow::gui {

void TMainForm::ConnectDialogCommands() {
    m_commands->EditNewProject = [this](TDClass& copy) { return EditProjectProperties(this, copy); };
    m_commands->EditProject = [this](TDClass& copy, bool fromScheduler) {
        ProjectDialogMode mode;
        mode.Schedule = fromScheduler;
        // The "..." buttons of the filter pages pick from the selected Project's stored files.
        TKeywordSource keywords;
        keywords.SelectedProject = SelectedProject();
        keywords.Icons = &m_map->Icons();
        // The login starts once the edited copy is back in the tree.
        const auto logIn = [this] {
            QTimer::singleShot(0, this, [this] {
                if (TDClass* project = SelectedProject()) m_login->LogIn(*project);
            });
        };
        return EditProjectProperties(this, copy, mode, keywords, logIn);
    };
    m_commands->EditFolder = [this](TDContainer& copy) { return EditFolderProperties(this, copy); };
    m_commands->ChooseTemplate = [this] {
        TDClass* chosen = nullptr;
        if (!ChooseNewItem(this, m_session.window(), &chosen)) return ProjectCommands::kChoseNothing;
        if (!chosen) return ProjectCommands::kChoseFolder;
        const auto it = std::find_if(Templates.begin(), Templates.end(),
                                     [chosen](const std::unique_ptr<TDClass>& t) { return t.get() == chosen; });
        return it == Templates.end() ? ProjectCommands::kChoseNothing : static_cast<int>(it - Templates.begin());
    };
    connect(m_actions.miFDProperties, &QAction::triggered, this, [this] {
        EditTemplates(this, m_session.window());
        m_level->setValue(DefaultTemplate ? std::clamp(DefaultTemplate->Lev, 0, 100) : 0);
    });
    connect(m_actions.miVOptions, &QAction::triggered, this, [this] {
        if (!EditOptions(this, m_session, m_engine.get())) return;
        // The tray switch takes effect where the desktop has a tray.
        m_trayMode = Params.SysTray && m_tray;
    });
}

}  // namespace quarrow::gui
