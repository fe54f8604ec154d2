// The main window and the language file "qw.int": its windows join the
// file's windows, the file is read once at start-up, and the hidden command
// "Intl" (Ctrl+Alt+I) writes a template language file from every window.
#include "config/language_file.h"
#include "config/ui_strings.h"
#include "gui/dialogs/add_keyword_dialog.h"
#include "gui/dialogs/folder_properties_dialog.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/dialogs/project_properties_dialog.h"
#include "gui/dialogs/templates_dialog.h"
#include "gui/extras/language_windows.h"
#include "gui/log/log_window.h"
#include "gui/progress/wnd_progress.h"
#include "gui/projects/project_find_dialog.h"
#include "gui/schedule/wnd_sched_man.h"
#include "gui/shell/about_dialog.h"
#include "gui/shell/main_form.h"
#include "gui/tips/tip_form.h"
#include "platform/paths.h"
#include "projects/folder.h"
#include "projects/templates.h"
#include "shell/program_session.h"

#include <QAction>
#include <QMessageBox>

#include <memory>

namespace quarrow::gui {

QString TMainForm::LanguageFilePath() {
    return QString::fromStdString(JoinPath(DataDir(), kLanguageFileName));
}

void TMainForm::CreateLanguageCommand() {
    // The main window and its tool windows, in the order they were made.
    for (QWidget* window : std::initializer_list<QWidget*>{this, m_log, m_progress, m_schedMan}) ApplyLanguage(window);
    auto* intl = new QAction(tr("Intl"), this);
    intl->setObjectName("Intl1");
    intl->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    addAction(intl);  // in no menu: the shortcut alone reaches it
    connect(intl, &QAction::triggered, this, &TMainForm::Intl1Click);
}

void TMainForm::LoadLanguage() {
    const QString problem = LoadLanguageFile(LanguageFilePath());
    if (!problem.isEmpty()) Log(problem);
}

void TMainForm::Intl1Click() {
    // The dialogs that exist only while they are open are made (not shown)
    // so that the template holds their texts too; each joins on creation.
    TDClass project;
    if (DefaultTemplate) project.Assign(*DefaultTemplate);
    TDContainer folder;
    std::unique_ptr<QWidget> dialogs[] = {
        std::make_unique<TdlgAbout>(this),
        std::make_unique<TdlgOptions>(this, m_session),
        std::make_unique<TdlgFolderProp>(this, folder),
        std::make_unique<TdlgProp>(this, project, ProjectDialogMode{}),
        std::make_unique<TdlgTemplates>(this, m_session.window(), false),
        std::make_unique<ProjectFindDialog>(this),
        std::make_unique<TTipForm>(this),
        std::make_unique<TdlgAddR>(this),
    };
    QString error;
    if (!WriteLanguageTemplateFile(LanguageFilePath(), &error)) {
        QMessageBox::critical(this, QString::fromUtf8(kVersionCaption), error);
        return;
    }
    Log(tr("Language template written to %1").arg(LanguageFilePath()));
}

}  // namespace quarrow::gui
