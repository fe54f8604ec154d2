/*
 * Checks a proposed folder name with IsFolderCaptionAllowed and, when the name is refused, shows a
 * warning box. Every text uses the one translation context "FolderName", so each caller shows the
 * same translated wording.
 */
#include "gui/dialogs/folder_name_check.h"

#include "projects/folder.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace quarrow::gui {

QString FolderNameRefusedText() {
    return QCoreApplication::translate(
        "FolderName",
        "A folder name cannot hold \"/\" or control characters, and cannot be \".\" or \"..\": the name "
        "is one part of the local web server's addresses for the folder's Projects.");
}

void ShowFolderNameRefused(QWidget* parent) {
    QMessageBox::warning(parent, QCoreApplication::translate("FolderName", "Folder name"), FolderNameRefusedText());
}

bool AcceptFolderName(QWidget* parent, const QString& name) {
    if (IsFolderCaptionAllowed(name.toStdString())) return true;
    ShowFolderNameRefused(parent);
    return false;
}

}  // namespace quarrow::gui
