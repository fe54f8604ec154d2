#pragma once
// The Map tab: the site map of the stored files beside the Projects tab. It
// shows the selected Project's files (MapMode 0) or everything under the
// download directory (MapMode 1), is rebuilt only when that changes, grows
// as a running download stores files, and opens a file on Enter or
// double-click.
#include "gui/sitemap/dir_tree.h"
#include "gui/sitemap/site_map_icons.h"

#include <QWidget>

#include <functional>
#include <string>

class QMenu;

namespace quarrow {
class TDClass;
}

namespace quarrow::gui {

class TMapTab : public QWidget {
    Q_OBJECT
public:
    explicit TMapTab(QWidget* parent = nullptr);

    TDirTree* SiteMap() const { return m_map; }
    // The pictures of the map's files, shared with the keyword picker.
    TSiteMapIcons& Icons() { return m_icons; }

    // The tab became active: the wanted directory (the selected folder's),
    // the MapMode setting and the selected Project (or none).
    void Follow(const std::string& wantedDir, int mapMode, TDClass* project);
    // The engine stored fileName for project (already in its site map list).
    // The first file of a run is shown with its folder opened.
    void FileStored(TDClass& project, const std::string& fileName, bool firstOfRun);
    // A Project leaves the tree: a map showing it is emptied, to be built
    // again on the next visit.
    void ForgetProject(const TDClass& project);
    // A Project or folder was renamed: the map's first node, when it shows
    // the old caption, shows the new one (without a rebuild).
    void CaptionChanged(const QString& oldCaption, const QString& newCaption);
    // Lists the selected server or folder from disk again ("&Refresh").
    void mpTRefreshClick();
    // The full local name of a node.
    QString NodeFileName(const TDirNode* node) const;

    // The selected node when it is a server, folder or file (below the top
    // node), or none: what Delete, View In and Edit In act on.
    TDirNode* SelectedFileNode() const;
    // The full local name of that node; empty without one.
    QString SelectedFileName() const;
    // Delete on this tab: after the question (when confirm is set) the
    // selected file or folder leaves the disk with its ".primary" copy and
    // leaves the map. The Projects' lists of stored files stay as they are.
    void mpDeleteClick(bool confirm);
    // Find on this tab: the next node after the selected one whose text
    // holds text. In all-sites mode folders not read yet are searched on
    // disk, and a hit there is read into the map; in Project mode a folder
    // not placed yet is placed when its waiting entries hold text. Selects
    // it; false when there is none. The search does not wrap around.
    bool FindNext(const QString& text, bool matchCase);

    // Opens a stored file; the desktop's handler until the window points it
    // at its own browser pane.
    std::function<void(const QString& fileName)> OpenFile;
    // Filling progress: (position, maximum), maximum -1 when a fill ends.
    std::function<void(int position, int maximum)> OnProgress;
    // The selection or the focus of the map changed (the window's command states).
    std::function<void()> StatesChanged;
    // The Del key in the map.
    std::function<void()> DeletePressed;

    // The map's pop-up menu ("&Refresh"; the window adds Browse and the tools).
    QMenu* PopupMenu() const { return m_popup; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Activated(const QModelIndex& index);
    // A name under folder (ending in "/") that holds text, walked depth first
    // in listing order, each name tested before its folder is entered; the
    // full path (with "/" after a folder), or empty.
    std::string FindOnDisk(const std::string& folder, const QString& text, Qt::CaseSensitivity cs) const;

    TDirTree* m_map;
    QMenu* m_popup;
    TSiteMapIcons m_icons;
    TDClass* m_project = nullptr;   // whose files the map shows in Project mode
    QStringList m_projectFiles;     // that Project's list as the map reads it
};

}  // namespace quarrow::gui
