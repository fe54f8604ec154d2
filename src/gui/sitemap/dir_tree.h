#pragma once
// The site map tree: stored files as a root, servers, folders and files.
// All-sites mode (MapMode 1) shows everything under Directory and lists a
// folder when it is first expanded; Project mode (0) shows one Project's
// stored files from its list. The owner gives file images (OnGetIndex) and
// the pictures of the image indexes (ImageIcon).
#include "gui/sitemap/dir_tree_model.h"

#include <QTreeView>

namespace quarrow::gui {

class TDirTree : public QTreeView {
    Q_OBJECT
public:
    explicit TDirTree(QWidget* parent = nullptr);

    // The download directory; changing it while active rebuilds the tree.
    void SetDirectory(const std::string& directory);
    const std::string& Directory() const { return m_directory; }
    // On: the tree is built from Directory or the Project's list; off: empty.
    void SetActive(bool active);
    bool Active() const { return m_active; }

    int MapMode = 1;                         // 1 all sites, 0 one Project
    QStringList* ProjectFiles = nullptr;     // Project mode: not owned
    QString RootCaption;                     // Project mode: the Project's caption

    TDirTreeModel& Model() { return m_model; }
    TDirNode* SelectedNode() const;
    void SelectNode(TDirNode* node);
    // Shows the node's parent opened and the node selected.
    void RevealNode(TDirNode* node);
    std::string NodePath(const TDirNode* node) const { return TDirTreeModel::NodePath(node); }

    TDirNode* AddProjectFile(int entry) { return m_model.AddProjectFile(entry); }
    TDirNode* AddStoredFile(const std::string& fileName) { return m_model.AddStoredFile(fileName); }
    TDirNode* FindNode(const std::string& fileName) { return m_model.FindNode(fileName); }
    // Lists the node's folder from disk again.
    void FillChildren(TDirNode* node, bool force) { m_model.FillChildren(node, force); }

private:
    void Rebuild();

    TDirTreeModel m_model;
    std::string m_directory;
    bool m_active = false;
};

}  // namespace quarrow::gui
