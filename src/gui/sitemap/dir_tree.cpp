/*
 * A tree view over a TDirTreeModel it owns, keeping the directory and active flag that decide when
 * that model is rebuilt. SetDirectory rebuilds only on a real change while active with a non-empty
 * directory; SetActive rebuilds when turned on and clears the model when turned off.
 */
#include "gui/sitemap/dir_tree.h"

namespace quarrow::gui {

TDirTree::TDirTree(QWidget* parent) : QTreeView(parent) {
    setModel(&m_model);
    setHeaderHidden(true);
    // Every row has the same height: a folder of thousands of files lays out at once.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TDirTree::SetDirectory(const std::string& directory) {
    if (directory == m_directory) return;
    m_directory = directory;
    if (!m_directory.empty() && m_active) Rebuild();
}

void TDirTree::SetActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    if (active)
        Rebuild();
    else
        m_model.Clear();
}

void TDirTree::Rebuild() {
    std::string directory = m_directory;
    // Any non-zero MapMode gets a trailing slash: "/data/sites" becomes "/data/sites/"; Project
    // mode passes it as it is.
    if (MapMode != 0 && !directory.empty() && directory.back() != '/') directory += '/';
    m_model.Rebuild(MapMode, directory, RootCaption, ProjectFiles);
    // Opens the first top-level row after each rebuild so its children show.
    expand(m_model.index(0, 0, {}));
}

TDirNode* TDirTree::SelectedNode() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model.NodeOf(current) : nullptr;
}

void TDirTree::SelectNode(TDirNode* node) {
    if (node) setCurrentIndex(m_model.IndexOf(node));
}

void TDirTree::RevealNode(TDirNode* node) {
    if (!node) return;
    // Expands each ancestor up to, not including, the model's root, so a deep node is visible
    // before it is selected.
    for (TDirNode* up = node->parent; up && up != m_model.Root(); up = up->parent) expand(m_model.IndexOf(up));
    SelectNode(node);
    scrollTo(m_model.IndexOf(node));
}

}  // namespace quarrow::gui
