#pragma once
// The commands of the Projects tab: new Projects and folders, rename,
// delete (with the stored files when the user asks), cut, copy and paste
// through the object text on the clipboard, drag and drop inside the tree,
// find, properties, and the enabled state of each of them.
//
// The dialogs these commands open are not theirs: the owner connects them
// through the hooks below. Without EditNewProject a new Project takes its
// template as it is; without EditProject or EditFolder, Properties stays
// disabled for that kind of node; without ChooseTemplate, File > New uses
// the default template.
//
// Files by role: project_commands.cpp (create, rename, properties, the
// command states), project_commands_delete.cpp (delete and the stored
// files), project_commands_clipboard.cpp (cut, copy, paste, drag and drop),
// project_commands_find.cpp (find).
#include <QModelIndex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QWidget;

namespace quarrow {
class ProgramSession;
class TDClass;
class TDContainer;
class TDVClass;
}

namespace quarrow::gui {

struct MainActions;
class ProjectFindDialog;
class ProjectTreeModel;
class ProjectTreeView;

class ProjectCommands : public QObject {
    Q_OBJECT
public:
    // What the templates dialog in its choosing mode returned.
    static constexpr int kChoseNothing = -1;  // cancelled, or OK without a template
    static constexpr int kChoseFolder = -2;   // OK with "folder" chosen

    ProjectCommands(ProgramSession& session, ProjectTreeView* tree, QTabWidget* tabs, const MainActions& actions,
                    QWidget* window);
    ~ProjectCommands() override;

    // --- set by the main window ---
    // Every Project that enters the tree (hook its notifications, show it).
    std::function<void(TDClass& project)> ProjectEntered;
    // A Project about to leave the tree (stop its downloads, forget it).
    std::function<void(TDClass& project)> ProjectLeaving;
    // The status-bar gauge: 0 to 200, or -1 to hide it.
    std::function<void(int position)> Gauge;
    // Status panel 0, for the "Searching" word of Find.
    std::function<QString()> StatusWord;
    std::function<void(const QString& text)> SetStatusWord;
    std::function<void(const QString& line)> Log;
    // A node's caption changed, by an edit in place or in its properties dialog.
    std::function<void(const QString& oldCaption, const QString& newCaption)> CaptionChanged;
    // Any change of the selection or of a command's state.
    std::function<void()> StatesChanged;
    // Whether the engine has nothing queued, transferring or being parsed:
    // until then deleted nodes are kept (a parse may still read its Project).
    std::function<bool()> EngineIdle;

    // The Map tab, when it is the active tab: whether it has the focus on a
    // stored file or folder, its Delete, and its Find (true when found).
    std::function<bool()> MapFileSelected;
    std::function<void(bool confirm)> MapDelete;
    std::function<bool(const QString& text, bool matchCase)> MapFind;

    // --- set by the integrator: the dialogs ---
    // The Project properties dialog on the working copy of a new Project
    // (its template's settings, URL and Caption "http://"); true on OK.
    std::function<bool(TDClass& workingCopy)> EditNewProject;
    // The Project properties dialog on a copy of the selected Project; true on
    // OK. fromScheduler: the schedule manager asked.
    std::function<bool(TDClass& workingCopy, bool fromScheduler)> EditProject;
    // The folder properties dialog on a copy of the selected folder; true on OK.
    std::function<bool(TDContainer& workingCopy)> EditFolder;
    // The templates dialog in its choosing mode: a template's position, or
    // kChoseFolder, or kChoseNothing.
    std::function<int()> ChooseTemplate;
    // "Log &In in Browser..." of the pop-up menu: a login in the browser pane
    // for the selected Project; the item shows only with it.
    std::function<void(TDClass& project)> LogInInBrowser;

    ProjectTreeModel* model() const { return m_model; }
    ProjectTreeView* view() const { return m_tree; }
    // The toolbar's drop-down of the New button: "&Project...", "&Folder",
    // the " Templates " caption and one item per template, rebuilt before it opens.
    QMenu* NewMenu() const { return m_pmNew; }
    // The tree's pop-up menu.
    QMenu* PopupMenu() const { return m_pmTree; }

    // File > New...: the templates dialog chooses (the default template
    // without it). templatePosition >= 0: that template (the toolbar's
    // drop-down items); -1: the default template (the toolbar button).
    void miFNewProjectClick();
    void NewProject(int templatePosition);
    // A new folder ("New Folder") at the top level, or inside the selected
    // one when asked and sub-folders are allowed; its caption is edited at once.
    void mpAFolderClick(bool inside);
    void miFRenameClick();
    void miEDeleteClick(bool fromCut = false);
    void tbCutClick();
    void tbCopyClick();
    void tbPasteClick();
    void mpTPropertiesClick(bool fromScheduler = false);
    // Opens the find dialog (Edit > Find > Files or Folders...).
    void miEFindFilesClick();
    // The next node after the selected one whose caption holds text; false
    // (after the "Cannot find" box) when there is none.
    bool FindNext(const QString& text, bool matchCase);
    // A Project for a pasted or dropped address, in the selected folder; not started.
    TDClass* AddUrlProject(const QString& text);
    // A Project for a bookmark chosen from "Import Favorites": the default
    // template, the bookmark's title as its caption, in the selected folder
    // of the Projects tab, which becomes active; not started.
    TDClass* AddBookmarkProject(const QString& caption, const QString& url);

    // Drag and drop inside the tree.
    bool CanDrop(const TDVClass* dragged, const TDVClass* target, bool ctrl) const;
    void DropNode(TDVClass* dragged, TDVClass* target, bool ctrl);

    // Recomputes the enabled states of the tree's commands.
    void UpdateStates();
    // Paste is enabled while the clipboard holds text.
    void UpdatePaste();
    // Frees the deleted nodes once the engine is idle (the window's tick).
    void ReleaseDeleted();

    // The folder new Projects go to: the selected one, the selected
    // Project's, else the first (selected then).
    TDContainer* TargetFolder();
    bool SubFoldersAllowed() const;

private:
    void CreateMenus();
    void ConnectActions();
    // The Map tab is the one shown beside the Projects tab.
    bool OnMapTab() const;
    void BuildNewMenu();
    void AddNewProject(const TDClass& workingCopy);
    QModelIndex InsertSelected(TDContainer* folder, std::unique_ptr<TDVClass> node);
    void EnterProjects(TDVClass& node);
    // The Projects (of every depth) of a node.
    static std::vector<TDClass*> ProjectsOf(TDVClass& node);
    // Removes the stored files of the Projects being deleted; files that
    // another Project under the same directory lists stay.
    void DeleteFilesOf(const std::vector<TDClass*>& projects);
    // A pasted Project's identifier: kept unless the tree (or this paste) uses it.
    void GiveFreeIID(TDClass& project, std::set<int>& taken);
    bool TreeUsesIID(int iid) const;

    ProgramSession& m_session;
    ProjectTreeView* m_tree;
    ProjectTreeModel* m_model;
    QTabWidget* m_tabs;
    const MainActions& m_actions;
    QWidget* m_window;
    QMenu* m_pmNew = nullptr;
    QMenu* m_pmTree = nullptr;
    QAction* m_mpNew = nullptr;
    QAction* m_mpDownload = nullptr;
    QAction* m_mpLogIn = nullptr;
    QPointer<ProjectFindDialog> m_find;
    std::vector<std::unique_ptr<TDVClass>> m_deleted;  // out of the tree, not freed yet
};

}  // namespace quarrow::gui
