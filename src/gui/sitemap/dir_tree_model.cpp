/*
 * Implements the Qt item model behind a site map: a hidden root owns one shown top node, and below
 * it hang servers, folders and files as TDirNode trees held through unique_ptr children. In
 * all-sites mode FillChildren reads a folder from disk when the view calls fetchMore, or when
 * AddStoredFile and FindNode walk through it; in Project mode index and rowCount first place a
 * folder's waiting entries through ListOnDemand. Rebuild and Clear replace the whole tree inside
 * one model reset and bump the generation counter. Each node caches its row, which RowOf repairs
 * lazily, and children stay sorted folders-first so PlaceOf can binary-search them; file pictures
 * are resolved only when data() asks.
 */
#include "gui/sitemap/dir_tree_model.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quarrow::gui {

// One value for every model; ParseProjectEntry reads and rewrites it.
std::string TDirTreeModel::LastMapBase;

namespace {

namespace fs = std::filesystem;

// Both conversions go through UTF-8, so local paths and shown names round-trip for valid UTF-8
// text.
std::string Local(const QString& text) { return text.toStdString(); }
QString Shown(const std::string& text) { return QString::fromStdString(text); }

// Level of a node: 0 the root shown, 1 a server, 2 and more folders and files.
int Level(const TDirNode* node) {
    // Starts at -1 so the hidden root is -1; e.g. folder, server, shown top, root takes three
    // steps up, giving 2.
    int level = -1;
    for (const TDirNode* n = node->parent; n; n = n->parent) ++level;
    return level;
}

bool NameBefore(const QString& a, const QString& b) { return SiteMapNameBefore(a, b); }

// Rewrites the cached row of every child from `from` on to its true position.
void Renumber(TDirNode* node, std::size_t from = 0) {
    for (std::size_t i = from; i < node->children.size(); ++i) node->children[i]->row = static_cast<int>(i);
}

std::vector<std::string> SplitPath(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty pieces between slashes are skipped, but the last piece is always kept: "a//b" gives
    // {a, b}, while "a/b/" gives {a, b, ""}, and that empty last part tells AddStoredFile the path
    // names a folder.
    for (std::size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1)
        if (slash > start) parts.push_back(relative.substr(start, slash - start));
    parts.push_back(relative.substr(start));
    return parts;
}

}  // namespace

bool HiddenInSiteMap(const QString& name) {
    return name == QLatin1String(".") || name == QLatin1String("..") ||
           name.compare(QLatin1String("descr.dat"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("descr.dv3"), Qt::CaseInsensitive) == 0 ||
           name.endsWith(QLatin1String(".primary"), Qt::CaseInsensitive);
}

// The case-sensitive tie-break makes this a strict order even for "Abc" and "abc" ('A' sorts
// first), which std::sort and lower_bound in PlaceOf both need.
bool SiteMapNameBefore(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QString ServerCaption(const QString& folderName) {
    QString caption = folderName;
    const int at = caption.indexOf(QLatin1Char('@'));
    if (at >= 0) caption.replace(at, 1, QStringLiteral("://"));
    return caption;
}

TDirTreeModel::TDirTreeModel(QObject* parent) : QAbstractItemModel(parent), m_root(std::make_unique<TDirNode>()) {}

TDirTreeModel::~TDirTreeModel() = default;

void TDirTreeModel::Progress(int position, int maximum) const {
    if (OnProgress) OnProgress(position, maximum);
}

// Bumping the generation makes DropGoneFiles ignore answers from background checks started for the
// old tree.
void TDirTreeModel::Clear() {
    beginResetModel();
    m_root = std::make_unique<TDirNode>();
    ++m_generation;
    endResetModel();
}

void TDirTreeModel::Rebuild(int mapMode, const std::string& directory, const QString& rootCaption,
                            QStringList* projectFiles) {
    // One reset around the whole fill: the view lays itself out once.
    beginResetModel();
    // The old tree is freed here, inside the reset, so no view still holds pointers into it once
    // the reset ends.
    m_root = std::make_unique<TDirNode>();
    ++m_generation;
    m_mapMode = mapMode;
    m_directory = directory;
    m_projectFiles = projectFiles;
    auto shown = std::make_unique<TDirNode>();
    shown->parent = m_root.get();
    shown->folder = true;
    TDirNode* root = shown.get();
    m_root->children.push_back(std::move(shown));
    if (mapMode != 0) {
        // A trailing slash lets NodePath be appended directly: "/dl" becomes "/dl/", so a server
        // gives "/dl/ftp@h/".
        if (!m_directory.empty() && m_directory.back() != '/') m_directory += '/';
        m_rootCaption = tr("Web Sites");
        std::error_code error;
        // The error_code overload keeps filesystem errors from throwing; a missing directory
        // leaves the top node with no servers.
        if (fs::is_directory(m_directory, error)) FillChildren(root, true);
    } else if (projectFiles) {
        m_rootCaption = rootCaption;
        FillFromProject(root);
    } else {
        m_rootCaption = tr("No Project selected");
    }
    endResetModel();
}

// An invalid index stands for the hidden root, so the shown top node is row 0 of the view's top
// level.
TDirNode* TDirTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TDirNode*>(index.internalPointer()) : m_root.get();
}

QModelIndex TDirTreeModel::IndexOf(const TDirNode* node) const {
    if (!node || node == m_root.get()) return {};
    return createIndex(RowOf(node), 0, const_cast<TDirNode*>(node));
}

// The cached row is trusted only if the parent's slot at that row still holds this node. E.g.
// after an insert at row 0, a node cached as 3 is really at 4; kids[3] is another node, so all
// siblings are renumbered and 4 is returned.
int TDirTreeModel::RowOf(const TDirNode* node) {
    const TDirNode* parent = node->parent;
    if (!parent) return 0;
    const auto& kids = parent->children;
    const auto at = static_cast<std::size_t>(node->row);
    if (node->row < 0 || at >= kids.size() || kids[at].get() != node) Renumber(const_cast<TDirNode*>(parent));
    return node->row;
}

std::string TDirTreeModel::NodePath(const TDirNode* node) {
    std::string path;
    // The loop stops before the shown top node and the hidden root, so neither adds a part; file
    // "a.htm" in folder "x" of server "ftp@h" gives "ftp@h/x/a.htm/".
    for (const TDirNode* n = node; n && n->parent && n->parent->parent; n = n->parent) path.insert(0, Local(n->name) + '/');
    return path;
}

std::string TDirTreeModel::FullName(const TDirNode* node) const {
    std::string path = (node->baseDir.empty() ? m_directory : node->baseDir) + NodePath(node);
    // A file drops the trailing "/" NodePath left; a folder keeps it, and the shown top node
    // yields the base directory itself.
    if (!node->folder && !path.empty()) path.pop_back();
    return path;
}

int TDirTreeModel::FileImage(const std::string& folder, const QString& name, QString& mime) {
    int image = kImageFile;
    // The handler may replace both the default image and the MIME type.
    if (OnGetIndex) OnGetIndex(Shown(folder), name, image, mime);
    return image;
}

int TDirTreeModel::NodeImage(TDirNode* node) {
    // A nonzero image on a file means it was already looked up; folders carry theirs from listing.
    if (node->folder || node->image != 0 || !node->parent) return node->image;
    const std::string& base = node->baseDir.empty() ? m_directory : node->baseDir;
    const std::string folder = base + NodePath(node->parent);
    // Without a usable Project entry the handler decides alone and the MIME type it finds is
    // dropped.
    if (m_mapMode != 0 || !m_projectFiles || node->entry < 0 || node->entry >= m_projectFiles->size()) {
        QString mime;
        node->image = FileImage(folder, node->name, mime);
        return node->image;
    }
    // The type the entry records, or the one the handler finds, which the
    // entry then keeps for the next time.
    QString& line = (*m_projectFiles)[node->entry];
    const int tab = line.indexOf(QLatin1Char('\t'));
    QString mime = tab < 0 ? QString() : line.mid(tab + 1);
    const QString known = mime;
    node->image = FileImage(folder, node->name, mime);
    // Writes the new type back into the owner's list as "name<tab>mime", so the next lookup passes
    // it as known.
    if (mime != known) line = line.left(tab < 0 ? line.size() : tab) + QLatin1Char('\t') + mime;
    return node->image;
}

std::size_t TDirTreeModel::PlaceOf(const TDirNode* parent, const QString& name, bool isFolder) {
    // Folders first, then files; each group sorted by name: the place is
    // found by halving, so a folder of many files takes a new one at once.
    const auto& kids = parent->children;
    // A folder child sorts before any file key, a file child never before a folder key. E.g. kids
    // [folder "b", file "a"] with file key "a": "b" is passed, "a" is not before "a", so the place
    // is 1.
    const auto at = std::lower_bound(kids.begin(), kids.end(), name, [isFolder](const auto& child, const QString& key) {
        if (child->folder != isFolder) return child->folder;
        return NameBefore(child->name, key);
    });
    return static_cast<std::size_t>(at - kids.begin());
}

TDirNode* TDirTreeModel::Child(const TDirNode* parent, const QString& name, bool isFolder) {
    const std::size_t at = PlaceOf(parent, name, isFolder);
    const auto& kids = parent->children;
    // Name equality here is case-sensitive, matching the tie-break of the order.
    return at < kids.size() && kids[at]->folder == isFolder && kids[at]->name == name ? kids[at].get() : nullptr;
}

TDirNode* TDirTreeModel::AddNode(TDirNode* parent, const QString& name, bool isFolder) {
    // An existing node of the same name and kind is returned unchanged, so repeated calls never
    // duplicate a row; only rows after the insert keep stale cached numbers until RowOf renumbers
    // them.
    if (name.isEmpty() || HiddenInSiteMap(name)) return nullptr;
    auto& kids = parent->children;
    const std::size_t place = PlaceOf(parent, name, isFolder);
    if (place < kids.size() && kids[place]->folder == isFolder && kids[place]->name == name) return kids[place].get();
    const int row = static_cast<int>(place);
    auto node = std::make_unique<TDirNode>();
    node->name = name;
    node->folder = isFolder;
    node->parent = parent;
    node->row = row;
    TDirNode* added = node.get();
    beginInsertRows(IndexOf(parent), row, row);
    kids.insert(kids.begin() + row, std::move(node));
    endInsertRows();
    return added;
}

bool TDirTreeModel::FillChildren(TDirNode* node, bool force) {
    if (m_mapMode == 0) {
        // The Project's list is the source, not the disk: nothing to read again.
        if (!node->listed) ListProjectFolder(node, true);
        return true;
    }
    // Marking a folder listed even on failure stops fetchMore from asking for it again.
    if (!force && node->listed) return true;
    const QModelIndex index = IndexOf(node);
    // A forced listing drops the old children first, so rows never double up.
    if (!node->children.empty()) {
        beginRemoveRows(index, 0, static_cast<int>(node->children.size()) - 1);
        node->children.clear();
        endRemoveRows();
    }
    const std::string folder = m_directory + NodePath(node);
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        // The folder has gone: so does its node, once the view that asked
        // for the listing has finished laying itself out.
        node->listed = true;
        // The persistent index follows the row if siblings shift before the queued call runs.
        QMetaObject::invokeMethod(this, [this, gone = QPersistentModelIndex(index)] { RemoveNode(gone); },
                                  Qt::QueuedConnection);
        return false;
    }
    std::vector<QString> folders, files;
    // increment(error) advances without throwing; the loop leaves on the first iteration error.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const QString name = QString::fromStdString(it->path().filename().string());
        if (HiddenInSiteMap(name)) continue;
        std::error_code typeError;
        (it->is_directory(typeError) ? folders : files).push_back(name);
        if (error) break;
    }
    std::sort(folders.begin(), folders.end(), NameBefore);
    std::sort(files.begin(), files.end(), NameBefore);
    const int total = static_cast<int>(folders.size() + files.size());
    // Children of the shown top node are servers.
    const bool server = Level(node) == 0;
    std::vector<std::unique_ptr<TDirNode>> kids;
    kids.reserve(folders.size() + files.size());
    int k = 0;
    for (const QString& name : folders) {
        // With total 3 this reports 0, 1, 2 of 2; (-1, -1) then marks the end.
        Progress(k++, total - 1);
        auto child = std::make_unique<TDirNode>();
        child->name = name;
        child->folder = true;
        child->listed = false;
        child->image = server ? kImageServer : kImageFolder;
        kids.push_back(std::move(child));
    }
    for (const QString& name : files) {
        Progress(k++, total - 1);
        auto child = std::make_unique<TDirNode>();
        child->name = name;
        kids.push_back(std::move(child));
    }
    Progress(-1, -1);
    node->listed = true;
    if (kids.empty()) return true;
    // One insert announces the whole block of children.
    beginInsertRows(index, 0, total - 1);
    node->children = std::move(kids);
    for (auto& child : node->children) child->parent = node;
    Renumber(node);
    endInsertRows();
    return true;
}

TDirNode* TDirTreeModel::AddStoredFile(const std::string& fileName) {
    if (m_root->children.empty() || m_directory.empty() || !fileName.starts_with(m_directory)) return nullptr;
    const std::vector<std::string> parts = SplitPath(fileName.substr(m_directory.size()));
    TDirNode* node = m_root->children.front().get();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // A folder is listed before adding into it, since a later listing would clear its children
        // and lose the added node.
        if (!node->listed && !FillChildren(node, false)) return nullptr;
        const bool server = node->parent == m_root.get();
        node = AddNode(node, Shown(parts[i]), true);
        if (!node) return nullptr;
        // Folders placed by a listing already have an image; below 1 means AddNode just created
        // this one.
        if (node->image < 1) {
            node->image = server ? kImageServer : kImageFolder;
            // Listed when first expanded, like every folder of this mode.
            node->listed = false;
            const QModelIndex index = IndexOf(node);
            emit dataChanged(index, index);
        }
    }
    // A path ending in "/" names the folder itself.
    if (parts.back().empty()) return node;
    if (!node->listed && !FillChildren(node, false)) return nullptr;
    // Listing the folder may already have brought the file; its picture is
    // looked up when its row is shown.
    return AddNode(node, Shown(parts.back()), false);
}

TDirNode* TDirTreeModel::FindNode(const std::string& fileName) {
    if (m_root->children.empty()) return nullptr;
    std::string relative = fileName;
    // Both full names under Directory and paths already relative are accepted; empty parts are
    // skipped, so an empty name finds the shown top node.
    if (!m_directory.empty() && relative.starts_with(m_directory)) relative.erase(0, m_directory.size());
    TDirNode* node = m_root->children.front().get();
    for (const std::string& part : SplitPath(relative)) {
        if (part.empty()) continue;
        if (!node->listed && !FillChildren(node, false)) return nullptr;
        const QString name = Shown(part);
        // Folders come before files of the same name.
        TDirNode* next = Child(node, name, true);
        if (!next) next = Child(node, name, false);
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

void TDirTreeModel::RemoveNode(const QPersistentModelIndex& index) {
    if (!index.isValid()) return;
    TDirNode* node = NodeOf(index);
    TDirNode* parent = node->parent;
    // Neither the hidden root nor the shown top node can be removed.
    if (!parent || parent == m_root.get()) return;
    const int row = RowOf(node);
    beginRemoveRows(IndexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    endRemoveRows();
}

QModelIndex TDirTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TDirNode* node = NodeOf(parent);
    // Places an unlisted Project folder's rows before the bounds check, so the first index call
    // already sees them.
    ListOnDemand(node);
    if (column != 0 || row < 0 || row >= static_cast<int>(node->children.size())) return {};
    return createIndex(row, 0, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex TDirTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOf(NodeOf(child)->parent);
}

int TDirTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children.
    if (parent.column() > 0) return 0;
    const TDirNode* node = NodeOf(parent);
    ListOnDemand(node);
    return static_cast<int>(node->children.size());
}

int TDirTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TDirTreeModel::hasChildren(const QModelIndex& parent) const {
    const TDirNode* node = NodeOf(parent);
    // An unread folder claims children so the view draws an expander without reading it.
    return !node->children.empty() || (node->folder && !node->listed);
}

bool TDirTreeModel::canFetchMore(const QModelIndex& parent) const {
    const TDirNode* node = NodeOf(parent);
    // The invalid parent is never fetched; Rebuild fills the top node itself.
    return parent.isValid() && node->folder && !node->listed;
}

void TDirTreeModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    FillChildren(NodeOf(parent), false);
}

void TDirTreeModel::SetRootCaption(const QString& caption) {
    m_rootCaption = caption;
    // The shown top node is row 0 under the hidden root.
    const QModelIndex top = index(0, 0, {});
    if (top.isValid()) emit dataChanged(top, top);
}

QVariant TDirTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TDirNode* node = NodeOf(index);
    const int level = Level(node);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (level == 0) return m_rootCaption;
        return level == 1 ? ServerCaption(node->name) : node->name;
    case Qt::DecorationRole:
        if (level == 0) return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
        // Only the rows shown ask: a folder of many files does not look up every picture.
        const_cast<TDirTreeModel*>(this)->NodeImage(const_cast<TDirNode*>(node));
        if (ImageIcon) return ImageIcon(node->image);
        return QApplication::style()->standardIcon(node->folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    case Qt::ToolTipRole:
        // The tooltip is the node's full local path, as FullName builds it.
        return Shown(FullName(node));
    default:
        return {};
    }
}

}  // namespace quarrow::gui
