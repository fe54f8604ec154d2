#pragma once
// The Projects tab's model: a view onto the program's own folder tree
// (ProjectTree), never a copy of it. Each index carries its folder or
// Project; rows are the positions in the folders' Children lists, so the
// order shown is the order stored. Every change of the tree's shape goes
// through the functions below, which tell the views as they change it.
#include <QAbstractItemModel>
#include <QIcon>

#include <functional>
#include <memory>

namespace quarrow {
struct ProjectTree;
class TDClass;
class TDContainer;
class TDVClass;
}

namespace quarrow::gui {

class ProjectTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // What a drag out of the tree carries besides its object text: which
    // nodes of which running copy are dragged.
    static constexpr const char* kNodeMime = "application/x-quarrow-tree-nodes";

    explicit ProjectTreeModel(ProjectTree& tree, QObject* parent = nullptr);

    // Whether the engine holds its downloads (their nodes show a pause).
    std::function<bool()> EngineSuspended;

    TDVClass* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TDVClass* node) const;
    // The folder a node stands in (null for a top-level folder).
    static TDContainer* ParentFolder(const TDVClass* node);
    ProjectTree& tree() const { return m_tree; }

    // Puts a node into folder (null: the top level, folders only) at row
    // (-1: at the end) and returns its index.
    QModelIndex InsertNode(TDContainer* folder, int row, std::unique_ptr<TDVClass> node);
    // Takes a node out of the tree; the caller owns it.
    std::unique_ptr<TDVClass> TakeNode(const TDVClass* node);
    // Moves a node to folder (null: the top level) before row (-1: at the
    // end); false when the move is impossible (a folder into itself).
    bool MoveNode(const TDVClass* node, TDContainer* folder, int row);
    // The node's text or picture changed.
    void NodeChanged(const TDVClass* node);
    // Every Project's picture may have changed (the engine held or went on).
    void AllProjectsChanged();

    // The object text of the nodes (Copy and drags): a folder with its content.
    static QString ObjectText(const QList<TDVClass*>& nodes);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The nodes a drag of this running copy carries; empty for any other drag.
    QList<TDVClass*> DraggedNodes(const QMimeData* data) const;

signals:
    // The user gave a node a new caption in place.
    void Renamed(quarrow::TDVClass* node);
    // The same edit with the caption it replaced.
    void CaptionReplaced(const QString& oldCaption, const QString& newCaption);
    // An in-place edit gave a folder a name it cannot have; the caption stays.
    void FolderNameRefused(const QString& name);

private:
    int RowOf(const TDVClass* node) const;
    QIcon ProjectIcon(const TDClass& project) const;
    QString StatusWord(const TDClass& project) const;
    // The address, whether the Project is logged in, and why the last run
    // failed when it did.
    QString Hint(const TDClass& project) const;
    void ChangedBelow(const QModelIndex& parent);

    ProjectTree& m_tree;
    QIcon m_folder, m_new, m_idle, m_scheduled, m_downloading, m_suspended, m_failed, m_partlyFailed;
};

}  // namespace quarrow::gui
