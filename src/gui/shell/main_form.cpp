/*
 * Builds and runs the main window around a ProgramSession. The constructor makes the actions,
 * toolbars, menus, work area, status bar, dock windows and engine in a fixed order, because later
 * steps use what earlier ones made. Plug-ins, Project commands, the schedule manager and the view
 * switches follow, then ApplyWindowValues restores the saved layout and FillTree restores the
 * tree. Saved layout lives in the session's MainWindowValues: ApplyWindowValues reads it and
 * StoreWindowValues writes it back. Both walk the tree in the same folder-then-nodes order so the
 * selected node survives a restart. ProjectCommands talks back to the window only through the
 * callbacks set in CreateProjectCommands.
 */
#include "gui/shell/main_form.h"

#include "config/ui_strings.h"
#include "engine/queue/queue_manager.h"
#include "engine/urls/url_mapping.h"
#include "gui/log/log_window.h"
#include "gui/shell/about_dialog.h"
#include "gui/progress/wnd_progress.h"
#include "gui/schedule/wnd_sched_man.h"
#include "gui/projects/project_commands.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/icons.h"
#include "gui/shell/status_panels.h"
#include "gui/sitemap/map_tab.h"
#include "platform/file_lock.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "shell/plugins.h"
#include "shell/program_session.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QUrl>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace quarrow::gui {

namespace {

// The smallest window size, also used as a floor for the bounds restored in ApplyWindowValues.
constexpr int kMinWidth = 625;
constexpr int kMinHeight = 450;

}  // namespace

TMainForm::TMainForm(ProgramSession& session, QWidget* parent) : QMainWindow(parent), m_session(session) {
    setObjectName("MainForm");
    // Set first, before any later step can wait on a file lock.
    SetFileLockWaitLimit(std::chrono::milliseconds(kLockWaitMs));
    setWindowTitle(QString::fromUtf8(kMainWindowCaption));
    setAccessibleName(windowTitle());
    setMinimumSize(kMinWidth, kMinHeight);
    setDockNestingEnabled(true);
    // Runs before CreateMainActions because the ThemeIcon lookups depend on the theme name chosen
    // here.
    UseDesktopIcons();
    // Must come before CreateToolbars and CreateMenus, which place these actions.
    CreateMainActions(m_actions, this);
    CreateToolbars();
    CreateMenus();
    CreateWorkArea();
    // The status bar must exist before ConnectViewSwitches ties the Status Bar switch to it.
    m_status = new StatusPanels(this);
    setStatusBar(m_status);
    // Dock windows come before ConnectViewSwitches and ApplyWindowValues, which show, hide and
    // size them.
    CreateDockWindows();
    CreateEngine();
    // Plug-ins are handed the engine, so they come after it.
    LoadPlugins(m_session.dataDir(), QCoreApplication::instance(), m_engine.get(),
                [this](const std::string& line) { Log(QString::fromStdString(line)); });
    // Comes after CreateEngine because its callbacks read m_engine.
    CreateProjectCommands();
    CreateDropTarget();
    CreateScheduleManager();
    ConnectViewSwitches();
    CreateBrowserCommands();
    CreatePageSearch();
    CreateLanguageCommand();
    // Comes after CreateScheduleManager and ConnectViewSwitches: it shows m_schedMan, and it
    // checks actions whose toggled signals must already reach their widgets.
    ApplyWindowValues();
    // Needs m_commands, for the model and HookProject, so it comes after CreateProjectCommands.
    FillTree();
    CreateTray();
    CreateTimers();
    ReportProblems();
    // Runs last so the command states reflect the filled and selected tree.
    UpdateCommands();
}

void TMainForm::CreateMenus() {
    MainActions& a = m_actions;
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");
    bar->setAccessibleName(tr("Menu bar"));
    // Names each menu and gives it its title without the mnemonic sign as accessible name: "&File"
    // becomes "File".
    auto menu = [](QMenu* m, const char* name) {
        m->setObjectName(name);
        m->setAccessibleName(QString(m->title()).remove('&'));
        return m;
    };
    QMenu* file = menu(bar->addMenu(tr("&File")), "miFile");
    file->addActions({a.miFNewProject, a.miFRename, a.miFDelete, a.miFProperties});
    file->addSeparator();
    file->addActions({a.miFDProperties, a.miFSaveChanges});
    file->addSeparator();
    file->addAction(a.miFExit);
    QMenu* edit = menu(bar->addMenu(tr("&Edit")), "miEdit");
    edit->addActions({a.miECut, a.miECopy, a.miEPaste});
    edit->addSeparator();
    // The Find submenu holds only the file search; the page search sits beside it in Edit.
    menu(edit->addMenu(tr("&Find")), "miEFind")->addAction(a.miEFindFiles);
    edit->addAction(a.miEFindPages);
    QMenu* view = menu(bar->addMenu(tr("&View")), "miView");
    menu(view->addMenu(tr("&Toolbars")), "miVToolbars")
        ->addActions({a.miVTToolbar, a.miVTAddressBar, a.miVTTextLabels, a.miVTGrayButtons});
    view->addAction(a.miVStatusBar);
    menu(view->addMenu(tr("&Explorer Bar")), "miVExplorerBar")
        ->addActions({a.miVProjects, a.miVMap, a.miVInternalBrowser, a.miVSchedMan});
    menu(view->addMenu(tr("&Messages")), "miVMessages")->addActions({a.miVMPanel, a.miVLog});
    view->addSeparator();
    view->addAction(a.miVOptions);
    QMenu* download = menu(bar->addMenu(tr("&Download")), "miDownload");
    download->addActions({a.miDStart, a.miDStop, a.miDStopAll});
    download->addSeparator();
    download->addActions({a.miDSuspend, a.miDSuspendFile, a.miDResumeFile});
    // Filled by plug-ins, when there are any.
    QMenu* plugins = menu(bar->addMenu(tr("&Plug-ins")), "miPlugins");
    // Kept hidden so an empty menu does not show.
    plugins->menuAction()->setVisible(false);
    QMenu* help = menu(bar->addMenu(tr("&Help")), "miHelp");
    help->addActions({a.miHContents, a.miHTips});
    help->addSeparator();
    help->addActions({a.miHWebSite, a.About1});
}

void TMainForm::CreateToolbars() {
    MainActions& a = m_actions;
    m_tbrMain = addToolBar(tr("Standard Buttons"));
    m_tbrMain->setObjectName("tbrMain");
    m_tbrMain->setAccessibleName(tr("Standard Buttons"));
    // Fixed in place so the toolbar break before the address bar keeps them on separate rows.
    m_tbrMain->setMovable(false);
    m_tbrMain->addAction(a.miFExit);
    m_tbrMain->addSeparator();
    m_tbrMain->addAction(a.tbBrowse);
    m_tbrMain->addSeparator();
    m_tbrMain->addActions({a.miFDelete, a.miECut, a.miECopy, a.miEPaste});
    m_tbrMain->addSeparator();
    m_tbrMain->addActions({a.tbNew, a.miFProperties, a.miVOptions});
    m_tbrMain->addSeparator();
    m_tbrMain->addActions({a.miDStart, a.miDStop});
    // The buttons carry the names of the toolbar's components too.
    const std::pair<QAction*, const char*> buttons[] = {
        {a.miFExit, "tbExit"},      {a.tbBrowse, "tbBrowse1"}, {a.miFDelete, "tbDelete"},
        {a.miECut, "tbCut1"},       {a.miECopy, "tbCopy1"},    {a.miEPaste, "tbPaste1"},
        {a.tbNew, "tbNew"}, {a.miFProperties, "tbProperties"}, {a.miVOptions, "tbOptions"},
        {a.miDStart, "tbDownload"}, {a.miDStop, "tbStop1"}};
    for (const auto& [action, name] : buttons) {
        // widgetForAction returns null for an action that is not on this toolbar, so only placed
        // buttons are renamed.
        if (QWidget* button = m_tbrMain->widgetForAction(action)) {
            button->setObjectName(name);
            // The accessible name is the icon text, such as "Download" for the Start action.
            button->setAccessibleName(action->iconText());
        }
    }

    // Puts the address bar on its own row under the main toolbar.
    addToolBarBreak();
    m_addrPanel = addToolBar(tr("Address Bar"));
    m_addrPanel->setObjectName("AddrPanel");
    m_addrPanel->setAccessibleName(tr("Address Bar"));
    m_addrPanel->setMovable(false);
    auto* body = new QWidget(m_addrPanel);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(4, 0, 4, 0);
    auto* addressLabel = new QLabel(tr("Address:"), body);
    addressLabel->setObjectName("lblAddress");
    m_address = new QLineEdit(QStringLiteral("http://"), body);
    m_address->setObjectName("edtAddress");
    m_address->setAccessibleName(tr("Address"));
    m_address->setToolTip(tr("The address to download"));
    m_address->setStatusTip(tr("Type an address and press Download to copy that site with the default template"));
    addressLabel->setBuddy(m_address);
    auto* levelLabel = new QLabel(tr("Level:"), body);
    levelLabel->setObjectName("lblLevel");
    m_level = new QSpinBox(body);
    m_level->setObjectName("edtLevel");
    m_level->setAccessibleName(tr("Level"));
    m_level->setToolTip(tr("How many link levels to follow"));
    m_level->setStatusTip(tr("How many link levels from the start page the download follows"));
    // Matches the clamp applied to the default template's level in ApplyWindowValues.
    m_level->setRange(0, 100);
    m_level->setWrapping(false);
    levelLabel->setBuddy(m_level);
    // Which servers a copy from the address bar may load from: the start
    // server unless the user widens it, as a terminal copy does.
    auto* serversLabel = new QLabel(tr("Servers:"), body);
    serversLabel->setObjectName("lblServers");
    m_servers = new QComboBox(body);
    m_servers->setObjectName("cbServers");
    m_servers->setAccessibleName(tr("Servers"));
    // Each item's data is the value stored as AddrServers. ApplyWindowValues finds the item again
    // by that data, not by its position.
    m_servers->addItem(tr("This server"), 1);
    m_servers->addItem(tr("This domain"), 3);
    m_servers->addItem(tr("All servers"), 0);
    m_servers->setToolTip(tr("Which servers the download may load files from"));
    m_servers->setStatusTip(tr("Load files only from the start address's server, from its domain, or from every "
                               "server its pages link to"));
    serversLabel->setBuddy(m_servers);
    m_btnCreate = new QPushButton(tr("&Download"), body);
    m_btnCreate->setObjectName("btnCreate");
    m_btnCreate->setAccessibleName(tr("Download"));
    m_btnCreate->setToolTip(tr("Download the address"));
    m_btnCreate->setStatusTip(tr("Make a Project of the address with the default template and download it"));
    row->addWidget(addressLabel);
    row->addWidget(m_address, 1);
    row->addSpacing(6);
    row->addWidget(levelLabel);
    row->addWidget(m_level);
    row->addSpacing(6);
    row->addWidget(serversLabel);
    row->addWidget(m_servers);
    row->addSpacing(8);
    row->addWidget(m_btnCreate);
    m_addrPanel->addWidget(body);
    connect(m_address, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_btnCreate->setEnabled(text != QLatin1String("http://")); });
    // The text was set before this connection existed, so textChanged never fired for it; the
    // starting state is set here by hand.
    m_btnCreate->setEnabled(false);
    connect(m_btnCreate, &QPushButton::clicked, this, &TMainForm::btnCreateClick);
    connect(m_address, &QLineEdit::returnPressed, this, &TMainForm::btnCreateClick);
    // editingFinished fires both on Return and when focus leaves the box. The box still has focus
    // only after Return, so moving away does not start a download.
    connect(m_level, &QSpinBox::editingFinished, this, [this] {
        if (m_level->hasFocus()) btnCreateClick();
    });
}

void TMainForm::CreateWorkArea() {
    m_pnlBack = new QSplitter(Qt::Horizontal, this);
    m_pnlBack->setObjectName("pnlBack");
    m_pnlBack->setAccessibleName(tr("Work area"));
    m_pnlBack->setChildrenCollapsible(false);
    // The Projects tab is index 0 and the Map tab index 1; ApplyTabs and pgcItemChange rely on
    // these positions.
    m_pgcItem = new QTabWidget(m_pnlBack);
    m_pgcItem->setObjectName("pgcItem");
    m_pgcItem->setAccessibleName(tr("Projects and Map"));
    m_tree = new ProjectTreeView;
    m_tree->setObjectName("PrTree");
    m_tree->setAccessibleName(tr("Projects"));
    // m_tsProjects and m_tree are the same widget, as are m_tsMap and m_map below.
    m_tsProjects = m_tree;
    m_pgcItem->addTab(m_tree, tr("Projects"));
    m_map = new TMapTab;
    m_tsMap = m_map;
    m_tsMap->setObjectName("tsMap");
    m_tsMap->setAccessibleName(tr("Map"));
    m_pgcItem->addTab(m_tsMap, tr("Map"));
    connect(m_pgcItem, &QTabWidget::currentChanged, this, &TMainForm::pgcItemChange);
    m_pnlIBMain = new QWidget(m_pnlBack);
    m_pnlIBMain->setObjectName("pnlIBMain");
    m_pnlIBMain->setAccessibleName(tr("Browser"));
    // An empty layout for the browser pane's widgets.
    new QVBoxLayout(m_pnlIBMain);  // the browser pane goes in (gui/browser)
    m_pnlBack->addWidget(m_pgcItem);
    m_pnlBack->addWidget(m_pnlIBMain);
    // When the window grows, the extra width goes to the browser pane and the tree pane keeps its
    // width.
    m_pnlBack->setStretchFactor(1, 1);
    setCentralWidget(m_pnlBack);
}

void TMainForm::CreateDockWindows() {
    m_progress = new TWndProgress(this);
    m_log = new TLogWindow(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_progress);
    addDockWidget(Qt::BottomDockWidgetArea, m_log);
    // Places the progress panel and the log side by side in the bottom area.
    splitDockWidget(m_progress, m_log, Qt::Horizontal);
    // Closing a dock by its own button unchecks the menu switch, so the next click shows the dock
    // again.
    m_progress->OnClosedByUser = [this] { m_actions.miVMPanel->setChecked(false); };
    m_log->OnClosedByUser = [this] { m_actions.miVLog->setChecked(false); };
}

void TMainForm::ConnectViewSwitches() {
    MainActions& a = m_actions;
    connect(a.miVTToolbar, &QAction::toggled, m_tbrMain, &QWidget::setVisible);
    connect(a.miVTAddressBar, &QAction::toggled, m_addrPanel, &QWidget::setVisible);
    connect(a.miVTTextLabels, &QAction::toggled, this, &TMainForm::ApplyToolbarLook);
    connect(a.miVTGrayButtons, &QAction::toggled, this, &TMainForm::ApplyToolbarLook);
    connect(a.miVStatusBar, &QAction::toggled, m_status, &QWidget::setVisible);
    connect(a.miVProjects, &QAction::toggled, this, &TMainForm::ApplyTabs);
    connect(a.miVMap, &QAction::toggled, this, &TMainForm::ApplyTabs);
    // Hiding a tool window keeps its place: docked or floating, it comes back there.
    connect(a.miVMPanel, &QAction::toggled, m_progress, &QWidget::setVisible);
    connect(a.miVLog, &QAction::toggled, m_log, &QWidget::setVisible);
    connect(a.miFSaveChanges, &QAction::triggered, this, &TMainForm::SaveChanges);
    connect(a.miFExit, &QAction::triggered, this, &QWidget::close);
    connect(a.miDStart, &QAction::triggered, this, [this] { lpExecuteClick(); });
    connect(a.miDStop, &QAction::triggered, this, &TMainForm::tbStop1Click);
    connect(a.miDStopAll, &QAction::triggered, this, &TMainForm::miDStopAllClick);
    connect(a.miDSuspend, &QAction::triggered, this, &TMainForm::miDSuspendClick);
    connect(a.miDSuspendFile, &QAction::triggered, this, &TMainForm::miDSuspendFileClick);
    connect(a.miDResumeFile, &QAction::triggered, this, &TMainForm::miDResumeFileClick);
    connect(a.About1, &QAction::triggered, this, &TMainForm::About1Click);
    ConnectDialogCommands();
    ConnectTips();
    ConnectHelp();
    // Opens the same home page as the About window's button.
    connect(a.miHWebSite, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(kHomePage)); });
}

void TMainForm::ApplyToolbarLook() {
    const bool labels = m_actions.miVTTextLabels->isChecked();
    m_tbrMain->setToolButtonStyle(labels ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    const bool gray = m_actions.miVTGrayButtons->isChecked();
    for (QAction* action : m_tbrMain->actions()) {
        if (action->isSeparator() || action->icon().isNull()) continue;
        // The first call saves the colour icon in the "colourIcon" property. Later toggles gray
        // that saved original, never an already grey icon.
        QVariant colour = action->property("colourIcon");
        if (!colour.isValid()) {
            colour = QVariant::fromValue(action->icon());
            action->setProperty("colourIcon", colour);
        }
        const QIcon icon = colour.value<QIcon>();
        // The icon is set on the shared action, so the menu entries change with the toolbar.
        action->setIcon(gray ? GrayedIcon(icon) : icon);
    }
}

// A hidden Map tab leaves the Projects tab active; a tab switched on becomes
// the active one; without either tab the left pane goes.
void TMainForm::ApplyTabs() {
    const bool projects = m_actions.miVProjects->isChecked();
    const bool map = m_actions.miVMap->isChecked();
    // Map is handled before Projects. With both checked Projects ends as the current tab; with
    // only Map checked, Map becomes current.
    m_pgcItem->setTabVisible(1, map);
    if (map) m_pgcItem->setCurrentIndex(1);
    m_pgcItem->setTabVisible(0, projects);
    if (projects) m_pgcItem->setCurrentIndex(0);
    m_pgcItem->setVisible(projects || map);
}

void TMainForm::ApplyWindowValues() {
    const MainWindowValues& v = m_session.window();
    // Falls back to a 1920 by 1080 area when there is no primary screen.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1920, 1080);
    // Saved sizes below the minimum are raised, so 500 by 300 becomes 625 by 450. A rectangle that
    // misses the screen entirely is moved to the screen's top-left corner and keeps its size.
    QRect bounds(v.Left, v.Top, std::max(v.Width, kMinWidth), std::max(v.Height, kMinHeight));
    if (!screen.intersects(bounds)) bounds.moveTopLeft(screen.topLeft());
    setGeometry(bounds);
    MainActions& a = m_actions;
    a.miVTToolbar->setChecked(v.ToolBar);
    a.miVTAddressBar->setChecked(v.AddressBar);
    a.miVTTextLabels->setChecked(v.TextLabels);
    a.miVTGrayButtons->setChecked(v.GrayButtons);
    a.miVStatusBar->setChecked(v.StatusBar);
    a.miVProjects->setChecked(v.pgProjects);
    a.miVMap->setChecked(v.pgMap);
    // setChecked emits toggled only when the state changes, so the widgets are set directly as
    // well. ApplyToolbarLook and ApplyTabs are called below for the same reason.
    m_tbrMain->setVisible(v.ToolBar);
    m_addrPanel->setVisible(v.AddressBar);
    m_status->setVisible(v.StatusBar);
    ApplyToolbarLook();
    ApplyTabs();
    // With an 800-pixel window and a saved tree width of 250, the panes get 250 and 550; the
    // browser pane never gets less than 100.
    m_pnlBack->setSizes({v.PrTreeWidth, std::max(100, bounds.width() - v.PrTreeWidth)});
    // DefaultTemplate may be null, and then the level is 0. Otherwise its level is clamped to the
    // spin box's 0 to 100 range.
    m_level->setValue(DefaultTemplate ? std::clamp(DefaultTemplate->Lev, 0, 100) : 0);
    // A saved value no item holds makes findData return -1, and max turns that into the first
    // item.
    m_servers->setCurrentIndex(std::max(0, m_servers->findData(v.AddrServers)));

    // The tool windows: floating ones get their saved bounds; the panel its height.
    for (auto [dock, values] : {std::pair{static_cast<QDockWidget*>(m_progress), &v.Progress},
                                std::pair{static_cast<QDockWidget*>(m_log), &v.Log},
                                std::pair{static_cast<QDockWidget*>(m_schedMan), &v.SchedMan}}) {
        dock->setFloating(values->Floating);
        // Saved bounds are used only if they were recorded and have a positive size. A docked
        // window keeps its dock area.
        if (values->Floating && values->HasBounds && values->Width > 0 && values->Height > 0)
            dock->setGeometry(values->Left, values->Top, values->Width, values->Height);
        else if (values->Floating)  // first use: under the window's lower edge, where its panel would be
            dock->setGeometry(bounds.left() + 40, bounds.bottom() - 240, 560, 220);
    }
    a.miVMPanel->setChecked(v.MessagesPanel);
    a.miVLog->setChecked(v.LVisible);
    m_progress->setVisible(v.MessagesPanel);
    m_log->setVisible(v.LVisible);
    // The View item is always there: scheduling is an everyday Project
    // setting, and its window must be found without a hidden switch.
    a.miVSchedMan->setChecked(v.SMVisible);
    m_schedMan->setVisible(a.miVSchedMan->isChecked());
    // All three docks get the one saved height.
    resizeDocks({m_progress, m_log, m_schedMan}, {v.ProgressHeight, v.ProgressHeight, v.ProgressHeight}, Qt::Vertical);
}

void TMainForm::StoreWindowValues() {
    MainWindowValues& v = m_session.window();
    // normalGeometry gives the unmaximised frame; when it is invalid, the current geometry is
    // used.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    v.Left = r.left();
    v.Top = r.top();
    v.Width = r.width();
    v.Height = r.height();
    v.Maximized = isMaximized();
    const MainActions& a = m_actions;
    v.ToolBar = a.miVTToolbar->isChecked();
    v.AddressBar = a.miVTAddressBar->isChecked();
    v.TextLabels = a.miVTTextLabels->isChecked();
    v.GrayButtons = a.miVTGrayButtons->isChecked();
    v.StatusBar = a.miVStatusBar->isChecked();
    v.pgProjects = a.miVProjects->isChecked();
    v.pgMap = a.miVMap->isChecked();
    v.MessagesPanel = a.miVMPanel->isChecked();
    v.LVisible = a.miVLog->isChecked();
    v.SMVisible = a.miVSchedMan->isChecked();
    v.AddrServers = AddressServers();
    // The tree width is kept only while the pane shows and is wider than 1, so hiding both tabs
    // does not overwrite the last useful width.
    if (m_pgcItem->isVisible() && m_pgcItem->width() > 1) v.PrTreeWidth = m_pgcItem->width();
    v.ProjectsWidth = m_pgcItem->width();
    for (QDockWidget* dock : {static_cast<QDockWidget*>(m_progress), static_cast<QDockWidget*>(m_log),
                              static_cast<QDockWidget*>(m_schedMan)}) {
        // Every docked, shown dock writes the one shared height, so the last one in loop order
        // wins.
        if (!dock->isFloating() && !dock->isHidden() && dock->height() > 1) v.ProgressHeight = dock->height();
    }
    for (auto [dock, values] : {std::pair{static_cast<QDockWidget*>(m_progress), &v.Progress},
                                std::pair{static_cast<QDockWidget*>(m_log), &v.Log},
                                std::pair{static_cast<QDockWidget*>(m_schedMan), &v.SchedMan}}) {
        values->Floating = dock->isFloating();
        // Docked windows leave their saved bounds untouched, and HasBounds stays set once any
        // bounds have been saved.
        if (dock->isFloating()) {
            const QRect g = dock->geometry();
            values->HasBounds = true;
            values->Left = g.left();
            values->Top = g.top();
            values->Width = g.width();
            values->Height = g.height();
        }
    }
    // Records the path of the running executable.
    v.LastRunPos = QApplication::applicationFilePath().toStdString();
    // The selected node's position among all nodes, each folder before its content.
    v.TreeSelected = -1;
    // Counting goes folder first, then its nodes. With folder A holding two nodes and folder B
    // after it, A is 0, its nodes are 1 and 2, and B is 3. The value stays -1 when nothing
    // matches.
    int index = 0;
    const TDVClass* selected = m_tree->CurrentNode();
    for (const auto& folder : m_session.tree().Folders) {
        if (folder.get() == selected) v.TreeSelected = index;
        ++index;
        folder->ForEachNode([&](TDVClass& node) {
            if (&node == selected) v.TreeSelected = index;
            ++index;
        });
    }
}

void TMainForm::CreateProjectCommands() {
    m_commands = new ProjectCommands(m_session, m_tree, m_pgcItem, m_actions, this);
    // The null check lets the model ask before an engine exists.
    m_commands->model()->EngineSuspended = [this] { return m_engine && m_engine->Suspended(); };
    m_commands->ProjectEntered = [this](TDClass& project) { HookProject(project); };
    m_commands->ProjectLeaving = [this](TDClass& project) { ForgetProject(project); };
    // A negative position hides the gauge; otherwise the range is fixed at 0 to 200.
    m_commands->Gauge = [this](int position) {
        QProgressBar* gauge = m_status->gauge();
        gauge->setVisible(position >= 0);
        if (position < 0) return;
        gauge->setRange(0, 200);
        gauge->setValue(position);
        // Repaints at once instead of waiting for the next event-loop pass.
        gauge->repaint();
    };
    m_commands->StatusWord = [this] { return m_status->Panel(0); };
    m_commands->SetStatusWord = [this](const QString& text) {
        m_status->SetPanel(0, text);
        m_status->repaint();
    };
    m_commands->Log = [this](const QString& line) { Log(line); };
    m_commands->StatesChanged = [this] { SelectionChanged(); };
    m_commands->CaptionChanged = [this](const QString& oldCaption, const QString& newCaption) {
        m_map->CaptionChanged(oldCaption, newCaption);
    };
    m_commands->EngineIdle = [this] { return m_engine->Idle(); };
    // Delete and Find act on the Map tab's stored files when that tab is active.
    m_commands->MapFileSelected = [this] { return m_map->SiteMap()->hasFocus() && m_map->SelectedFileNode(); };
    m_commands->MapDelete = [this](bool confirm) { m_map->mpDeleteClick(confirm); };
    m_commands->MapFind = [this](const QString& text, bool matchCase) { return m_map->FindNext(text, matchCase); };
    // The map's state changes refresh the commands, and Delete in the map goes through the shared
    // delete command.
    m_map->StatesChanged = [this] { UpdateCommands(); };
    m_map->DeletePressed = [this] { m_commands->miEDeleteClick(); };
    // The toolbar's New button takes the default template; its arrow offers
    // the others and a folder.
    if (auto* button = qobject_cast<QToolButton*>(m_tbrMain->widgetForAction(m_actions.tbNew))) {
        button->setMenu(m_commands->NewMenu());
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// The Map tab follows the Projects tab's selection when it becomes active:
// the selected folder's directory, and in Project mode the selected Project.
void TMainForm::pgcItemChange(int index) {
    // Command states are refreshed first, then Rename is turned off on any tab but Projects.
    UpdateCommands();
    if (index != 0) m_actions.miFRename->setEnabled(false);
    // Only a switch to the Map tab makes the map follow the tree's selection.
    if (m_pgcItem->widget(index) != m_tsMap) return;
    TDVClass* node = m_tree->CurrentNode();
    TDClass* project = dynamic_cast<TDClass*>(node);
    // Uses the Project's own folder, or the selected node when it is a folder; it is null when the
    // node is neither.
    const TDContainer* folder = project ? project->FolderNode : dynamic_cast<TDContainer*>(node);
    // The map's progress handler is replaced on each switch, and a negative maximum hides the
    // gauge.
    m_map->OnProgress = [this](int position, int maximum) {
        QProgressBar* gauge = m_status->gauge();
        gauge->setVisible(maximum >= 0);
        if (maximum >= 0) {
            gauge->setRange(0, maximum);
            gauge->setValue(position);
        }
    };
    m_map->Follow(FolderDir(folder), m_session.window().MapMode, project);
}

void TMainForm::FillTree() {
    for (const auto& folder : m_session.tree().Folders) {
        // Every folder is expanded, and every Project in it is handed to HookProject.
        m_tree->expand(m_commands->model()->IndexOf(folder.get()));
        folder->ForEachNode([this](TDVClass& node) {
            if (auto* project = dynamic_cast<TDClass*>(&node)) HookProject(*project);
        });
    }
    // TreeSelected comes from StoreWindowValues, and -1 matches no node.
    const int wanted = m_session.window().TreeSelected;
    int index = 0;
    for (const auto& folder : m_session.tree().Folders) {
        // Walks the same folder-then-nodes order as StoreWindowValues, so the saved index points
        // back to the same node.
        if (index++ == wanted) m_tree->SelectNode(folder.get());
        folder->ForEachNode([&](TDVClass& node) {
            if (index++ == wanted) m_tree->SelectNode(&node);
        });
    }
}

}  // namespace quarrow::gui
