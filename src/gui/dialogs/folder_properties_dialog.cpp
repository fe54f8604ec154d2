/*
 * Builds a one-page property dialog with a name field and a download directory field tied to a
 * FolderTree, and fills both from the folder. On OK it stores the trimmed texts, which
 * EditFolderProperties copies into the folder and into the global settings. Nothing is written to
 * the folder unless the dialog returns Accepted.
 */
#include "gui/dialogs/folder_properties_dialog.h"

#include "config/settings.h"
#include "config/ui_strings.h"
#include "gui/dialogs/folder_name_check.h"
#include "gui/dialogs/folder_tree.h"
#include "gui/dialogs/property_widgets.h"
#include "gui/extras/language_windows.h"
#include "projects/folder.h"


namespace quarrow::gui {

namespace {
constexpr int kMaxFolderName = 70;
}

TdlgFolderProp::TdlgFolderProp(QWidget* parent, const TDContainer& folder)
    : PropertyFrame(parent, "Folder Properties") {
    setObjectName("dlgFolderProp");
    auto* page = new QWidget;
    page->setObjectName("pgDownload");
    auto* layout = new QVBoxLayout(page);
    auto* general = new QGroupBox("General:", page);
    general->setObjectName("gbGeneral");
    auto* form = new QFormLayout(general);
    edtCaption = MakeEdit(general, "edtCaption");
    edtCaption->setMaxLength(kMaxFolderName);
    form->addRow(Buddy(general, "Folder name:", edtCaption), edtCaption);
    layout->addWidget(general);
    auto* directory = new QGroupBox("Download directory:", page);
    directory->setObjectName("gbDirectory");
    auto* dirLayout = new QVBoxLayout(directory);
    edtODirectory = MakeEdit(directory, "edtODirectory");
    edtODirectory->setAccessibleName("Download directory");
    // When the directory field is emptied, the tree moves to the default download directory
    // instead.
    m_folders = new FolderTree(directory, edtODirectory, [] { return QString::fromStdString(Params.PathPrefix); });
    dirLayout->addWidget(edtODirectory);
    dirLayout->addWidget(m_folders, 1);
    layout->addWidget(directory, 1);
    AddNode(nullptr, "Download", page, QString::fromStdString(UIString(36)));
    ApplyLanguage(this);  // before the folder's values go in

    SelectNode(0);
    edtCaption->setText(QString::fromStdString(folder.Caption));
    edtODirectory->setText(QString::fromStdString(folder.Dir));
    if (folder.Dir.empty()) m_folders->ShowPath(QString::fromStdString(Params.PathPrefix));
    edtCaption->setFocus();
    resize(620, 460);
}

void TdlgFolderProp::accept() {
    // A name the addresses cannot carry keeps the dialog open on the name.
    if (!edtCaption->text().isEmpty() && !AcceptFolderName(this, edtCaption->text())) {
        edtCaption->setFocus();
        return;
    }
    m_typedDir = edtODirectory->text().trimmed();
    m_name = edtCaption->text();
    // Example: a typed " /data/x " is stored as TypedDir "/data/x" and Dir "/data/x/".
    m_dir = WithFinalSlash(m_typedDir);
    PropertyFrame::accept();
}

bool EditFolderProperties(QWidget* parent, TDContainer& folder) {
    TdlgFolderProp dialog(parent, folder);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (!dialog.Name().isEmpty()) folder.Caption = dialog.Name().toStdString();
    // An empty directory field keeps the folder's directory, as an empty
    // name keeps its name: the folder's files stay where they are.
    if (dialog.Dir().isEmpty()) return true;
    folder.Dir = dialog.Dir().toStdString();
    // The folder's directory becomes the global default, which the tree also falls back on.
    Params.PathPrefix = folder.Dir;
    // The list gets the typed form, without the slash that Dir adds.
    AddDownloadDir(dialog.TypedDir().toStdString());
    return true;
}

}  // namespace quarrow::gui
