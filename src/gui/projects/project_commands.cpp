/*
 * Connects the main window's project commands and the project tree view to the session's project
 * tree. The constructor builds a ProjectTreeModel over session.tree(), gives the view callbacks
 * for drag, drop, Del and double click, builds the New and tree pop-up menus, and wires the shared
 * MainActions. Commands that create nodes choose a folder with TargetFolder and insert through
 * InsertSelected, which selects the node and reports its Projects through ProjectEntered. Dialogs
 * come from callbacks the owner sets, such as EditNewProject, EditProject, EditFolder and
 * ChooseTemplate; when one is unset, its step is skipped or its command stays disabled.
 * UpdateStates recomputes the actions' states after each change of selection, focus, tab or tree.
 */
#include "gui/projects/project_commands.h"

#include "config/ui_strings.h"
#include "gui/dialogs/folder_name_check.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/main_actions.h"
#include "projects/folder.h"
#include "projects/templates.h"
#include "shell/program_session.h"
#include "shell/typed_address.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTabWidget>

namespace quarrow::gui {

namespace {

// Read when the item fires, so holding Ctrl while choosing New > Folder puts the folder inside the
// selected one.
bool CtrlHeld() { return QGuiApplication::keyboardModifiers() & Qt::ControlModifier; }

}  // namespace

ProjectCommands::ProjectCommands(ProgramSession& session, ProjectTreeView* tree, QTabWidget* tabs,
                                 const MainActions& actions, QWidget* window)
    : QObject(window),
      m_session(session),
      m_tree(tree),
      m_model(new ProjectTreeModel(session.tree(), this)),
      m_tabs(tabs),
      m_actions(actions),
      m_window(window) {
    m_tree->setModel(m_model);
    // Only a drag of a single node can be dropped; several nodes are refused, and dropping them
    // does nothing.
    m_tree->CanDrop = [this](const QList<TDVClass*>& dragged, TDVClass* target, bool ctrl) {
        return dragged.size() == 1 && CanDrop(dragged.front(), target, ctrl);
    };
    m_tree->Drop = [this](const QList<TDVClass*>& dragged, TDVClass* target, bool ctrl) {
        if (dragged.size() == 1) DropNode(dragged.front(), target, ctrl);
    };
    m_tree->DeletePressed = [this] { miEDeleteClick(); };
    m_tree->NodeDoubleClicked = [this](TDVClass*) {
        // The pop-up menu's default command, when it is enabled.
        if (QAction* action = m_pmTree->defaultAction(); action && action->isEnabled()) action->trigger();
    };
    CreateMenus();
    ConnectActions();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &ProjectCommands::UpdatePaste);
    UpdatePaste();
}

ProjectCommands::~ProjectCommands() = default;

void ProjectCommands::CreateMenus() {
    const MainActions& a = m_actions;
    m_pmNew = new QMenu(m_window);
    m_pmNew->setObjectName("pmNew");
    m_pmNew->setAccessibleName(tr("New"));
    // The menu is rebuilt each time it opens, so changes to Templates show without any notice to
    // this class. The call right after fills it for any use before it is first shown.
    connect(m_pmNew, &QMenu::aboutToShow, this, &ProjectCommands::BuildNewMenu);
    BuildNewMenu();

    m_pmTree = new QMenu(m_window);
    m_pmTree->setObjectName("pmTree");
    m_pmTree->setAccessibleName(tr("Project commands"));
    m_pmTree->addAction(a.tbBrowse);
    m_mpLogIn = m_pmTree->addAction(tr("Log &In in Browser..."), this, [this] {
        // Acts only on a Project; a folder or no selection does nothing.
        if (auto* project = dynamic_cast<TDClass*>(m_tree->CurrentNode()); project && LogInInBrowser)
            LogInInBrowser(*project);
    });
    m_mpLogIn->setObjectName("mpLogIn");
    m_mpLogIn->setStatusTip(tr("Log in to the Project's site in the internal browser; its downloads then use that login"));
    m_pmTree->addSeparator();
    m_mpNew = m_pmTree->addAction(tr("&New..."), this, &ProjectCommands::miFNewProjectClick);
    m_mpNew->setObjectName("mpNew");
    QMenu* download = m_pmTree->addMenu(tr("&Download"));
    download->setObjectName("mpDownload");
    download->addActions({a.miDStart, a.miDStop});
    // The submenu's own action is kept so UpdateStates can hide the whole Download submenu.
    m_mpDownload = download->menuAction();
    m_pmTree->addSeparator();
    m_pmTree->addActions({a.miFDelete, a.miFRename});
    m_pmTree->addSeparator();
    m_pmTree->addAction(a.miFProperties);
    // DblClkAction 1 makes Properties the default command, which a double click also runs; any
    // other value makes Browse the default.
    m_pmTree->setDefaultAction(m_session.window().DblClkAction == 1 ? a.miFProperties : a.tbBrowse);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The node under the pointer is the one the commands act on.
        const QModelIndex index = m_tree->indexAt(at);
        // A click on empty space keeps the current node.
        if (index.isValid()) m_tree->setCurrentIndex(index);
        const bool folder = dynamic_cast<TDContainer*>(m_tree->CurrentNode()) != nullptr;
        // Browse is hidden for a folder only while the pop-up is open; exec blocks until the menu
        // closes, and then the shared action is made visible again for its other places.
        m_actions.tbBrowse->setVisible(!folder);
        m_pmTree->exec(m_tree->viewport()->mapToGlobal(at));
        m_actions.tbBrowse->setVisible(true);
    });
}

// "&Project..." takes the default template, "&Folder" makes a folder (inside
// the selected one with Ctrl), then one item per template. With the default
// template alone "&Project..." already offers it, so no template list follows.
void ProjectCommands::BuildNewMenu() {
    m_pmNew->clear();
    QAction* project = m_pmNew->addAction(tr("&Project..."), this, [this] { NewProject(DTemplateIndex); });
    project->setObjectName("mpAProject");
    QAction* folder = m_pmNew->addAction(tr("&Folder"), this, [this] { mpAFolderClick(CtrlHeld()); });
    folder->setObjectName("mpAFolder");
    if (Templates.size() < 2) return;
    m_pmNew->addSection(tr(" Templates "));
    for (size_t i = 0; i < Templates.size(); ++i) {
        QAction* item = m_pmNew->addAction(QString::fromStdString(Templates[i]->Caption), this,
                                           [this, i] { NewProject(static_cast<int>(i)); });
        // Names carry the template's index, such as "mpATemplate2".
        item->setObjectName(QStringLiteral("mpATemplate%1").arg(i));
        if (static_cast<int>(i) == DTemplateIndex) {
            QFont font = item->font();
            font.setBold(true);  // the default item
            item->setFont(font);
        }
    }
}

void ProjectCommands::ConnectActions() {
    const MainActions& a = m_actions;
    connect(a.miFNewProject, &QAction::triggered, this, &ProjectCommands::miFNewProjectClick);
    // -1 is outside Templates, so NewProject takes DefaultTemplate.
    connect(a.tbNew, &QAction::triggered, this, [this] { NewProject(-1); });
    connect(a.miFRename, &QAction::triggered, this, &ProjectCommands::miFRenameClick);
    connect(a.miFDelete, &QAction::triggered, this, [this] { miEDeleteClick(); });
    connect(a.miECut, &QAction::triggered, this, &ProjectCommands::tbCutClick);
    connect(a.miECopy, &QAction::triggered, this, &ProjectCommands::tbCopyClick);
    connect(a.miEPaste, &QAction::triggered, this, &ProjectCommands::tbPasteClick);
    connect(a.miFProperties, &QAction::triggered, this, [this] { mpTPropertiesClick(); });
    connect(a.miEFindFiles, &QAction::triggered, this, &ProjectCommands::miEFindFilesClick);
    // Every source of change below calls this one handler, which recomputes the states and then
    // tells the owner.
    const auto changed = [this] {
        UpdateStates();
        if (StatesChanged) StatesChanged();
    };
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
    connect(m_tree, &ProjectTreeView::FocusChanged, this, changed);
    connect(m_tabs, &QTabWidget::currentChanged, this, changed);
    connect(m_model, &ProjectTreeModel::Renamed, this, changed);
    connect(m_model, &ProjectTreeModel::CaptionReplaced, this,
            [this](const QString& oldCaption, const QString& newCaption) {
                if (CaptionChanged) CaptionChanged(oldCaption, newCaption);
            });
    // After the editor has closed: a box inside the edit's commit would run under it.
    connect(
        m_model, &ProjectTreeModel::FolderNameRefused, this,
        [this] { ShowFolderNameRefused(m_window); }, Qt::QueuedConnection);
    // Removing or moving rows can change the current node, so states are recomputed too.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, changed);
}

// Any page other than the tree counts as the Map tab.
bool ProjectCommands::OnMapTab() const { return m_tabs->currentWidget() != m_tree; }

bool ProjectCommands::SubFoldersAllowed() const { return m_session.window().ExtendX; }

// Command states: P the Projects tab shows a selected node, A the same with
// the tree focused, J a selected Project.
void ProjectCommands::UpdateStates() {
    TDVClass* node = m_tree->CurrentNode();
    const bool onProjects = m_tabs->currentWidget() == m_tree && m_tabs->isVisible();
    const bool p = onProjects && node;
    const bool a = p && m_tree->hasFocus();
    auto* project = dynamic_cast<TDClass*>(node);
    const bool j = p && project;
    // Delete is also enabled on the Map tab when the owner's MapFileSelected reports a chosen
    // file.
    const bool onMapFile = OnMapTab() && m_tabs->isVisible() && MapFileSelected && MapFileSelected();
    m_actions.miFDelete->setEnabled(a || onMapFile);
    m_actions.miFRename->setEnabled(p);
    m_actions.miECut->setEnabled(p);
    m_actions.miECopy->setEnabled(p);
    m_actions.miFNewProject->setEnabled(true);
    m_actions.tbNew->setEnabled(true);
    m_actions.miEFindFiles->setEnabled(true);
    // Properties opens the dialog of the node's kind, when that dialog is there.
    const bool dialog = project ? bool(EditProject) : bool(EditFolder);
    // With ExtendUI, Properties works for any selected node; without it, only for a Project. In
    // both cases the callback for that kind must be set: with ExtendUI off and a folder selected,
    // it is disabled.
    m_actions.miFProperties->setEnabled((m_session.window().ExtendUI ? p : j) && dialog);
    // The pop-up's New item shows only while the tree has keyboard focus.
    m_mpNew->setVisible(m_tree->hasFocus());
    m_mpDownload->setVisible(p);
    m_mpLogIn->setVisible(j && LogInInBrowser);
}

void ProjectCommands::UpdatePaste() { m_actions.miEPaste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty()); }

TDContainer* ProjectCommands::TargetFolder() {
    // Brings the Projects tab to the front and, with nothing selected, selects the first top-level
    // folder. For a Project the target is its folder, which also becomes selected. The result is
    // null when there are no folders or the node is neither kind.
    m_tabs->setCurrentWidget(m_tree);
    if (!m_tree->CurrentNode() && !m_session.tree().Folders.empty())
        m_tree->SelectNode(m_session.tree().Folders.front().get());
    TDVClass* node = m_tree->CurrentNode();
    if (auto* project = dynamic_cast<TDClass*>(node)) {
        m_tree->SelectNode(project->FolderNode);
        return project->FolderNode;
    }
    return dynamic_cast<TDContainer*>(node);
}

QModelIndex ProjectCommands::InsertSelected(TDContainer* folder, std::unique_ptr<TDVClass> node) {
    // The pointer is taken before the node is moved into the model, so it can be entered and
    // selected afterwards.
    TDVClass* raw = node.get();
    const QModelIndex index = m_model->InsertNode(folder, -1, std::move(node));
    // ProjectEntered and selection happen only when the model returns a valid index.
    if (index.isValid()) {
        EnterProjects(*raw);
        m_tree->SelectNode(raw);
    }
    return index;
}

void ProjectCommands::EnterProjects(TDVClass& node) {
    if (!ProjectEntered) return;
    for (TDClass* project : ProjectsOf(node)) ProjectEntered(*project);
}

// A Project gives itself, a folder every Project that ForEachNode visits in it, and any other node
// nothing.
std::vector<TDClass*> ProjectCommands::ProjectsOf(TDVClass& node) {
    std::vector<TDClass*> projects;
    if (auto* project = dynamic_cast<TDClass*>(&node)) projects.push_back(project);
    else if (auto* folder = dynamic_cast<TDContainer*>(&node))
        folder->ForEachNode([&](TDVClass& inner) {
            if (auto* p = dynamic_cast<TDClass*>(&inner)) projects.push_back(p);
        });
    return projects;
}

void ProjectCommands::miFNewProjectClick() {
    int position = DTemplateIndex;
    if (ChooseTemplate) {
        const int chosen = ChooseTemplate();
        // kChoseFolder means a top-level folder instead of a Project; any other negative value is
        // a cancel.
        if (chosen == kChoseFolder) {
            mpAFolderClick(false);
            return;
        }
        if (chosen < 0) return;
        position = chosen;
    }
    NewProject(position);
}

void ProjectCommands::NewProject(int templatePosition) {
    // An index outside Templates, such as -1, falls back to DefaultTemplate; when that is null
    // too, the copy starts from defaults.
    const TDClass* from = templatePosition >= 0 && static_cast<size_t>(templatePosition) < Templates.size()
                              ? Templates[static_cast<size_t>(templatePosition)].get()
                              : DefaultTemplate;
    TDContainer* folder = TargetFolder();
    // Without a folder the command ends before any dialog opens.
    if (!folder) return;
    TDClass workingCopy;
    if (from) workingCopy.Assign(*from);
    else workingCopy.ResetToDefaults();
    workingCopy.URL = "http://";
    workingCopy.Caption = "http://";
    // Cancel leaves the tree as it was and uses no identifier.
    if (EditNewProject && !EditNewProject(workingCopy)) return;
    AddNewProject(workingCopy);
}

void ProjectCommands::AddNewProject(const TDClass& workingCopy) {
    // The folder is looked up again after the dialog, from the node that is current at that
    // moment.
    TDContainer* folder = TargetFolder();
    auto project = std::make_unique<TDClass>();
    project->Assign(workingCopy);
    // The typed address is completed, inherited progress text is dropped, and the identifier is
    // taken only here, after the edit was accepted.
    project->URL = CompleteTypedAddress(workingCopy.URL);
    project->ProgressText.clear();
    project->IID = m_session.NewProjectIID();
    InsertSelected(folder, std::move(project));
    m_tree->setFocus();
    UpdateStates();
}

void ProjectCommands::mpAFolderClick(bool inside) {
    auto folder = std::make_unique<TDContainer>();
    folder->Caption = UIString(16);
    folder->Levl = 0;
    TDContainer* parent = nullptr;
    // Goes inside only with Ctrl, sub-folders allowed by ExtendX and a node selected; a selected
    // Project puts the folder in that Project's folder. Otherwise parent stays null and is passed
    // on as is.
    if (inside && SubFoldersAllowed() && m_tree->CurrentNode()) {
        TDVClass* node = m_tree->CurrentNode();
        parent = dynamic_cast<TDContainer*>(node);
        if (auto* project = dynamic_cast<TDClass*>(node)) parent = project->FolderNode;
    }
    m_tabs->setCurrentWidget(m_tree);
    const QModelIndex index = InsertSelected(parent, std::move(folder));
    m_tree->setFocus();
    // Opens the name editor on the new folder straight away.
    m_tree->edit(index);
}

void ProjectCommands::miFRenameClick() {
    if (!m_tree->currentIndex().isValid()) return;
    m_tree->setFocus();
    m_tree->edit(m_tree->currentIndex());
}

void ProjectCommands::mpTPropertiesClick(bool fromScheduler) {
    TDVClass* node = m_tree->CurrentNode();
    // The old caption lets CaptionChanged fire only when the dialog really changed it.
    const QString oldCaption = node ? QString::fromStdString(node->Caption) : QString();
    if (auto* project = dynamic_cast<TDClass*>(node)) {
        if (!EditProject) return;
        // The dialog edits a copy, and the node takes it only on acceptance, so Cancel leaves the
        // node untouched.
        TDClass workingCopy;
        workingCopy.Assign(*project);
        if (!EditProject(workingCopy, fromScheduler)) return;
        project->Assign(workingCopy);
    } else if (auto* folder = dynamic_cast<TDContainer*>(node)) {
        if (!EditFolder) return;
        TDContainer workingCopy;
        workingCopy.AssignSettings(*folder);
        if (!EditFolder(workingCopy)) return;
        folder->AssignSettings(workingCopy);
    } else {
        return;
    }
    // The model is told about the change before the caption is compared and the states are
    // refreshed.
    m_model->NodeChanged(node);
    const QString newCaption = QString::fromStdString(node->Caption);
    if (CaptionChanged && newCaption != oldCaption) CaptionChanged(oldCaption, newCaption);
    UpdateStates();
    if (StatesChanged) StatesChanged();
}

TDClass* ProjectCommands::AddUrlProject(const QString& text) {
    // A link dropped while the Map tab is in front: the new Project is shown.
    const bool visible = m_tabs->isVisible() && m_tabs->isTabVisible(m_tabs->indexOf(m_tree));
    TDContainer* folder = TargetFolder();
    if (!folder) return nullptr;
    // Surrounding spaces are removed before the address is completed.
    const std::string address = CompleteTypedAddress(text.trimmed().toStdString());
    auto project = ProjectForAddress(address, m_session.NewProjectIID(), -1);
    TDClass* raw = project.get();
    InsertSelected(folder, std::move(project));
    // visible was read before TargetFolder changed the current tab; only in that case does the
    // tree also take focus.
    if (visible) {
        m_tabs->setCurrentWidget(m_tree);
        m_tree->setFocus();
    }
    UpdateStates();
    // The pointer refers to the node that now sits in the tree.
    return raw;
}

}  // namespace quarrow::gui
