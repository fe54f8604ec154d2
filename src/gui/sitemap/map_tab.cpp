/*
 * Builds the Map tab around a TDirTree and sends the tree model's icon requests to TSiteMapIcons.
 * Progress, selection, focus and the Delete key go to the tab's callbacks, and the tab adds a
 * Refresh pop-up menu. Follow decides when the map must be rebuilt: it deactivates the tree, sets
 * MapMode, copies the Project's site-map list into m_projectFiles (which the tree reads through
 * its ProjectFiles pointer) and reactivates it. FileStored grows that list and the tree as files
 * arrive, and Follow and ForgetProject clear the list only after deactivating the tree.
 */
#include "gui/sitemap/map_tab.h"

#include "engine/urls/url_mapping.h"
#include "projects/project.h"

#include <QAction>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QUrl>
#include <QVBoxLayout>

namespace quarrow::gui {

TMapTab::TMapTab(QWidget* parent) : QWidget(parent), m_map(new TDirTree(this)), m_popup(new QMenu(this)) {
    m_map->setObjectName("SiteMap");
    m_map->setAccessibleName(tr("Site map"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_map);

    TDirTreeModel& model = m_map->Model();
    // The model asks once per file; m_icons sets index and may fill in an empty mime.
    model.OnGetIndex = [this](const QString& path, const QString& name, int& index, QString& mime) {
        m_icons.GetIndex(path, name, index, mime);
    };
    model.ImageIcon = [this](int image) { return m_icons.Icon(image); };
    model.OnProgress = [this](int position, int maximum) {
        if (OnProgress) OnProgress(position, maximum);
    };
    OpenFile = [](const QString& fileName) { QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); };
    // activated: Enter, or a double-click where the style opens on double-click.
    connect(m_map, &QAbstractItemView::activated, this, &TMapTab::Activated);
    connect(m_map->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (StatesChanged) StatesChanged();
    });
    // The filter lets the tab see the tree's focus changes and Delete key before the tree handles
    // them.
    m_map->installEventFilter(this);

    m_popup->setObjectName("pmSiteMap");
    QAction* refresh = m_popup->addAction(tr("&Refresh"));
    refresh->setObjectName("mpTRefresh");
    connect(refresh, &QAction::triggered, this, &TMapTab::mpTRefreshClick);
    m_map->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_map, &QWidget::customContextMenuRequested, this, [this, refresh](const QPoint& at) {
        const QModelIndex index = m_map->indexAt(at);
        if (!index.isValid()) return;
        // The clicked node becomes current first, so the menu's checks and the window's command
        // states concern it.
        m_map->setCurrentIndex(index);
        m_map->setFocus();
        if (StatesChanged) StatesChanged();
        const TDirNode* node = m_map->Model().NodeOf(index);
        // Refresh lists a server or folder of the disk again.
        refresh->setEnabled(m_map->MapMode != 0 && node->folder && node->parent != m_map->Model().Root());
        m_popup->popup(m_map->viewport()->mapToGlobal(at));
    });
}

bool TMapTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_map) {
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && StatesChanged) StatesChanged();
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
            DeletePressed) {
            DeletePressed();
            // Returning true keeps the Delete key from reaching the tree itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMapTab::Follow(const std::string& wantedDir, int mapMode, TDClass* project) {
    // off means the map must be rebuilt; an inactive map always is.
    bool off = !m_map->Active();
    if (m_map->Directory() != wantedDir) {
        m_map->SetActive(false);
        m_map->SetDirectory(wantedDir);
        off = true;
    }
    // In all-sites mode only a change of mode rebuilds. In Project mode, another Project, a
    // renamed one or a switch from all-sites mode rebuilds. Mode 0 without a Project always
    // rebuilds. Staying on the same Project with the same caption and directory returns at the
    // check below with the map untouched.
    if (mapMode != 0) {
        if (m_map->MapMode != mapMode) off = true;
    } else if (project) {
        if (m_project != project || m_map->RootCaption != QString::fromStdString(project->Caption) ||
            m_map->MapMode != 0)
            off = true;
    } else {
        off = true;
    }
    if (!off) return;
    m_map->SetActive(false);
    m_map->MapMode = mapMode;
    m_project = mapMode == 0 ? project : nullptr;
    m_projectFiles.clear();
    if (m_project) {
        const SortedStringList& files = m_project->GetSiteMap();
        m_projectFiles.reserve(files.Count());
        for (const std::string& file : files) m_projectFiles.append(QString::fromStdString(file));
        // The tree reads the list through this pointer; it is set before SetActive(true) and reset
        // whenever the list is cleared.
        m_map->ProjectFiles = &m_projectFiles;
        m_map->RootCaption = QString::fromStdString(m_project->Caption);
    } else {
        m_map->ProjectFiles = nullptr;
        m_map->RootCaption.clear();
    }
    m_map->SetActive(true);
    if (m_project) {
        // The Project's start page is selected when it is stored.
        std::string start = m_project->URL;
        UrlToLocalPath(start, true, wantedDir);
        m_map->SelectNode(m_map->FindNode(start));
    }
}

void TMapTab::FileStored(TDClass& project, const std::string& fileName, bool firstOfRun) {
    // An inactive map ignores stored files; the next Follow rebuilds it from the Project's list,
    // which already holds them.
    if (!m_map->Active()) return;
    TDirNode* node = nullptr;
    if (m_map->MapMode != 0) {
        node = m_map->AddStoredFile(fileName);
    } else if (m_project == &project) {
        m_projectFiles.append(QString::fromStdString(fileName));
        // The new name is the list's last: with 10 names before it, it is added as index 10.
        node = m_map->AddProjectFile(static_cast<int>(m_projectFiles.size()) - 1);
    }
    if (node && firstOfRun) m_map->RevealNode(node);
}

void TMapTab::ForgetProject(const TDClass& project) {
    // Only the Project the map shows is forgotten.
    if (m_project != &project) return;
    m_map->SetActive(false);
    m_project = nullptr;
    m_projectFiles.clear();
    m_map->ProjectFiles = nullptr;
}

void TMapTab::CaptionChanged(const QString& oldCaption, const QString& newCaption) {
    TDirTreeModel& model = m_map->Model();
    // Only an active map whose top node shows the old caption is renamed.
    if (!m_map->Active() || model.RootCaption() != oldCaption) return;
    model.SetRootCaption(newCaption);
    // Keeping RootCaption in step stops the next Follow from seeing a caption change and
    // rebuilding.
    if (m_map->RootCaption == oldCaption) m_map->RootCaption = newCaption;
}

void TMapTab::mpTRefreshClick() {
    TDirNode* node = m_map->SelectedNode();
    if (!node || !node->folder) return;
    const QModelIndex index = m_map->Model().IndexOf(node);
    // The open state is taken before relisting and restored after it, so a refreshed open folder
    // stays open.
    const bool expanded = m_map->isExpanded(index);
    m_map->FillChildren(node, true);
    if (expanded) m_map->expand(index);
}

QString TMapTab::NodeFileName(const TDirNode* node) const {
    return QString::fromStdString(m_map->Model().FullName(node));
}

void TMapTab::Activated(const QModelIndex& index) {
    const TDirNode* node = m_map->Model().NodeOf(index);
    // Folders open and close; files open.
    if (!index.isValid() || node->folder || !OpenFile) return;
    OpenFile(NodeFileName(node));
}

}  // namespace quarrow::gui
