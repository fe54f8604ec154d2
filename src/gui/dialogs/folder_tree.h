#pragma once
// The tree of the file system's folders under a directory field: showing a
// typed path selects it in the tree, choosing a folder in the tree puts its
// path (with a final "/") into the field. The two never update each other
// in a loop.
#include <QTreeView>

class QFileSystemModel;
class QLineEdit;

namespace quarrow::gui {

class FolderTree : public QTreeView {
    Q_OBJECT
public:
    // fallback: what to show while the field is empty (may be null).
    FolderTree(QWidget* parent, QLineEdit* field, std::function<QString()> fallback = {});
    // Selects path (one final "/" removed); false when it is no folder.
    bool ShowPath(QString path);

private:
    QFileSystemModel* m_model;
    QLineEdit* m_field;
    std::function<QString()> m_fallback;
    bool m_updating = false;
};

// The directory as stored: the text with a "/" appended when it ends in
// neither "/" nor "\".
QString WithFinalSlash(const QString& dir);

}  // namespace quarrow::gui
