// The main window's property commands: Properties of the selected Project
// or folder, the templates editor and the Options dialog.
#include "config/settings.h"
#include "gui/dialogs/folder_properties_dialog.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/dialogs/project_properties_dialog.h"
#include "gui/dialogs/templates_dialog.h"
#include "gui/shell/main_form.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "shell/program_session.h"

#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <algorithm>

namespace quarrow::gui {

void TMainForm::ConnectDialogCommands() {
    connect(m_actions.miFProperties, &QAction::triggered, this, &TMainForm::miFPropertiesClick);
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

void TMainForm::miFPropertiesClick() {
    QTreeWidgetItem* item = m_tree->currentItem();
    TDVClass* node = NodeOf(item);
    if (auto* project = dynamic_cast<TDClass*>(node)) {
        if (!EditProjectProperties(this, *project)) return;
    } else if (auto* folder = dynamic_cast<TDContainer*>(node)) {
        if (!EditFolderProperties(this, *folder)) return;
    } else {
        return;
    }
    const QSignalBlocker block(m_tree);
    item->setText(0, QString::fromStdString(node->Caption));
    UpdateProjectIcon(item);
    UpdateCommands();
}

}  // namespace quarrow::gui
