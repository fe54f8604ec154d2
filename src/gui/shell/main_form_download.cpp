// The main window's download commands and the handlers that turn the
// engine's events and the Projects' notifications into the display.
#include "gui/shell/main_form.h"

#include "config/settings.h"
#include "config/ui_strings.h"
#include "engine/queue/queue_manager.h"
#include "gui/log/log_window.h"
#include "gui/progress/wnd_progress.h"
#include "gui/shell/icons.h"
#include "gui/shell/status_panels.h"
#include "net/http_client.h"
#include "platform/date_time.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "shell/program_session.h"
#include "shell/typed_address.h"
#include "store/local_store.h"

#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace quarrow::gui {

namespace {

QString S(int n) { return QString::fromStdString(UIString(n)); }

const char* const kQueueFilter = "Queue Files (*.dvq);;All Files (*)";

bool Downloading(const TDClass& project) { return project.QueuedCount > 0 || project.ActiveCount > 0; }

}  // namespace

void TMainForm::CreateEngine() {
    SetRunStamp(NowDateTime());
    ClearTempFiles();
    m_engine = std::make_unique<TQueueManager>(Params.HTTPCount);
    m_engine->SetProjectTree(&m_session.tree());
    m_engine->ReadyText = UIString(48);
    m_engine->DownloadingText = UIString(47);
    m_engine->ParsingText = UIString(50);
    m_engine->SuspendedText = UIString(49);
    m_engine->OnStatus = [this](THTTPClient* client, const std::string& text, int kind) {
        OnEngineStatus(client, text, kind);
    };
    m_engine->OnClientsChanged = [this](int slot, int change) { m_progress->ClientsChanged(slot, change); };
    m_engine->OnItemDone = [](TGetRec& item) {
        if (item.Project && !item.FName.empty()) item.Project->AddToSiteMap(item.FName);
    };
    m_engine->OnQueueChanged = [this] { m_idleMs = 0; };
    m_progress->SlotBusy = [this](int slot) { return slot < m_engine->ClientCount() && m_engine->ClientBusy(slot); };
    m_progress->AbortSlot = [this](int slot) {
        if (slot < m_engine->ClientCount()) m_engine->Client(slot).Abort();
    };
    for (int slot = 0; slot < m_engine->ClientCount(); ++slot) m_progress->ClientsChanged(slot, 1);
}

void TMainForm::HookProject(TDClass& project) {
    project.OnNotify = [this](TDClass* p, int code, int64_t) { OnProjectNote(p, code); };
    m_lastBytes[&project] = project.BytesLoaded;
}

void TMainForm::OnEngineStatus(THTTPClient* client, const std::string& text, int kind) {
    const QString line = QString::fromStdString(text);
    if (client && kind >= 0 && kind <= 20) {
        if (kind != 3) m_progress->SetLine(client->Index, line);
        m_log->AddConnectionLine(client->Index, kind, line);
        return;
    }
    switch (kind) {
    case skStatusWord:
        m_status->SetPanel(0, line);
        break;
    case skLogLine:
        Log(line);
        break;
    case skSuspendState:
        m_actions.miDSuspend->setText(S(m_engine->Suspended() ? 17 : 18));
        UpdateAllIcons();
        break;
    default:
        break;
    }
}

void TMainForm::OnProjectNote(TDClass* project, int code) {
    if (!project) return;
    switch (code) {
    case pnCounters:
        if (Downloading(*project) && m_running.insert(project).second) UpdateProjectIcon(ItemOf(project));
        if (project == SelectedProject()) m_status->ShowProject(*project);
        break;
    case pnFinished:
        // The engine may say "finished" more than once for one download.
        if (m_running.erase(project)) project->LastEnd = NowDateTime();
        UpdateProjectIcon(ItemOf(project));
        UpdateCommands();
        break;
    case pnBytes: {
        int64_t& seen = m_lastBytes[project];
        if (project->BytesLoaded > seen) m_status->AddBytes(project->BytesLoaded - seen);
        seen = project->BytesLoaded;
        break;
    }
    case pnRestored:
        m_running.insert(project);
        UpdateProjectIcon(ItemOf(project));
        break;
    default:
        break;
    }
}

void TMainForm::lpExecuteClick(bool fromScheduler) {
    if (QTreeWidgetItem* item = m_tree->currentItem()) DownloadNode(item, fromScheduler);
}

// A folder downloads its children in order; the last one visited stays selected.
void TMainForm::DownloadNode(QTreeWidgetItem* item, bool fromScheduler) {
    TDVClass* node = NodeOf(item);
    if (dynamic_cast<TDContainer*>(node)) {
        for (int i = 0; i < item->childCount(); ++i) {
            m_tree->setCurrentItem(item->child(i));
            DownloadNode(item->child(i), fromScheduler);
        }
        return;
    }
    auto* project = dynamic_cast<TDClass*>(node);
    if (!project) return;
    if (project->Once && fromScheduler) project->When = 0;
    if (StartOne(*project)) {
        UpdateCommands();
        UpdateProjectIcon(item);
    }
}

bool TMainForm::StartOne(TDClass& project) {
    HookProject(project);
    if (!StartProject(*m_engine, project)) {
        const QString why = tr("The address %1 of Project \"%2\" cannot be downloaded (refused by its scheme, the "
                               "template's filters or its local name)")
                                .arg(QString::fromStdString(project.URL), QString::fromStdString(project.Caption));
        Log(why);
        m_status->showMessage(why, 15000);  // the log may be hidden: say it where the user looks
        return false;
    }
    m_idleMs = 0;
    // A start whose item already ended (a limit, a refused local file) has
    // raised its finished event before this point.
    if (Downloading(project)) m_running.insert(&project);
    else project.LastEnd = NowDateTime();
    return true;
}

void TMainForm::tbStop1Click() {
    if (TDClass* project = SelectedProject()) m_engine->StopProject(*project);
    UpdateCommands();
}

void TMainForm::miDStopAllClick() {
    if (QMessageBox::question(this, S(6), S(23)) == QMessageBox::Yes) m_engine->StopAll();
    UpdateCommands();
}

void TMainForm::miDSuspendClick() { m_engine->SetSuspended(!m_engine->Suspended()); }

void TMainForm::miDSuspendFileClick() {
    const QString file = QFileDialog::getSaveFileName(this, tr("Suspend to file"), QString(), tr(kQueueFilter));
    if (!file.isEmpty()) {
        try {
            m_engine->SuspendToFile((QFileInfo(file).suffix().isEmpty() ? file + ".dvq" : file).toStdString());
        } catch (const std::exception& e) {
            QMessageBox::warning(this, S(3), tr("The queue could not be saved to %1: %2").arg(file, e.what()));
        }
    }
    UpdateCommands();
}

void TMainForm::miDResumeFileClick() {
    const QString file = QFileDialog::getOpenFileName(this, tr("Resume from file"), QString(), tr(kQueueFilter));
    if (!file.isEmpty()) {
        try {
            for (const std::string& problem : m_engine->ResumeFromFile(file.toStdString()))
                Log(file + ": " + QString::fromStdString(problem));
            // A queue kept at closing has done its work once resumed: the
            // next start need not mention it again.
            if (InterruptedQueueFiles().contains(QFileInfo(file).absoluteFilePath())) QFile::remove(file);
        } catch (const std::exception& e) {
            QMessageBox::warning(this, S(3), tr("The queue file %1 could not be read: %2").arg(file, e.what()));
        }
    }
    UpdateCommands();
}

void TMainForm::btnCreateClick() {
    m_pgcItem->setCurrentIndex(0);
    if (!m_tree->currentItem() && m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
    if (m_address->text() == QLatin1String("http://")) return;
    QTreeWidgetItem* item = DownloadAddress(m_address->text(), m_level->value());
    m_level->setValue(DefaultTemplate ? std::clamp(DefaultTemplate->Lev, 0, 100) : 0);
    m_address->setText(QStringLiteral("http://"));
    // The user may name the new Project while it downloads.
    m_tree->setFocus();
    m_tree->editItem(item, 0);
}

// Makes a Project of the address with the default template in the selected
// folder (the selected Project's folder, else the first one) and downloads it.
QTreeWidgetItem* TMainForm::DownloadAddress(const QString& text, int level) {
    QTreeWidgetItem* folderItem = m_tree->currentItem();
    while (folderItem && !dynamic_cast<TDContainer*>(NodeOf(folderItem))) folderItem = folderItem->parent();
    if (!folderItem) {
        if (m_tree->topLevelItemCount() == 0) AddNode(nullptr, *m_session.AddFolder(UIString(0)));
        folderItem = m_tree->topLevelItem(0);
    }
    auto* folder = static_cast<TDContainer*>(NodeOf(folderItem));
    const std::string address = CompleteTypedAddress(text.toStdString());
    TDVClass* node = folder->AddChild(ProjectForAddress(address, m_session.NewProjectIID(), level));
    QTreeWidgetItem* item = AddNode(folderItem, *node);
    folderItem->setExpanded(true);
    m_tree->setCurrentItem(item);
    DownloadNode(item, false);
    return item;
}

void TMainForm::UpdateCommands() {
    TDClass* project = SelectedProject();
    const bool queued = m_engine && !m_engine->Queue().empty();
    m_actions.miDStart->setEnabled(m_tree->currentItem() != nullptr);
    m_actions.miFProperties->setEnabled(NodeOf(m_tree->currentItem()) != nullptr);
    m_actions.miDStop->setEnabled(project && Downloading(*project));
    m_actions.miDStopAll->setEnabled(queued);
    m_actions.miDSuspendFile->setEnabled(queued);
    if (project) m_status->ShowProject(*project);
    else for (int panel : {1, 2, 3}) m_status->SetPanel(panel, QString());
}

// The node's picture: never started, idle, scheduled, downloading, or
// downloading while the engine holds.
void TMainForm::UpdateProjectIcon(QTreeWidgetItem* item) {
    auto* project = dynamic_cast<TDClass*>(NodeOf(item));
    if (!project) return;
    QIcon icon;
    if (Downloading(*project))
        icon = m_engine->Suspended() ? ThemeIcon("media-playback-pause", QStyle::SP_MediaPause)
                                     : ThemeIcon("emblem-downloads", QStyle::SP_ArrowDown);
    else if (project->When > 0) icon = ThemeIcon("appointment-soon", QStyle::SP_FileDialogListView);
    else if (project->LastStart == 0) icon = ThemeIcon("text-html", QStyle::SP_FileIcon);
    else icon = ThemeIcon("emblem-default", QStyle::SP_DialogApplyButton);
    item->setIcon(0, icon);
    item->setData(0, Qt::AccessibleDescriptionRole,
                  Downloading(*project) ? (m_engine->Suspended() ? S(49) : S(47)) : QString());
}

void TMainForm::UpdateAllIcons() {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) UpdateProjectIcon(*it);
}

void TMainForm::SelectionChanged() { UpdateCommands(); }

TDClass* TMainForm::SelectedProject() const { return dynamic_cast<TDClass*>(NodeOf(m_tree->currentItem())); }

void TMainForm::Log(const QString& line) { m_log->AddPlainLine(line); }

void TMainForm::ReportProblems() {
    for (const FileProblem& problem : m_session.TakeProblems())
        Log(QString::fromStdString(problem.File) + ": " + QString::fromStdString(problem.Text));
}

}  // namespace quarrow::gui
