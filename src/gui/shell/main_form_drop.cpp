// Links dropped on the main window become Projects in the selected folder;
// nothing starts downloading.
#include "gui/projects/project_commands.h"
#include "gui/shell/main_form.h"
#include "gui/shell/ole_drop.h"

namespace quarrow::gui {

void TMainForm::CreateDropTarget() {
    m_drop = new TOleDrop(this);
    m_drop->OnTextDropped = [this](const QPoint&, const QStringList& addresses) { TextDropped(addresses); };
}

void TMainForm::TextDropped(const QStringList& addresses) {
    // The drag came from another program: the new Projects are shown here.
    activateWindow();
    for (const QString& address : addresses) m_commands->AddUrlProject(address);
}

}  // namespace quarrow::gui
