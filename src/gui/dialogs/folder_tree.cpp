/*
 * Shows only directories, from the file system root, as a one-column tree kept in step with a path
 * field. Typing a path moves the selection, and selecting a folder writes its path with a final
 * slash. m_updating marks changes the view makes itself, so neither side echoes back into the
 * other.
 */
#include "gui/dialogs/folder_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>

namespace quarrow::gui {

QString WithFinalSlash(const QString& dir) {
    // An empty path stays empty rather than becoming "/".
    if (dir.isEmpty() || dir.endsWith('/') || dir.endsWith('\\')) return dir;
    return dir + '/';
}

FolderTree::FolderTree(QWidget* parent, QLineEdit* field, std::function<QString()> fallback)
    : QTreeView(parent), m_model(new QFileSystemModel(this)), m_field(field), m_fallback(std::move(fallback)) {
    setObjectName("tvFolders");
    setAccessibleName("Folders");
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    m_model->setRootPath("/");
    setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column) hideColumn(column);
    setHeaderHidden(true);
    setEditTriggers(NoEditTriggers);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_updating) return;
        ShowPath(text.isEmpty() && m_fallback ? m_fallback() : text);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_updating || !current.isValid()) return;
        m_updating = true;
        m_field->setText(WithFinalSlash(m_model->filePath(current)));
        m_updating = false;
    });
}

bool FolderTree::ShowPath(QString path) {
    // The root "/" keeps its slash, while "/data/" becomes "/data" for the model lookup.
    if (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\'))) path.chop(1);
    // A path that is not an existing directory leaves the selection where it was.
    if (path.isEmpty() || !QFileInfo(path).isDir()) return false;
    const QModelIndex index = m_model->index(path);
    if (!index.isValid()) return false;
    m_updating = true;
    // Ancestors are expanded so that the selected folder is visible.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) expand(up);
    setCurrentIndex(index);
    scrollTo(index);
    m_updating = false;
    return true;
}

}  // namespace quarrow::gui
