// The main window's download commands and the handlers that turn the
// engine's events and the Projects' notifications into the display.
#include "gui/shell/main_form.h"

#include "config/settings.h"
#include "config/ui_strings.h"
#include "engine/queue/project_run.h"
#include "engine/queue/queue_manager.h"
#include "gui/browser/browser_commands.h"
#include "gui/log/log_window.h"
#include "gui/progress/wnd_progress.h"
#include "gui/projects/project_commands.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/icons.h"
#include "gui/shell/status_panels.h"
#include "gui/sitemap/map_tab.h"
#include "net/http_client.h"
#include "platform/date_time.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "shell/program_session.h"
#include "shell/start_address_check.h"
#include "shell/typed_address.h"
#include "store/local_store.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTabWidget>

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
    m_engine->OnRenderChanged = [this](int index, const std::string& url) {
        m_progress->SetRenderLine(index, QString::fromStdString(url));
    };
    m_engine->OnItemDone = [this](TGetRec& item) {
        if (!item.Project || item.FName.empty()) return;
        item.Project->AddToSiteMap(item.FName);
        m_map->FileStored(*item.Project, item.FName, item.Project->DoneCount <= 1);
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
        if (Downloading(*project)) m_running.insert(project);
        UpdateProjectIcon(project);  // the picture and the files done and queued
        if (project == SelectedProject()) m_status->ShowProject(*project);
        break;
    case pnFinished:
        // The engine may say "finished" more than once for one download.
        if (m_running.erase(project)) {
            project->LastEnd = NowDateTime();
            LogRunEnd(*project);
        }
        UpdateProjectIcon(project);
        UpdateCommands();
        if (project == SelectedProject()) ShowOutcome(project);
        break;
    case pnBytes: {
        int64_t& seen = m_lastBytes[project];
        if (project->BytesLoaded > seen) m_status->AddBytes(project->BytesLoaded - seen);
        seen = project->BytesLoaded;
        break;
    }
    case pnRestored:
        if (m_running.insert(project).second) LogRunStart(*project, true);
        UpdateProjectIcon(project);
        break;
    default:
        break;
    }
}

void TMainForm::lpExecuteClick(bool fromScheduler) {
    if (TDVClass* node = m_tree->CurrentNode()) DownloadNode(node, fromScheduler);
}

// A folder downloads its children in order; the last one visited stays selected.
void TMainForm::DownloadNode(TDVClass* node, bool fromScheduler) {
    if (auto* folder = dynamic_cast<TDContainer*>(node)) {
        std::vector<TDVClass*> children;
        for (const auto& child : folder->Children) children.push_back(child.get());
        for (TDVClass* child : children) {
            m_tree->SelectNode(child);
            DownloadNode(child, fromScheduler);
        }
        return;
    }
    auto* project = dynamic_cast<TDClass*>(node);
    if (!project) return;
    if (project->Once && fromScheduler) project->When = 0;
    if (StartOne(*project)) {
        UpdateCommands();
        UpdateProjectIcon(project);
    }
}

bool TMainForm::StartOne(TDClass& project) {
    HookProject(project);
    if (!StartProject(*m_engine, project)) {
        std::string cause = StartAddressRefusal(project);
        if (cause.empty()) cause = "it was refused.";
        const QString why = tr("The address %1 of Project \"%2\" cannot be downloaded: %3")
                                .arg(QString::fromStdString(project.URL), QString::fromStdString(project.Caption),
                                     QString::fromStdString(cause));
        Log(why);
        m_status->showMessage(why, 15000);  // the log may be hidden: say it where the user looks
        return false;
    }
    m_idleMs = 0;
    LogRunStart(project, false);
    // A start whose item already ended (a limit, a refused local file) has
    // raised its finished event before this point.
    if (Downloading(project)) {
        m_running.insert(&project);
    } else {
        project.LastEnd = NowDateTime();
        LogRunEnd(project);
        UpdateProjectIcon(&project);
    }
    return true;
}

void TMainForm::LogRunStart(const TDClass& project, bool resumed) {
    const QString caption = QString::fromStdString(project.Caption), address = QString::fromStdString(project.URL);
    // A Project named by its address (the address bar's) names it once.
    const QString who = caption == address ? caption : tr("%1 (%2)").arg(caption, address);
    Log((resumed ? tr("Resumed: %1") : tr("Started: %1")).arg(who));
}

// One line with the run's figures, as quarrow-cli prints them, and one
// more with the cause when the start page was not stored.
void TMainForm::LogRunEnd(const TDClass& project) {
    const QString caption = QString::fromStdString(project.Caption);
    Log(caption + ": " + QString::fromStdString(FormatSummary(RunFigures(project))));
    if (RunOutcome(project) == TRunOutcome::Failed)
        Log(tr("%1: the start page was not stored: %2").arg(caption, QString::fromStdString(OutcomeCause(project))));
}

// A failed run's cause shows in the hint area while its Project is selected.
void TMainForm::ShowOutcome(const TDClass* project) {
    const TRunOutcome outcome = project ? RunOutcome(*project) : TRunOutcome::None;
    if (outcome != TRunOutcome::Failed && outcome != TRunOutcome::PartlyFailed) {
        if (!m_outcomeHint.isEmpty() && m_status->currentMessage() == m_outcomeHint) m_status->clearMessage();
        m_outcomeHint.clear();
        return;
    }
    const QString cause = QString::fromStdString(OutcomeCause(*project));
    m_outcomeHint = outcome == TRunOutcome::Failed ? tr("Failed: %1").arg(cause) : tr("Partly failed: %1").arg(cause);
    m_status->showMessage(m_outcomeHint);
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
    if (m_address->text() == QLatin1String("http://")) return;
    QString refusal;
    TDVClass* node = DownloadAddress(m_address->text(), m_level->value(), &refusal);
    if (!node) {
        // The typed text stays, for the user to correct.
        QMessageBox::warning(this, S(3), refusal);
        m_address->setFocus();
        return;
    }
    m_level->setValue(DefaultTemplate ? std::clamp(DefaultTemplate->Lev, 0, 100) : 0);
    m_address->setText(QStringLiteral("http://"));
    // The user may name the new Project while it downloads.
    m_tree->setFocus();
    m_tree->edit(m_commands->model()->IndexOf(node));
}

// Makes a Project of the address with the default template and the address
// bar's server choice in the selected folder (the selected Project's folder,
// else the first one) and downloads it. An address that cannot be
// downloaded makes no Project.
TDVClass* TMainForm::DownloadAddress(const QString& text, int level, QString* refusal) {
    const std::string address = CompleteTypedAddress(text.toStdString());
    auto project = ProjectForAddress(address, 0, level);
    project->RSrvsBx = AddressServers();
    // A copy started from the address bar is read from disk too: its files
    // tell their type by their names.
    project->AdjustExtension = true;
    // Its local name is judged under the folder it is going to (a folder
    // made for it has the default download directory).
    project->FolderNode = m_session.tree().Folders.empty() ? nullptr : m_commands->TargetFolder();
    if (const std::string cause = StartAddressRefusal(*project, TSettingsOwner::Template); !cause.empty()) {
        Log(tr("The address %1 cannot be downloaded: %2")
                .arg(QString::fromStdString(address), QString::fromStdString(cause)));
        if (refusal) *refusal = QString::fromStdString(cause);
        return nullptr;
    }
    project->IID = m_session.NewProjectIID();
    if (m_session.tree().Folders.empty()) {
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = UIString(0);
        m_commands->model()->InsertNode(nullptr, -1, std::move(folder));
    }
    TDContainer* folder = m_commands->TargetFolder();
    TDVClass* node = project.get();
    HookProject(*static_cast<TDClass*>(node));
    m_commands->model()->InsertNode(folder, -1, std::move(project));
    m_tree->expand(m_commands->model()->IndexOf(folder));
    m_tree->SelectNode(node);
    DownloadNode(node, false);
    return node;
}

int TMainForm::AddressServers() const { return m_servers->currentData().toInt(); }

void TMainForm::UpdateCommands() {
    TDClass* project = SelectedProject();
    const bool queued = m_engine && !m_engine->Queue().empty();
    m_commands->UpdateStates();
    const bool onProjects = m_pgcItem->currentWidget() == m_tree && m_tree->CurrentNode();
    m_actions.miDStart->setEnabled(onProjects);
    m_actions.miDStop->setEnabled(project && Downloading(*project));
    m_actions.miDStopAll->setEnabled(queued);
    m_actions.miDSuspendFile->setEnabled(queued);
    // Browse opens the selected Project, or on the Map tab the file that has the focus.
    const bool mapFile = m_pgcItem->currentWidget() == m_tsMap && m_map->SiteMap()->hasFocus() &&
                         m_map->SelectedFileNode();
    m_actions.tbBrowse->setEnabled(mapFile || (onProjects && project));
    if (m_browser) m_browser->ShowFileMenus(mapFile);
    if (project) m_status->ShowProject(*project);
    else for (int panel : {1, 2, 3, StatusPanels::kNotModifiedPanel}) m_status->SetPanel(panel, QString());
}

void TMainForm::UpdateProjectIcon(const TDClass* project) {
    if (project && m_commands) m_commands->model()->NodeChanged(project);
}

void TMainForm::UpdateAllIcons() {
    if (m_commands) m_commands->model()->AllProjectsChanged();
}

// A Project leaving the tree stops, and nothing here keeps its address.
void TMainForm::ForgetProject(TDClass& project) {
    m_engine->StopProject(project);
    project.OnNotify = nullptr;
    m_running.erase(&project);
    m_lastBytes.erase(&project);
    m_map->ForgetProject(project);
}

void TMainForm::SelectionChanged() {
    UpdateCommands();
    // Only a new selection: the tree taking the focus again says nothing new.
    if (const TDClass* project = SelectedProject(); project != m_outcomeShownFor) {
        m_outcomeShownFor = project;
        ShowOutcome(project);
    }
}

TDClass* TMainForm::SelectedProject() const { return dynamic_cast<TDClass*>(m_tree->CurrentNode()); }

void TMainForm::Log(const QString& line) { m_log->AddPlainLine(line); }

void TMainForm::ReportProblems() {
    for (const FileProblem& problem : m_session.TakeProblems())
        Log(QString::fromStdString(problem.File) + ": " + QString::fromStdString(problem.Text));
}

}  // namespace quarrow::gui
