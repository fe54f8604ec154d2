#pragma once
// The nodes of a site map: a root, one node per server, then folders and
// files as the store lays them out on disk. In all-sites mode a folder is
// listed from disk only when the view first asks for its children (Qt's
// canFetchMore/fetchMore), so a download directory with many sites and
// files shows at once. In Project mode the tree is built from a Project's
// list of stored files. Among the children of a node folders come first,
// each group in the order of its names without regard to letter case.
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

struct TDirNode {
    QString name;           // as on disk
    int image = 0;          // 0 for the root
    bool folder = false;
    bool listed = true;     // false: a folder whose entries were not read yet
    std::string baseDir;    // Project mode: the download directory of a file
    TDirNode* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<TDirNode>> children;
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
    // The full local name of a file node (or the folder of a folder node).
    std::string FullName(const TDirNode* node) const;

    // Lists the node's folder from disk (when forced, or not listed yet). A
    // folder that has gone is removed as soon as events run; returns false then.
    bool FillChildren(TDirNode* node, bool force);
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
    TDirNode* AddNode(TDirNode* parent, const QString& name, bool isFolder);
    int FileImage(const std::string& folder, const QString& name, QString& mime);
    void Progress(int position, int maximum) const;

    std::unique_ptr<TDirNode> m_root;
    QString m_rootCaption;
    int m_mapMode = 1;
    std::string m_directory;
    QStringList* m_projectFiles = nullptr;
};

// Names a site map never shows: the description files and ".primary" copies.
bool HiddenInSiteMap(const QString& name);
// A server folder's name as shown: its first "@" as "://" ("ftp@host").
QString ServerCaption(const QString& folderName);

}  // namespace quarrow::gui
