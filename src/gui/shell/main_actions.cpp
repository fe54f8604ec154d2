/*
 * Creates the main window's shared QActions from a single table and offers the hint splitter they
 * use. CreateMainActions walks the CommandInfo rows and makes each action as a child of the owner.
 * It writes each action through the row's field pointer into the MainActions struct, then sets
 * shortcuts, makes the View switches checkable and disables the commands that are wired later. The
 * struct's pointers hold nothing until this has run, so it must come before any code that reads
 * them. All returns the same 36 actions the table creates.
 */
#include "gui/shell/main_actions.h"

#include "gui/shell/icons.h"

#include <QAction>
#include <QKeySequence>

namespace quarrow::gui {

void SetHint(QAction* action, const QString& hint) {
    // Only the first '|' splits the hint. Any later '|' stays in the long part.
    const qsizetype bar = hint.indexOf('|');
    // "New|Create a new Project" gives the tooltip "New" and the status text "Create a new
    // Project". "Exit program" has no bar, so it is used whole for both.
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

namespace {

// One row of the command table, describing how to build one action.
struct CommandInfo {
    // Points at the MainActions member that receives the new action, so the table fills the struct
    // without one assignment per command.
    QAction** field;
    const char* name;
    const char* caption;
    const char* hint;
    const char* toolbarText;  // caption on the toolbar, when the command has a button
    // A freedesktop icon name. A null name together with SP_CustomBase means the action gets no
    // icon at all.
    const char* icon;
    // SP_CustomBase serves as the marker for "no style picture" (see the test in the loop).
    QStyle::StandardPixmap fallback;
};

}  // namespace

// Lists the 36 struct members in struct order, with tbBrowse placed before tbNew.
QList<QAction*> MainActions::All() const {
    return {miFNewProject,  miFRename,      miFDelete,       miFProperties, miFDProperties, miFSaveChanges,
            miFExit,        miECut,         miECopy,         miEPaste,      miEFindFiles,   miEFindPages,
            miVTToolbar,    miVTAddressBar, miVTTextLabels,  miVTGrayButtons, miVStatusBar, miVProjects,
            miVMap,         miVInternalBrowser, miVSchedMan, miVMPanel,     miVLog,         miVOptions,
            miDStart,       miDStop,        miDStopAll,      miDSuspend,    miDSuspendFile, miDResumeFile,
            miHContents,    miHTips,        miHWebSite,      About1,        tbBrowse,       tbNew};
}

void CreateMainActions(MainActions& a, QObject* owner) {
    using SP = QStyle::StandardPixmap;
    // Each of the 36 MainActions members appears exactly once here, so the loop sets every
    // pointer. The tbNew action is named "tbNewDefault"; its toolbar button is named "tbNew" later
    // in TMainForm::CreateToolbars, so the two object names differ.
    const CommandInfo commands[] = {
        {&a.miFNewProject, "miFNewProject", "&New...", "New|Create a new Project", "New", "document-new", SP::SP_FileIcon},
        {&a.miFRename, "miFRename", "&Rename", "Rename|Rename the selected Project or folder", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miFDelete, "miFDelete", "&Delete", "Delete|Delete selected Project, folder or file", "Delete", "edit-delete", SP::SP_TrashIcon},
        {&a.miFProperties, "miFProperties", "&Properties...", "Properties|Edit the settings of the selected Project", "Properties", "document-properties", SP::SP_FileDialogDetailedView},
        {&a.miFDProperties, "miFDProperties", "&Templates...", "Templates|Edit the templates new Projects start from", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miFSaveChanges, "miFSaveChanges", "&Save Changes", "Save Changes|Save the settings, the window layout and the Projects", nullptr, "document-save", SP::SP_DialogSaveButton},
        {&a.miFExit, "miFExit", "E&xit", "Exit program", "Exit", "application-exit", SP::SP_DialogCloseButton},
        {&a.miECut, "miECut", "Cu&t", "Cut|Move the selected Project or folder to the clipboard", "Cut", "edit-cut", SP::SP_CustomBase},
        {&a.miECopy, "miECopy", "&Copy", "Copy|Copy the selected Project or folder to the clipboard", "Copy", "edit-copy", SP::SP_CustomBase},
        {&a.miEPaste, "miEPaste", "&Paste", "Paste|Paste Projects, folders or an address from the clipboard", "Paste", "edit-paste", SP::SP_CustomBase},
        {&a.miEFindFiles, "miEFindFiles", "&Files or Folders...", "Find|Find Projects, folders or stored files by name", nullptr, "edit-find", SP::SP_FileDialogContentsView},
        {&a.miEFindPages, "miEFindPages", "Find in &Stored Pages...", "Find in Stored Pages|Find the stored pages that hold some words, in every Project", nullptr, "edit-find", SP::SP_FileDialogContentsView},
        {&a.miVTToolbar, "miVTToolbar", "&Standard Buttons", "Standard Buttons|Show or hide the main toolbar", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVTAddressBar, "miVTAddressBar", "&Address Bar", "Address Bar|Show or hide the address bar", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVTTextLabels, "miVTTextLabels", "&Text Labels", "Text Labels|Show captions under the toolbar buttons", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVTGrayButtons, "miVTGrayButtons", "&Gray Buttons", "Gray Buttons|Draw the toolbar grey, in colour under the pointer", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVStatusBar, "miVStatusBar", "&Status Bar", "Status Bar|Show or hide the status bar", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVProjects, "miVProjects", "&Projects", "Projects|Show or hide the Projects tab", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVMap, "miVMap", "&Map", "Map|Show or hide the Map tab with the stored files", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVInternalBrowser, "miVInternalBrowser", "&Internal Browser", "Internal Browser|Show or hide the internal browser pane", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVSchedMan, "miVSchedMan", "&Schedule manager", "Schedule manager|Show or hide the schedule manager", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVMPanel, "miVMPanel", "&Panel", "Progress panel|Show or hide the download progress of every connection", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVLog, "miVLog", "&Window", "Messages window|Show or hide the message log", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miVOptions, "miVOptions", "&Options...", "Options|Change the program settings", "Options", "preferences-system", SP::SP_FileDialogInfoView},
        {&a.miDStart, "miDStart", "&Start", "Download|Download the selected Project or folder", "Download", "go-down", SP::SP_ArrowDown},
        {&a.miDStop, "miDStop", "Sto&p", "Stop|Stop downloading the selected Project", "Stop", "process-stop", SP::SP_BrowserStop},
        {&a.miDStopAll, "miDStopAll", "Stop &All", "Stop All|Stop every download", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miDSuspend, "miDSuspend", "S&uspend", "Suspend|Hold all downloads, or go on with them", nullptr, "media-playback-pause", SP::SP_MediaPause},
        {&a.miDSuspendFile, "miDSuspendFile", "Suspend To &File...", "Suspend To File|Save the download queue to a file and stop", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miDResumeFile, "miDResumeFile", "Resume From F&ile...", "Resume From File|Continue the downloads saved in a queue file", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miHContents, "miHContents", "&Contents", "Contents|Open the help pages", nullptr, "help-contents", SP::SP_DialogHelpButton},
        {&a.miHTips, "miHTips", "&Show Tips...", "Tips|Show the tips of the day", nullptr, nullptr, SP::SP_CustomBase},
        {&a.miHWebSite, "miHWebSite", "Web Site", "Web Site|Open Quarrow's home page in the default browser", nullptr, nullptr, SP::SP_CustomBase},
        {&a.About1, "About1", "&About Quarrow...", "About|Show the version and licence of Quarrow", nullptr, "help-about", SP::SP_MessageBoxInformation},
        {&a.tbNew, "tbNewDefault", "&New", "New|Create a new Project from the default template", "New", "document-new", SP::SP_FileIcon},
        {&a.tbBrowse, "tbBrowse", "&Browse", "Browse|Browse the selected Project or file", "Browse", "internet-web-browser", SP::SP_DirOpenIcon},
    };
    for (const CommandInfo& s : commands) {
        // Translated in the QObject context. The owner becomes the parent, so the actions are
        // destroyed with it.
        auto* action = new QAction(QObject::tr(s.caption), owner);
        action->setObjectName(s.name);
        SetHint(action, QObject::tr(s.hint));
        // When no toolbar text is given, the action keeps the icon text Qt derives from its
        // caption.
        if (s.toolbarText) action->setIconText(QObject::tr(s.toolbarText));
        // When a row has neither a theme name nor a style picture, the icon stays null, and
        // ApplyToolbarLook skips null icons.
        if (s.icon || s.fallback != SP::SP_CustomBase) action->setIcon(ThemeIcon(s.icon ? s.icon : "", s.fallback));
        *s.field = action;
    }
    // Shortcuts come after the loop because the struct's pointers are only filled by it.
    a.miFRename->setShortcut(Qt::Key_F2);
    a.miFProperties->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    a.miFSaveChanges->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    a.miFExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    a.miEFindFiles->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    a.miEFindPages->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // A focused text field keeps these keys for its own text.
    a.miECut->setShortcut(QKeySequence::Cut);
    // Copy and Paste use the platform's standard keys for the same reason as Cut above.
    a.miECopy->setShortcut(QKeySequence::Copy);
    a.miEPaste->setShortcut(QKeySequence::Paste);
    // Function keys: F5 starts a download, F9 suspends, F1 opens help.
    a.miDStart->setShortcut(Qt::Key_F5);
    a.miDSuspend->setShortcut(Qt::Key_F9);
    a.miHContents->setShortcut(Qt::Key_F1);
    // These eleven View switches are checkable, and the main window ties their toggled signals to
    // the visibility of its bars, tabs and panes.
    for (QAction* check : {a.miVTToolbar, a.miVTAddressBar, a.miVTTextLabels, a.miVTGrayButtons, a.miVStatusBar,
                           a.miVProjects, a.miVMap, a.miVInternalBrowser, a.miVSchedMan, a.miVMPanel, a.miVLog})
        check->setCheckable(true);
    // Their dialogs and panes are not built yet; the tree's commands set
    // their own states once the tree is there.
    for (QAction* later : {a.miFNewProject, a.miFRename, a.miFDelete, a.miFProperties, a.miECut, a.miECopy,
                           a.miEPaste, a.miEFindFiles, a.miVInternalBrowser, a.miVSchedMan, a.miHContents, a.miHTips,
                           a.tbBrowse, a.tbNew})
        later->setEnabled(false);
}

}  // namespace quarrow::gui
