/*
 * Presents the program's folder tree to Qt views. Each index's internal pointer is the folder or
 * Project itself. Top-level rows are positions in the tree's Folders, deeper rows are positions in
 * a folder's Children, and parent() follows the node's own parent link back up. InsertNode,
 * TakeNode and MoveNode change who owns a node and wrap each change in the matching begin/end row
 * calls, so views stay in step. A drag carries node addresses tagged with the process and this
 * model, and DraggedNodes accepts only addresses still found in the tree.
 */
#include "gui/projects/project_tree_model.h"

#include "config/ui_strings.h"
#include "engine/queue/project_run.h"
#include "engine/queue/project_session.h"
#include "gui/shell/icons.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/object_stream.h"

#include <QCoreApplication>
#include <QMimeData>

namespace quarrow::gui {

namespace {

// Any queued or active item makes a Project count as downloading. This one test chooses the icon,
// the status word and the progress suffix on the caption.
bool Downloading(const TDClass& project) { return project.QueuedCount > 0 || project.ActiveCount > 0; }

// A folder shows open while it is selected.
QIcon FolderIcon() {
    QIcon icon;
    const QIcon closed = ThemeIcon("folder", QStyle::SP_DirClosedIcon);
    const QIcon open = ThemeIcon("folder-open", QStyle::SP_DirOpenIcon);
    // Adds a closed and an open pixmap at each of these sizes, so the Selected mode gets its own
    // open picture.
    for (int size : {16, 22, 24, 32}) {
        icon.addPixmap(closed.pixmap(size, size), QIcon::Normal);
        icon.addPixmap(open.pixmap(size, size), QIcon::Selected);
    }
    return icon;
}

}  // namespace

ProjectTreeModel::ProjectTreeModel(ProjectTree& tree, QObject* parent)
    : QAbstractItemModel(parent),
      m_tree(tree),
      m_folder(FolderIcon()),
      m_new(ThemeIcon("text-html", QStyle::SP_FileIcon)),
      m_idle(ThemeIcon("emblem-default", QStyle::SP_DialogApplyButton)),
      m_scheduled(ThemeIcon("appointment-soon", QStyle::SP_FileDialogListView)),
      m_downloading(ThemeIcon("emblem-downloads", QStyle::SP_ArrowDown)),
      m_suspended(ThemeIcon("media-playback-pause", QStyle::SP_MediaPause)),
      m_failed(FailedIcon()),
      m_partlyFailed(PartlyFailedIcon()) {}

TDVClass* ProjectTreeModel::NodeOf(const QModelIndex& index) const {
    // Every valid index is made by createIndex with the node as its internal pointer, so this cast
    // gives the node back. An invalid index (the root) gives null.
    return index.isValid() ? static_cast<TDVClass*>(index.internalPointer()) : nullptr;
}

TDContainer* ProjectTreeModel::ParentFolder(const TDVClass* node) {
    // A folder keeps its parent in Parent and a Project keeps it in FolderNode. Any other node
    // type gets null here, so RowOf only looks for it among the top-level folders.
    if (auto* folder = dynamic_cast<const TDContainer*>(node)) return folder->Parent;
    if (auto* project = dynamic_cast<const TDClass*>(node)) return project->FolderNode;
    return nullptr;
}

// Returns the row inside the parent folder, or the position in Folders when there is no parent
// folder. It returns -1 when the node is in neither, and callers read that as not in the tree.
int ProjectTreeModel::RowOf(const TDVClass* node) const {
    if (const TDContainer* folder = ParentFolder(node)) return folder->IndexOf(node);
    for (size_t i = 0; i < m_tree.Folders.size(); ++i)
        if (m_tree.Folders[i].get() == node) return static_cast<int>(i);
    return -1;
}

QModelIndex ProjectTreeModel::IndexOf(const TDVClass* node) const {
    // A null node, or one not found, gives the invalid index, which is also the root. So IndexOf
    // of a null folder is the parent index of the top level.
    const int row = node ? RowOf(node) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<TDVClass*>(node));
}

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists. A negative or out-of-range row gives an invalid index rather than a
    // stray pointer.
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        if (static_cast<size_t>(row) >= m_tree.Folders.size()) return {};
        return createIndex(row, 0, m_tree.Folders[static_cast<size_t>(row)].get());
    }
    // If the parent index holds a Project, the dynamic_cast fails and no index is made, because
    // Projects have no children.
    auto* folder = dynamic_cast<TDContainer*>(NodeOf(parent));
    if (!folder || static_cast<size_t>(row) >= folder->Children.size()) return {};
    return createIndex(row, 0, folder->Children[static_cast<size_t>(row)].get());
}

QModelIndex ProjectTreeModel::parent(const QModelIndex& child) const {
    // A top-level folder has a null parent folder, and IndexOf turns that into the root index.
    return IndexOf(ParentFolder(NodeOf(child)));
}

int ProjectTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(m_tree.Folders.size());
    // Only column 0 can have children.
    if (parent.column() != 0) return 0;
    auto* folder = dynamic_cast<TDContainer*>(NodeOf(parent));
    return folder ? static_cast<int>(folder->Children.size()) : 0;
}

int ProjectTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant ProjectTreeModel::data(const QModelIndex& index, int role) const {
    TDVClass* node = NodeOf(index);
    if (!node) return {};
    auto* project = dynamic_cast<TDClass*>(node);
    switch (role) {
    case Qt::DisplayRole: {
        QString text = QString::fromStdString(node->Caption);
        // A running download shows its files done and queued after the caption.
        if (project && Downloading(*project) && !project->ProgressText.empty())
            text += QStringLiteral("  (%1)").arg(QString::fromStdString(project->ProgressText));
        return text;
    }
    case Qt::EditRole:
        return QString::fromStdString(node->Caption);
    case Qt::DecorationRole:
        return project ? ProjectIcon(*project) : m_folder;
    case Qt::ToolTipRole:
        return project ? Hint(*project) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return project ? StatusWord(*project) : QString();
    default:
        return {};
    }
}

// Downloading first, then a failed last run, then scheduled, then started
// before, else new.
QIcon ProjectTreeModel::ProjectIcon(const TDClass& project) const {
    // The pause icon is used only when an EngineSuspended callback is set and returns true;
    // otherwise the download arrow is shown.
    if (Downloading(project)) return EngineSuspended && EngineSuspended() ? m_suspended : m_downloading;
    const TRunOutcome outcome = RunOutcome(project);
    if (outcome == TRunOutcome::Failed) return m_failed;
    if (outcome == TRunOutcome::PartlyFailed) return m_partlyFailed;
    // Any positive When counts as scheduled; it is tested only after a failed outcome has been
    // ruled out.
    if (project.When > 0) return m_scheduled;
    if (project.LastStart != 0) return m_idle;
    return m_new;
}

QString ProjectTreeModel::StatusWord(const TDClass& project) const {
    // While downloading, the word comes from the string table and follows the same suspended test
    // as the icon. No failure cause is shown.
    if (Downloading(project)) return QString::fromStdString(UIString(EngineSuspended && EngineSuspended() ? 49 : 47));
    const QString cause = QString::fromStdString(OutcomeCause(project));
    switch (RunOutcome(project)) {
    case TRunOutcome::Failed: return tr("Failed: %1").arg(cause);
    case TRunOutcome::PartlyFailed: return tr("Partly failed: %1").arg(cause);
    // Any other outcome gives an empty word, and Hint then leaves out its status line.
    default: return {};
    }
}

QString ProjectTreeModel::Hint(const TDClass& project) const {
    QString address = QString::fromStdString(project.URL);
    if (HasProjectSession(project.IID))
        address += "\n" + tr("Logged in: this Project's downloads use the session of a login in the browser");
    // While downloading, the tooltip has no status line, although the status word is still given
    // as the accessible description.
    if (Downloading(project)) return address;
    const QString status = StatusWord(project);
    return status.isEmpty() ? address : address + "\n" + status;
}

bool ProjectTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TDVClass* node = NodeOf(index);
    if (!node || role != Qt::EditRole) return false;
    const std::string text = value.toString().toStdString();
    // An edit that ends with no text, or the same one, changes nothing.
    if (value.toString().trimmed().isEmpty() || text == node->Caption) return false;
    // Projects accept any non-blank caption. Only folder captions must pass
    // IsFolderCaptionAllowed.
    if (dynamic_cast<const TDContainer*>(node) && !IsFolderCaptionAllowed(text)) {
        emit FolderNameRefused(value.toString());
        return false;
    }
    // The old caption is saved before the node is overwritten, because CaptionReplaced needs both
    // texts.
    const QString oldCaption = QString::fromStdString(node->Caption);
    node->Caption = text;
    emit dataChanged(index, index);
    emit Renamed(node);
    emit CaptionReplaced(oldCaption, value.toString());
    return true;
}

Qt::ItemFlags ProjectTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Every node, folder or Project, can be renamed, dragged and dropped on. The view's CanDrop
    // decides whether a particular drop is allowed.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

Qt::DropActions ProjectTreeModel::supportedDropActions() const { return Qt::MoveAction; }
Qt::DropActions ProjectTreeModel::supportedDragActions() const { return Qt::MoveAction; }

QStringList ProjectTreeModel::mimeTypes() const { return {kNodeMime, QStringLiteral("text/plain")}; }

QString ProjectTreeModel::ObjectText(const QList<TDVClass*>& nodes) {
    TClpStream stream;
    // Nodes are written one after another into a single stream, in list order.
    for (TDVClass* node : nodes) stream.WriteObject(*node);
    return QString::fromStdString(stream.Text());
}

// The nodes travel as this process's number and their addresses, which only
// this process can read back; other programs get the object text.
QMimeData* ProjectTreeModel::mimeData(const QModelIndexList& indexes) const {
    QList<TDVClass*> nodes;
    // For example, the data reads "4120:140701234 140709876 140709912": the process id and the
    // model's address, then one address per dragged node.
    QByteArray ids = QByteArray::number(QCoreApplication::applicationPid()) + ':' +
                     QByteArray::number(reinterpret_cast<quintptr>(this));
    for (const QModelIndex& index : indexes) {
        // The index list may name a node more than once, but each node is sent only once.
        if (TDVClass* node = NodeOf(index); node && !nodes.contains(node)) {
            nodes << node;
            ids += ' ' + QByteArray::number(reinterpret_cast<quintptr>(node));
        }
    }
    // When no index holds a node, there is nothing to drag, so null is returned instead of empty
    // mime data.
    if (nodes.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setData(kNodeMime, ids);
    data->setText(ObjectText(nodes));
    return data;
}

QList<TDVClass*> ProjectTreeModel::DraggedNodes(const QMimeData* data) const {
    QList<TDVClass*> nodes;
    if (!data || !data->hasFormat(kNodeMime)) return nodes;
    const QList<QByteArray> parts = data->data(kNodeMime).split(' ');
    const QByteArray mine = QByteArray::number(QCoreApplication::applicationPid()) + ':' +
                            QByteArray::number(reinterpret_cast<quintptr>(this));
    // A drag from another process or another model has a different first part and yields no nodes.
    if (parts.isEmpty() || parts.front() != mine) return nodes;
    // Only nodes still in the tree count: the drag may have outlived one.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // A part that is not a number converts to 0, which matches no node.
        const quintptr address = parts[i].toULongLong();
        bool found = false;
        // Each address is compared with every node still reachable from the tree before it is
        // turned back into a pointer. Each part therefore walks the whole tree.
        for (const auto& folder : m_tree.Folders) {
            if (reinterpret_cast<quintptr>(folder.get()) == address) found = true;
            else folder->ForEachNode([&](TDVClass& node) { found = found || reinterpret_cast<quintptr>(&node) == address; });
            if (found) {
                nodes << reinterpret_cast<TDVClass*>(address);
                break;
            }
        }
    }
    return nodes;
}

QModelIndex ProjectTreeModel::InsertNode(TDContainer* folder, int row, std::unique_ptr<TDVClass> node) {
    if (!node) return {};
    // The parent index is taken before inserting; for a null folder it is the root.
    const QModelIndex parentIndex = IndexOf(folder);
    const int count = folder ? static_cast<int>(folder->Children.size()) : static_cast<int>(m_tree.Folders.size());
    // Row -1, or any row past the end, appends. For example, with 3 children, row 7 becomes 3.
    if (row < 0 || row > count) row = count;
    TDVClass* raw = node.get();
    if (!folder) {
        auto* top = dynamic_cast<TDContainer*>(raw);
        if (!top) return {};  // only folders stand at the top
        beginInsertRows(parentIndex, row, row);
        // Release happens only after the type check. A non-folder returned above is still freed by
        // node.
        node.release();
        // Top-level folders must have a null Parent, because ParentFolder and RowOf rely on it to
        // find top-level rows.
        top->Parent = nullptr;
        m_tree.Folders.insert(m_tree.Folders.begin() + row, std::unique_ptr<TDContainer>(top));
    } else {
        beginInsertRows(parentIndex, row, row);
        folder->InsertChild(static_cast<size_t>(row), std::move(node));
    }
    endInsertRows();
    // raw stays valid because the tree now owns the node.
    return createIndex(row, 0, raw);
}

std::unique_ptr<TDVClass> ProjectTreeModel::TakeNode(const TDVClass* node) {
    // A node that is not in the tree gives null and changes nothing.
    const int row = node ? RowOf(node) : -1;
    if (row < 0) return nullptr;
    TDContainer* folder = ParentFolder(node);
    // The node is still at its row when beginRemoveRows runs, as the views require.
    beginRemoveRows(IndexOf(folder), row, row);
    std::unique_ptr<TDVClass> out;
    if (folder) {
        out = folder->TakeChild(node);
    } else {
        out = std::move(m_tree.Folders[static_cast<size_t>(row)]);
        m_tree.Folders.erase(m_tree.Folders.begin() + row);
    }
    endRemoveRows();
    return out;
}

bool ProjectTreeModel::MoveNode(const TDVClass* node, TDContainer* folder, int row) {
    const int from = node ? RowOf(node) : -1;
    if (from < 0) return false;
    // Only folders may stand at the top level, so a Project moved to a null folder is refused.
    if (!folder && !dynamic_cast<const TDContainer*>(node)) return false;
    // Walks up from the target folder through Parent. Meeting the moved node means the target lies
    // inside it. For example, moving folder A into A/B finds A above B.
    for (TDContainer* above = folder; above; above = above->Parent)
        if (above == node) return false;  // a folder into itself or its own content
    TDContainer* source = ParentFolder(node);
    const int count = folder ? static_cast<int>(folder->Children.size()) : static_cast<int>(m_tree.Folders.size());
    if (row < 0 || row > count) row = count;
    // In the same folder, inserting at the node's own row or the next one keeps the order. For
    // example, with from=2, row 2 or 3 both leave it at 2. This returns true without any signal.
    if (source == folder && (row == from || row == from + 1)) return true;  // already there
    // If Qt refuses the move, false is returned and the tree is untouched.
    if (!beginMoveRows(IndexOf(source), from, from, IndexOf(folder), row)) return false;
    std::unique_ptr<TDVClass> taken;
    if (source) {
        taken = source->TakeChild(node);
    } else {
        taken = std::move(m_tree.Folders[static_cast<size_t>(from)]);
        m_tree.Folders.erase(m_tree.Folders.begin() + from);
    }
    // row was counted before the node was removed, so later positions have shifted down by one.
    // For example, moving from=1 to row=4 in [a,b,c,d,e] inserts at 3, giving [a,c,d,b,e].
    if (source == folder && row > from) --row;
    if (folder) {
        folder->InsertChild(static_cast<size_t>(row), std::move(taken));
    } else {
        // The check at the top allows a null folder only for folders, so this cast never meets a
        // Project.
        auto* top = static_cast<TDContainer*>(taken.release());
        top->Parent = nullptr;
        m_tree.Folders.insert(m_tree.Folders.begin() + row, std::unique_ptr<TDContainer>(top));
    }
    endMoveRows();
    return true;
}

void ProjectTreeModel::NodeChanged(const TDVClass* node) {
    const QModelIndex index = IndexOf(node);
    // A node no longer in the tree gives an invalid index and no signal.
    if (index.isValid()) emit dataChanged(index, index);
}

void ProjectTreeModel::ChangedBelow(const QModelIndex& parent) {
    const int rows = rowCount(parent);
    if (rows == 0) return;
    // Signals the icon and text roles for all children in one span, then recurses into each folder
    // child, so every depth is covered.
    emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::DecorationRole, Qt::DisplayRole});
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = index(row, 0, parent);
        if (dynamic_cast<TDContainer*>(NodeOf(child))) ChangedBelow(child);
    }
}

// The invalid index is the root, so this starts with the top-level folders.
void ProjectTreeModel::AllProjectsChanged() { ChangedBelow({}); }

}  // namespace quarrow::gui
