#pragma once
// The nodes of a site map: a root, one node per server, then folders and
// files as the store lays them out on disk. In all-sites mode a folder is
// listed from disk only when the view first asks for its children (Qt's
// canFetchMore/fetchMore), so a download directory with many sites and
// files shows at once. In Project mode the tree is built from a Project's
// list of stored files, the same way a folder at a time: its entries wait in
// the folder node above them until that folder is first shown or its row
// count asked for, so a Project with a folder of 100,000 files opens at once.
// A file's picture is looked up when its row is first shown. Among the
// children of a node folders come first, each group in the order of its
// names without regard to letter case.
#include <QAbstractItemModel>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarrow::gui {

// Node images the owner's image list knows: a server, a folder, a file
// without a supplied image; file images come from the owner.
inline constexpr int kImageServer = 1;
inline constexpr int kImageFolder = 2;
inline constexpr int kImageFile = 4;

// Project mode: an entry of the Project's list not placed in the tree yet,
// waiting in the folder node above it: the entry, its download directory
// (an index into the model's), and where in the entry's text the rest of
// its path begins and the file name ends.
struct TPendingFile {
    int entry = 0;
    int base = 0;
    int from = 0;
    int end = 0;
};

struct TDirNode {
    QString name;           // as on disk
    int image = 0;          // 0 for the root, and for a file whose picture was not looked up yet
    bool folder = false;
    bool listed = true;     // false: a folder whose entries were not read yet
    int entry = -1;         // Project mode: a file's entry in the list
    std::string baseDir;    // Project mode: a file's download directory when it is not Directory
    TDirNode* parent = nullptr;
    mutable int row = 0;    // where it was last found among its parent's children (TDirTreeModel::RowOf)
    std::vector<std::unique_ptr<TDirNode>> children;
    std::vector<TPendingFile> pending;  // Project mode: the entries below a folder not listed yet
};

class TDirTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // (Path of the folder ending in "/", file name, image index, MIME type
    // known or empty; the handler may set both.)
    using GetIndexEvent = std::function<void(const QString& path, const QString& fileName, int& index, QString& mime)>;
    using ProgressEvent = std::function<void(int position, int maximum)>;

    explicit TDirTreeModel(QObject* parent = nullptr);
    ~TDirTreeModel() override;

    // Mode 1: all sites under directory (ending in "/"); 0: a Project's list.
    void Rebuild(int mapMode, const std::string& directory, const QString& rootCaption, QStringList* projectFiles);
    void Clear();

    TDirNode* Root() const { return m_root.get(); }
    // The text of the one top node (the Project's caption in Project mode).
    const QString& RootCaption() const { return m_rootCaption; }
    void SetRootCaption(const QString& caption);
    TDirNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TDirNode* node) const;
    // The node's folder path below the root, each part followed by "/".
    static std::string NodePath(const TDirNode* node);
    // The node's row among its parent's children. A node added or taken out
    // moves the rows after it: they are numbered again when one of them is
    // next asked for, not on every change.
    static int RowOf(const TDirNode* node);
    // The full local name of a file node (or the folder of a folder node).
    std::string FullName(const TDirNode* node) const;

    // Lists the node's folder from disk (when forced, or not listed yet). A
    // folder that has gone is removed as soon as events run; returns false then.
    // In Project mode the folder's waiting entries are placed instead.
    bool FillChildren(TDirNode* node, bool force);
    // Project mode: whether an entry waiting in a folder not listed yet has
    // text in the rest of its path (what Find looks through without listing).
    bool PendingHolds(const TDirNode* node, const QString& text, Qt::CaseSensitivity cs) const;
    TDirNode* AddProjectFile(int entry);
    TDirNode* AddStoredFile(const std::string& fileName);
    TDirNode* FindNode(const std::string& fileName);
    // Takes a node below the top node out of the tree.
    void RemoveNode(const QPersistentModelIndex& index);

    GetIndexEvent OnGetIndex;
    ProgressEvent OnProgress;
    // The picture of an image index (the owner's image list).
    std::function<QIcon(int image)> ImageIcon;

    // The download directory of the last Project file found outside
    // Directory, shared by all site maps; spares a walk of the list.
    static std::string LastMapBase;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    bool hasChildren(const QModelIndex& parent) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // A download directory of the Project's files, as a local name and as shown.
    struct Base {
        std::string local;
        QString shown;
    };

    TDirNode* AddNode(TDirNode* parent, const QString& name, bool isFolder);
    // Where a child of that name and kind is or belongs among the children
    // (which are in order), and that child or none.
    static std::size_t PlaceOf(const TDirNode* parent, const QString& name, bool isFolder);
    static TDirNode* Child(const TDirNode* parent, const QString& name, bool isFolder);
    int FileImage(const std::string& folder, const QString& name, QString& mime);
    // The picture of a file node, looked up when first asked for.
    int NodeImage(TDirNode* node);
    void Progress(int position, int maximum) const;

    // Project mode (dir_tree_project.cpp).
    void FillFromProject(TDirNode* top);
    // The entry's download directory and the start of its path below it;
    // false when it lies under none.
    bool ParseProjectEntry(int entry, TPendingFile& file);
    int BaseIndex(const std::string& dir);
    // Places a folder's waiting entries as its children: folders wait in
    // turn, files that are gone are left out. announce: as an insert of
    // rows (a view may not have asked the folder's row count yet otherwise).
    void ListProjectFolder(TDirNode* node, bool announce);
    // Lists a folder not listed yet before its rows are counted.
    void ListOnDemand(const TDirNode* node) const;
    // Asks off the window's thread whether the files named (under each base
    // directory + relative) are still on the disk; DropGoneFiles takes out
    // those that are not, unless the tree was built again meanwhile.
    void CheckFilesLater(const std::string& relative, std::vector<std::vector<QString>> namesByBase);
    void DropGoneFiles(int generation, const std::string& relative, const std::vector<QString>& gone);

    std::unique_ptr<TDirNode> m_root;
    QString m_rootCaption;
    int m_mapMode = 1;
    std::string m_directory;
    QStringList* m_projectFiles = nullptr;
    std::vector<Base> m_bases;  // Project mode: the first is Directory
    int m_generation = 0;       // counts the trees built
};

// Names a site map never shows: the description files and ".primary" copies.
bool HiddenInSiteMap(const QString& name);
// The order of names among a node's folders and among its files: without
// regard to letter case; names that differ only in case (distinct files
// here) keep a fixed order among themselves.
bool SiteMapNameBefore(const QString& a, const QString& b);
// A server folder's name as shown: its first "@" as "://" ("ftp@host").
QString ServerCaption(const QString& folderName);

}  // namespace quarrow::gui
