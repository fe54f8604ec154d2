// Help > Contents: the user guide in the internal browser pane when it is
// shown, else in the desktop's browser; a guide that is not installed is
// named in a message instead.
#include "gui/browser/browser_commands.h"
#include "gui/shell/main_form.h"
#include "gui/shell/user_guide.h"

#include <QAction>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

namespace quarrow::gui {

void TMainForm::ConnectHelp() {
    m_actions.miHContents->setEnabled(true);
    connect(m_actions.miHContents, &QAction::triggered, this, &TMainForm::miHContentsClick);
}

void TMainForm::miHContentsClick() {
    const QString guide = UserGuidePath();
    if (guide.isEmpty()) {
        QMessageBox::warning(this, tr("Help"),
                             tr("The user guide %1 is not installed: it was looked for in %2.")
                                 .arg(QString::fromLatin1(kUserGuideName), UserGuideFolders().join(tr(" and "))));
        return;
    }
    m_browser->OpenAddress(QUrl::fromLocalFile(guide).toString());
}

}  // namespace quarrow::gui
