/*
 * Wires the main window's Browse commands: the toolbar Browse action, the internal browser pane
 * toggle, the Alt+Left and Alt+Right history keys, and the Browse With, View In and Edit In tool
 * menus. Browse resolves the selection to a stored file chosen on the Map tab or to a Project's
 * start page, and builds its address through the browse_address functions. It opens that address
 * in the pane when shown; otherwise in a given tool, the default browser command or the desktop's
 * URL handler. CreatePane makes the pane on demand, and PaneShown is the test each opening path
 * uses to choose between pane and outside. The tool menus refill from the session's window values
 * each time their holder opens.
 */
#include "gui/browser/browser_commands.h"

#include "config/main_window_values.h"
#include "config/ui_strings.h"
#include "gui/browser/browse_address.h"
#include "gui/browser/browser_pane.h"
#include "gui/browser/web_engine_setup.h"
#include "gui/shell/main_actions.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "engine/queue/project_run.h"
#include "engine/urls/url_mapping.h"
#include "config/settings.h"
#include "shell/browsers.h"
#include "shell/program_session.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace quarrow::gui {

namespace {

QString S(int n) { return QString::fromStdString(UIString(n)); }

// Neither the site map lists a stored file nor the start page is on disk.
bool NothingStored(TDClass& project) {
    if (!project.GetSiteMap().Empty()) return false;
    std::string path = project.URL;
    // With true, the URL resolves against the Project's folder directory to a full local name; a
    // name ending in "/" is a folder whose page is DefaultDoc.
    UrlToLocalPath(path, true, FolderDir(project.FolderNode));
    if (!path.empty() && path.back() == '/') path += Params.DefaultDoc;
    return !QFileInfo::exists(QString::fromStdString(path));
}

}  // namespace

TBrowserCommands::TBrowserCommands(ProgramSession& session, TBrowserWindowParts parts)
    : QObject(parts.Window), m_session(session), m_parts(std::move(parts)) {
    // Both are set to message boxes over the main window here, and each error and notice below
    // goes through them.
    ShowError = [this](const QString& caption, const QString& text) {
        QMessageBox::critical(m_parts.Window, caption, text);
    };
    ShowNotice = [this](const QString& caption, const QString& text) {
        QMessageBox::information(m_parts.Window, caption, text);
    };
    MainActions& a = *m_parts.Actions;
    a.tbBrowse->setEnabled(true);
    connect(a.tbBrowse, &QAction::triggered, this, [this] { mpTBrowseClick(); });
    a.miVInternalBrowser->setEnabled(true);
    // The pane is made at start only when the saved setting asks for it; the menu check and the
    // holder's visibility then follow whether it exists.
    if (m_session.window().InternalBrowser) CreatePane();
    a.miVInternalBrowser->setChecked(m_pane != nullptr);
    m_parts.PaneHolder->setVisible(m_pane != nullptr);
    connect(a.miVInternalBrowser, &QAction::toggled, this, &TBrowserCommands::miVInternalBrowserClick);
    AddToolMenus();
    // The window sees Alt+Left and Alt+Right before the focused control does.
    qApp->installEventFilter(this);
}

void TBrowserCommands::CreatePane() {
    // An existing pane is reused; PrepareWebEngine runs before the first pane is built.
    if (m_pane) return;
    PrepareWebEngine();
    m_pane = new TBrowserPane(m_parts.PaneHolder);
    QLayout* layout = m_parts.PaneHolder->layout();
    // The holder may come without a layout; zero margins let the pane fill it.
    if (!layout) layout = new QVBoxLayout(m_parts.PaneHolder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pane);
    connect(m_pane, &TBrowserPane::ExpandToggled, this, &TBrowserCommands::btnExpandIBClick);
    connect(m_pane, &TBrowserPane::StatusText, this, [this](const QString& text) {
        // A pointed-at link shows over the panels; nothing brings the panels back.
        if (text.isEmpty()) m_parts.Window->statusBar()->clearMessage();
        else m_parts.Window->statusBar()->showMessage(text);
    });
}

// Once made, the pane stays until the program ends; switching off hides it.
void TBrowserCommands::miVInternalBrowserClick(bool on) {
    if (on) CreatePane();
    m_session.window().InternalBrowser = on;
    m_parts.PaneHolder->setVisible(on && m_pane);
    // Switching the browser off while it is expanded also unchecks the pane's expand action.
    if (!on && m_pane && m_pane->expandAction()->isChecked()) m_pane->expandAction()->setChecked(false);
}

TBrowserPane* TBrowserCommands::ShowPane() {
    QAction* internal = m_parts.Actions->miVInternalBrowser;
    // setChecked emits toggled, which runs miVInternalBrowserClick; when the action is already
    // checked but the pane is hidden, the handler is called directly.
    if (!internal->isChecked()) internal->setChecked(true);
    else if (!PaneShown()) miVInternalBrowserClick(true);
    return m_pane;
}

// isVisibleTo the window, so the pane counts as shown even while the main window itself is hidden.
bool TBrowserCommands::PaneShown() const { return m_pane && m_parts.PaneHolder->isVisibleTo(m_parts.Window); }

void TBrowserCommands::btnExpandIBClick(bool expanded) {
    if (expanded) {
        m_visibleBeforeExpand.clear();
        for (auto& [widget, comesBack] : m_parts.HiddenWhileExpanded) widget->hide();
        return;
    }
    // On collapse, each widget's own callback decides whether it comes back.
    for (auto& [widget, comesBack] : m_parts.HiddenWhileExpanded) widget->setVisible(comesBack());
}

bool TBrowserCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_pane) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only Alt on its own with Left or Right is taken; any extra modifier lets the key pass on.
    if (key->modifiers() != Qt::AltModifier || (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys in other windows, such as dialogs, are left alone; returning true consumes the key so
    // the focused control never sees it.
    if (!widget || widget->window() != m_parts.Window) return false;
    if (key->key() == Qt::Key_Left) m_pane->tbWBBack1Click();
    else m_pane->tbWBForw1Click();
    return true;
}

void TBrowserCommands::BrowseLocation(const QString& tool, const std::string& location, const TDContainer* folder) {
    const QString address = QString::fromStdString(BrowseAddress(location, folder));
    // An empty tool means plain Browse: a shown pane takes the address, else the default browser
    // command.
    if (tool.isEmpty() && PaneShown()) {
        m_pane->Navigate(address);
        return;
    }
    QString command = tool;
    if (command.isEmpty()) {
        // Quotes are stripped from the registered command before it is run.
        command = QString::fromStdString(DefaultBrowserCommand(m_session.registry())).remove('"').trimmed();
        if (command.isEmpty()) {
            ShowError(S(3), S(2));
            return;
        }
    }
    if (!StartExternalTool(command, {address})) ShowError(S(3), S(4));
}

QString TBrowserCommands::StoredFileAddress(const QString& fileName) const {
    TDVClass* node = m_parts.SelectedNode ? m_parts.SelectedNode() : nullptr;
    const TDContainer* folder = dynamic_cast<TDContainer*>(node);
    // A selected Project resolves to its folder, a folder node is used as it is, and anything else
    // gives no folder.
    if (auto* project = dynamic_cast<TDClass*>(node)) folder = project->FolderNode;
    const std::string address = StoredFileServerAddress(fileName.toStdString(), folder);
    // When the server does not serve this file, its file URL is used instead.
    return address.empty() ? QUrl::fromLocalFile(fileName).toString() : QString::fromStdString(address);
}

// Through the local web server like the Projects tab's Browse, so a page
// looks the same whichever tab opened it.
void TBrowserCommands::OpenStoredFile(const QString& fileName) { OpenAddress(StoredFileAddress(fileName)); }

void TBrowserCommands::OpenAddress(const QString& address) {
    // Without a shown pane, the desktop's URL handler opens the address.
    if (PaneShown()) m_pane->Navigate(address);
    else QDesktopServices::openUrl(QUrl(address));
}

void TBrowserCommands::mpTBrowseClick(const QString& tool) {
    // A stored file selected on the Map tab opens at its own address.
    if (const QString file = SelectedStoredFile ? SelectedStoredFile() : QString(); !file.isEmpty()) {
        if (tool.isEmpty()) OpenStoredFile(file);
        else if (!StartExternalTool(tool, {StoredFileAddress(file)})) ShowError(S(3), S(4));
        return;
    }
    auto* project = dynamic_cast<TDClass*>(m_parts.SelectedNode ? m_parts.SelectedNode() : nullptr);
    if (!project) return;  // a folder browses nothing
    if (NothingStored(*project)) {
        // The local server would answer a bare 404.
        const QString caption = QString::fromStdString(project->Caption);
        QString text = tr("Nothing of Project \"%1\" has been stored yet.").arg(caption);
        // The notice gives the reason: a download running, the last run's failure with its cause,
        // or nothing run yet.
        const TRunOutcome outcome = RunOutcome(*project);
        if (outcome == TRunOutcome::Running) text += "\n" + tr("Its download is running.");
        else if (outcome == TRunOutcome::Failed)
            text += "\n" + tr("Its last run failed: %1").arg(QString::fromStdString(OutcomeCause(*project)));
        else text += "\n" + tr("Download it first.");
        // The notice appears where the page would have opened.
        if (tool.isEmpty() && PaneShown()) m_pane->ShowNotice(text);
        else ShowNotice(tr("Browse"), text);
        return;
    }
    // ProjectStartPath is relative to the folder's download directory, which BrowseAddress joins
    // with the folder.
    BrowseLocation(tool, ProjectStartPath(*project), project->FolderNode);
}

QString TBrowserCommands::StoredFileOfSelection() const {
    if (const QString file = SelectedStoredFile ? SelectedStoredFile() : QString(); !file.isEmpty()) return file;
    auto* project = dynamic_cast<TDClass*>(m_parts.SelectedNode ? m_parts.SelectedNode() : nullptr);
    if (!project) return {};
    std::string path = project->URL;
    // External viewers and editors get the full local file name, not a server address.
    UrlToLocalPath(path, true, FolderDir(project->FolderNode));
    return QString::fromStdString(path);
}

void TBrowserCommands::mpTToolClick(const TExternalTool& tool, int errorString) {
    const QString file = StoredFileOfSelection();
    if (file.isEmpty()) return;
    // errorString picks the message shown when the tool cannot start.
    if (!StartExternalTool(tool.Command, {file})) ShowError(S(3), S(errorString));
}

// View > "Bro&wse With", "&View In", "&Edit In" and the tree's "Bro&wse with"
// (the Map tab's pop-up offers View In and Edit In) are filled from the tool lists each time they open, so a change in the
// options shows at once.
QMenu* TBrowserCommands::AddToolMenu(QMenu* holder, QAction* before, const QString& title, const char* name,
                                     std::vector<std::string> MainWindowValues::*list,
                                     std::function<void(const TExternalTool&)> run) {
    auto* menu = new QMenu(title, holder);
    menu->setObjectName(name);
    menu->setAccessibleName(QString(title).remove('&'));
    holder->insertMenu(before, menu);
    // list is a member pointer, so each fill reads the current tool list from the session's window
    // values.
    auto fill = [this, menu, list, run] { FillToolMenu(menu, m_session.window().*list, run); };
    // Refills on each opening of the holder; the submenu is the context object, so the connection
    // ends with it.
    connect(holder, &QMenu::aboutToShow, menu, fill);
    // Also filled once now, so the submenu holds its tools before the holder first opens.
    fill();
    return menu;
}

void TBrowserCommands::AddToolMenus() {
    QMainWindow* window = m_parts.Window;
    auto browseWith = [this](const TExternalTool& tool) { mpTBrowseClick(tool.Command); };
    auto openIn = [this](const TExternalTool& tool) { mpTToolClick(tool, 10); };
    if (QMenu* view = window->findChild<QMenu*>("miView")) {
        view->addSeparator();
        AddToolMenu(view, nullptr, tr("Bro&wse With"), "miVBrowseWith", &MainWindowValues::Browsers, browseWith);
        // View In and Edit In are recorded so that ShowFileMenus can show or hide them together.
        m_fileMenus.push_back(
            AddToolMenu(view, nullptr, tr("&View In"), "miVViewIn", &MainWindowValues::Viewers, openIn));
        m_fileMenus.push_back(
            AddToolMenu(view, nullptr, tr("&Edit In"), "miVEditIn", &MainWindowValues::Editors, openIn));
    }
    // The tree's pop-up offers it where it offers Browse: on a Project.
    if (QMenu* tree = window->findChild<QMenu*>("pmTree")) {
        // value(1) is null when the pop-up has fewer than two items, and insertMenu then appends
        // at the end.
        QAction* below = tree->actions().value(1);  // the item under Browse
        QMenu* menu = AddToolMenu(tree, below, tr("Bro&wse with"), "mpTBrowseWith", &MainWindowValues::Browsers,
                                  browseWith);
        QAction* item = menu->menuAction();
        // Visibility follows the Browse action at each opening, so this submenu appears only where
        // Browse does.
        connect(tree, &QMenu::aboutToShow, item,
                [item, browse = m_parts.Actions->tbBrowse] { item->setVisible(browse->isVisible()); });
    }
}

void TBrowserCommands::AddFileMenus(QMenu* popup) {
    QAction* first = popup->actions().value(0);
    // The shared Browse action goes first, then the three tool menus and a separator, all before
    // the pop-up's original first item.
    popup->insertAction(first, m_parts.Actions->tbBrowse);
    auto browseWith = [this](const TExternalTool& tool) { mpTBrowseClick(tool.Command); };
    auto openIn = [this](const TExternalTool& tool) { mpTToolClick(tool, 10); };
    AddToolMenu(popup, first, tr("Bro&wse with"), "mpMBrowseWith", &MainWindowValues::Browsers, browseWith);
    m_fileMenus.push_back(AddToolMenu(popup, first, tr("&View In"), "mpMViewIn", &MainWindowValues::Viewers, openIn));
    m_fileMenus.push_back(AddToolMenu(popup, first, tr("&Edit In"), "mpMEditIn", &MainWindowValues::Editors, openIn));
    popup->insertSeparator(first);
}

void TBrowserCommands::ShowFileMenus(bool shown) {
    for (QMenu* menu : m_fileMenus) menu->menuAction()->setVisible(shown);
}

}  // namespace quarrow::gui
