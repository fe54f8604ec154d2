#pragma once
// The folder properties dialog ("Folder Properties"): a folder's name and
// download directory, on the one page "Download".
#include "gui/dialogs/property_frame.h"

class QLineEdit;

namespace quarrow {
class TDContainer;
}

namespace quarrow::gui {

class FolderTree;

class TdlgFolderProp : public PropertyFrame {
    Q_OBJECT
public:
    TdlgFolderProp(QWidget* parent, const TDContainer& folder);
    void accept() override;

    // What OK stored (valid after accept()).
    QString Name() const { return m_name; }
    QString Dir() const { return m_dir; }
    QString TypedDir() const { return m_typedDir; }

private:
    QLineEdit* edtCaption;
    QLineEdit* edtODirectory;
    FolderTree* m_folders;
    QString m_name, m_dir, m_typedDir;
};

// Shows the dialog for folder. On OK the folder takes the new name (an empty
// name keeps the old one) and directory (an empty field keeps the old one); the directory also becomes the
// default download directory (PathPrefix) and joins the download directory
// list. Returns true on OK.
bool EditFolderProperties(QWidget* parent, TDContainer& folder);

}  // namespace quarrow::gui
