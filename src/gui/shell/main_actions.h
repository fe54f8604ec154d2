#pragma once
// The main window's commands: one QAction each, shared by the menu bar, the
// toolbar and the tray menu, so that their captions, hints and enabled
// states cannot drift apart. Object names are the menu items' component names.
#include <QList>

class QAction;
class QObject;
class QString;

namespace quarrow::gui {

struct MainActions {
    // File
    QAction *miFNewProject, *miFRename, *miFDelete, *miFProperties, *miFDProperties, *miFSaveChanges, *miFExit;
    // Edit
    QAction *miECut, *miECopy, *miEPaste, *miEFindFiles, *miEFindPages;
    // View
    QAction *miVTToolbar, *miVTAddressBar, *miVTTextLabels, *miVTGrayButtons, *miVStatusBar;
    QAction *miVProjects, *miVMap, *miVInternalBrowser, *miVSchedMan, *miVMPanel, *miVLog, *miVOptions;
    // Download
    QAction *miDStart, *miDStop, *miDStopAll, *miDSuspend, *miDSuspendFile, *miDResumeFile;
    // Help
    QAction *miHContents, *miHTips, *miHWebSite, *About1;
    // Toolbar only: Browse, and New with the default template (its drop-down
    // offers the other templates and a folder).
    QAction *tbBrowse, *tbNew;

    // Every action, for checks over all of them.
    QList<QAction*> All() const;
};

// Makes the actions as children of owner, with captions, hints, shortcuts
// and icons. Commands whose dialogs or panes are not built yet stay disabled.
void CreateMainActions(MainActions& a, QObject* owner);

// A hint "short|long": the short part becomes the tooltip, the long part the
// status-bar text; a hint without "|" is used whole for both.
void SetHint(QAction* action, const QString& hint);

}  // namespace quarrow::gui
