// A Project made from a bookmark of "Import Favorites".
#include "gui/projects/project_commands.h"

#include "gui/projects/project_tree_view.h"
#include "projects/project.h"
#include "shell/program_session.h"
#include "shell/typed_address.h"

#include <QTabWidget>

namespace quarrow::gui {

TDClass* ProjectCommands::AddBookmarkProject(const QString& caption, const QString& url) {
    // The Projects tab is made current first, so TargetFolder reads that tab's selection.
    m_tabs->setCurrentWidget(m_tree);
    TDContainer* folder = TargetFolder();
    // With no folder to receive it, nothing is created and null is returned.
    if (!folder) return nullptr;
    auto project = ProjectForAddress(CompleteTypedAddress(url.trimmed().toStdString()), m_session.NewProjectIID(), -1);
    project->Caption = caption.toStdString();
    // The pointer is kept before the move, because InsertSelected takes the Project's ownership.
    TDClass* raw = project.get();
    InsertSelected(folder, std::move(project));
    m_tree->setFocus();
    UpdateStates();
    return raw;
}

}  // namespace quarrow::gui
