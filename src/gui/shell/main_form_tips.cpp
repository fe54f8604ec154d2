// The tips window: from Help > Show Tips, and once after start-up while
// ShowOnStart is on. Its check box is set from ShowOnStart and stored back
// when it closes; a second request while one is open only brings it forward.
#include "gui/shell/main_form.h"
#include "gui/tips/tip_form.h"
#include "shell/program_session.h"

#include <QAction>
#include <QCheckBox>

namespace quarrow::gui {

void TMainForm::ConnectTips() {
    m_actions.miHTips->setEnabled(true);
    connect(m_actions.miHTips, &QAction::triggered, this, &TMainForm::miHTipsClick);
}

TTipForm* TMainForm::tipsWindow() const { return qobject_cast<TTipForm*>(m_tips.data()); }

// Modal to the main window without a nested event loop: the window's timers
// and downloads go on while it is open.
void TMainForm::miHTipsClick() {
    if (m_tips) {
        m_tips->raise();
        m_tips->activateWindow();
        return;
    }
    auto* tips = new TTipForm(this);
    tips->setAttribute(Qt::WA_DeleteOnClose);
    tips->cbShowOnStart()->setChecked(m_session.window().ShowOnStart);
    connect(tips, &QDialog::finished, this,
            [this, tips] { m_session.window().ShowOnStart = tips->cbShowOnStart()->isChecked(); });
    m_tips = tips;
    tips->open();
}

}  // namespace quarrow::gui
