// The schedule manager in the main window: docked beside the message log
// (or floating), switched by View > Explorer Bar > Schedule manager, and
// opening a Project's properties as the Properties command does.
#include "gui/log/log_window.h"
#include "gui/projects/project_commands.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "gui/schedule/wnd_sched_man.h"
#include "gui/shell/main_form.h"
#include "projects/project.h"

namespace quarrow::gui {

void TMainForm::CreateScheduleManager() {
    m_schedMan = new TwndSchedMan(m_commands->model(), this);
    m_schedMan->hide();
    addDockWidget(Qt::BottomDockWidgetArea, m_schedMan);
    splitDockWidget(m_log, m_schedMan, Qt::Horizontal);
    m_actions.miVSchedMan->setEnabled(true);
    // Hiding keeps its place: docked or floating, it comes back there.
    connect(m_actions.miVSchedMan, &QAction::toggled, m_schedMan, &QWidget::setVisible);
    // First shown in the panel, it takes half of it: its scale needs the width.
    connect(m_actions.miVSchedMan, &QAction::toggled, this, [this, sized = false](bool on) mutable {
        if (!on || sized || m_schedMan->isFloating()) return;
        sized = true;
        resizeDocks({m_schedMan}, {width() / 2}, Qt::Horizontal);
    });
    m_schedMan->OnClosedByUser = [this] { m_actions.miVSchedMan->setChecked(false); };
    // The tree shows the scheduled or plain picture; the change is saved
    // with the others (Save Changes, auto-save, exit).
    m_schedMan->ScheduleChanged = [this](TDClass& project) { UpdateProjectIcon(&project); };
    m_schedMan->OpenProperties = [this](TDClass& project) {
        m_tree->SelectNode(&project);
        if (m_tree->CurrentNode() == &project) m_commands->mpTPropertiesClick(true);
    };
}

}  // namespace quarrow::gui
