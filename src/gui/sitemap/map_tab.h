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

    // The tab became active: the wanted directory (the selected folder's),
    // the MapMode setting and the selected Project (or none).
    void Follow(const std::string& wantedDir, int mapMode, TDClass* project);
    // The engine stored fileName for project (already in its site map list).
    // The first file of a run is shown with its folder opened.
    void FileStored(TDClass& project, const std::string& fileName, bool firstOfRun);
    // A Project leaves the tree: a map showing it is emptied, to be built
    // again on the next visit.
    void ForgetProject(const TDClass& project);
    // Lists the selected server or folder from disk again ("&Refresh").
    void mpTRefreshClick();
    // The full local name of a node.
    QString NodeFileName(const TDirNode* node) const;

    // Opens a stored file; the desktop's handler until the window points it
    // at its own browser pane.
    std::function<void(const QString& fileName)> OpenFile;
    // Filling progress: (position, maximum), maximum -1 when a fill ends.
    std::function<void(int position, int maximum)> OnProgress;

private:
    void Activated(const QModelIndex& index);

    TDirTree* m_map;
    QMenu* m_popup;
    TSiteMapIcons m_icons;
    TDClass* m_project = nullptr;   // whose files the map shows in Project mode
    QStringList m_projectFiles;     // that Project's list as the map reads it
};

}  // namespace quarrow::gui
