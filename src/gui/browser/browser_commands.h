#pragma once
// The browsing commands of the main window: Browse and "Bro&wse With" for
// the selected Project, "&View In" and "&Edit In" for a stored file, the
// internal browser pane with its switch, Alt+Left and Alt+Right anywhere in
// the window, and expand/restore of the pane over the rest of the window.
#include "gui/browser/external_tools.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QMainWindow;
class QMenu;
class QWidget;

namespace quarrow {
struct MainWindowValues;
class ProgramSession;
class TDContainer;
class TDVClass;
}

namespace quarrow::gui {

struct MainActions;
class TBrowserPane;

// What the commands need of the main window.
struct TBrowserWindowParts {
    QMainWindow* Window = nullptr;
    QWidget* PaneHolder = nullptr;  // the pane goes into its layout
    MainActions* Actions = nullptr;
    // The selected node of the Projects tree (a Project or a folder), or none.
    std::function<TDVClass*()> SelectedNode;
    // What expanding the pane hides, each with whether it comes back on restore.
    std::vector<std::pair<QWidget*, std::function<bool()>>> HiddenWhileExpanded;
};

class TBrowserCommands : public QObject {
    Q_OBJECT
public:
    TBrowserCommands(ProgramSession& session, TBrowserWindowParts parts);

    // The pane; none while the internal browser was never switched on.
    TBrowserPane* pane() const { return m_pane; }
    // The pane, switched on (made first if need be) when it was off.
    TBrowserPane* ShowPane();
    // Opens location (a path under folder's download directory, or an
    // "http://" address) in the internal pane when it is shown and no tool
    // is given, else in tool or the desktop's browser.
    void BrowseLocation(const QString& tool, const std::string& location, const TDContainer* folder);
    // An address (a page of the program's own, say) in the internal pane
    // when it is shown, else in the desktop's browser.
    void OpenAddress(const QString& address);
    // A stored file (a full path), as the Map tab opens it: in the internal
    // pane when it is shown, else through the desktop.
    void OpenStoredFile(const QString& fileName);
    // The address a stored file opens at: the local web server's, as Browse
    // makes it for the Projects tree's selected folder (or the selected
    // Project's), when the program's views use the server and the file lies
    // in that folder's download directory; else its "file://" address.
    QString StoredFileAddress(const QString& fileName) const;
    // Browse for the selected Project: its stored start page. A Project of
    // which nothing is stored yet is not browsed: a notice says so, and why
    // when its last run failed, in the pane when it is shown (and no tool
    // is asked for), else in a box.
    void mpTBrowseClick(const QString& tool = {});
    // The full path of the stored file Browse, View In and Edit In open; the
    // window gives the Map tab's selected file while that tab is active.
    // Empty (or unset): they open the selected Project's start page.
    std::function<QString()> SelectedStoredFile;
    // Adds "Bro&wse", "&View In" and "&Edit In" to the Map tab's pop-up.
    void AddFileMenus(QMenu* popup);
    // View In and Edit In are offered while a stored file has the focus.
    void ShowFileMenus(bool shown);

    // Error boxes go through this (tests read them instead).
    std::function<void(const QString& caption, const QString& text)> ShowError;
    // Notices (nothing to browse) go through this.
    std::function<void(const QString& caption, const QString& text)> ShowNotice;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePane();
    void miVInternalBrowserClick(bool on);
    void btnExpandIBClick(bool expanded);
    void AddToolMenus();
    // A menu in holder (before before, at the end without it) filled from
    // list whenever holder opens; run starts the chosen tool.
    QMenu* AddToolMenu(QMenu* holder, QAction* before, const QString& title, const char* name,
                       std::vector<std::string> MainWindowValues::*list, std::function<void(const TExternalTool&)> run);
    void mpTToolClick(const TExternalTool& tool, int errorString);
    QString StoredFileOfSelection() const;
    bool PaneShown() const;

    ProgramSession& m_session;
    TBrowserWindowParts m_parts;
    TBrowserPane* m_pane = nullptr;
    std::vector<bool> m_visibleBeforeExpand;
    std::vector<QMenu*> m_fileMenus;  // View In and Edit In, wherever they are
};

}  // namespace quarrow::gui
