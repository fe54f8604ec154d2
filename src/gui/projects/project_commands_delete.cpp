// Delete on the Projects tab, with the stored files when the user asks.
#include "gui/projects/project_commands.h"

#include "config/settings.h"
#include "config/ui_strings.h"
#include "engine/urls/url_mapping.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "platform/paths.h"
#include "projects/folder.h"
#include "search/search_index.h"
#include "shell/delete_stored_files.h"
#include "shell/program_session.h"

#include <QMessageBox>

#include <set>

namespace quarrow::gui {

namespace {

QString S(int n) { return QString::fromStdString(UIString(n)); }

bool HasStoredFiles(TDClass& project) { return !project.GetSiteMap().Empty(); }

}  // namespace

void ProjectCommands::miEDeleteClick(bool fromCut) {
    if (OnMapTab()) {
        if (!fromCut && MapDelete && MapFileSelected && MapFileSelected()) MapDelete(m_session.window().ConfirmDel);
        return;
    }
    TDVClass* node = m_tree->CurrentNode();
    if (!node) return;
    auto* folder = dynamic_cast<TDContainer*>(node);
    const QString name = "'" + QString::fromStdString(node->Caption) + "'";
    if (!fromCut && m_session.window().ConfirmDel &&
        QMessageBox::question(m_window, S(6), S(folder ? 9 : 5) + "\n" + name + " ?",
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    bool deleteFiles = false;
    if (folder) {
        if (!folder->Parent && m_session.tree().Folders.size() <= 1) {
            QMessageBox::critical(m_window, S(3), S(8));
            return;
        }
        if (!folder->Children.empty()) {
            const auto answer = QMessageBox::question(m_window, S(6), S(7) + " ?",
                                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            if (answer != QMessageBox::Yes && answer != QMessageBox::No) return;
            deleteFiles = answer == QMessageBox::Yes;
        }
    } else if (auto* project = dynamic_cast<TDClass*>(node); project && HasStoredFiles(*project)) {
        deleteFiles = QMessageBox::question(m_window, S(6), S(7) + " ?", QMessageBox::Yes | QMessageBox::No) ==
                      QMessageBox::Yes;
    }

    const std::vector<TDClass*> projects = ProjectsOf(*node);
    for (TDClass* project : projects)
        if (ProjectLeaving) ProjectLeaving(*project);
    if (deleteFiles) DeleteFilesOf(projects);
    // A cut Project whose files stay keeps its list of them: pasted again (it
    // keeps its identifier) it still knows where its files are.
    for (TDClass* project : projects) {
        if (fromCut && !deleteFiles) {
            project->SaveSiteMap();
        } else {
            project->DeleteSiteMap();
            ForgetProjectPages(QString::fromStdString(DataDir()), QString::number(project->IID));
        }
    }

    // The next sibling is selected, else the previous one, else the parent.
    TDContainer* parent = ProjectTreeModel::ParentFolder(node);
    const QModelIndex index = m_model->IndexOf(node);
    QModelIndex next = index.sibling(index.row() + 1, 0);
    if (!next.isValid()) next = index.sibling(index.row() - 1, 0);
    TDVClass* select = next.isValid() ? m_model->NodeOf(next) : parent;
    // Freed here (a folder with everything in it), or once the engine has
    // let go of it: a stopped page parse still reads its Project until it ends.
    std::unique_ptr<TDVClass> taken = m_model->TakeNode(node);
    if (EngineIdle && !EngineIdle()) m_deleted.push_back(std::move(taken));
    m_tree->SelectNode(select);
    UpdateStates();
    if (StatesChanged) StatesChanged();
}

void ProjectCommands::ReleaseDeleted() {
    if (!m_deleted.empty() && (!EngineIdle || EngineIdle())) m_deleted.clear();
}

// Files that another Project stored under the same directory lists stay,
// so deleting one Project never takes away what another one shows.
void ProjectCommands::DeleteFilesOf(const std::vector<TDClass*>& projects) {
    const std::set<const TDClass*> leaving(projects.begin(), projects.end());
    for (TDClass* project : projects) {
        if (!HasStoredFiles(*project)) continue;
        const std::string root = CleanLocalRoot(FolderDir(project->FolderNode));
        std::vector<TDClass*> sharing;
        for (const auto& top : m_session.tree().Folders) {
            for (TDClass* other : ProjectsOf(*top))
                if (!leaving.count(other) && CleanLocalRoot(FolderDir(other->FolderNode)) == root)
                    sharing.push_back(other);
        }
        DeleteStoredFilesCall call;
        call.Files = project->GetSiteMap().ToVector();
        call.Root = root;
        call.KeptByOther = [&sharing](const std::string& file) {
            for (TDClass* other : sharing)
                if (other->GetSiteMap().Contains(file)) return true;
            return false;
        };
        call.Progress = Gauge;
        const DeletedFilesCount count = DeleteStoredFiles(call);
        if (Gauge) Gauge(-1);
        project->ClearSiteMap();
        if (Log && count.Refused > 0)
            Log(tr("%1 of the files listed for Project \"%2\" lie outside its download directory %3 and were left "
                   "alone.")
                    .arg(count.Refused)
                    .arg(QString::fromStdString(project->Caption), QString::fromStdString(root)));
        if (Log && count.Shared > 0)
            Log(tr("%1 files of Project \"%2\" stay because another Project in %3 lists them too.")
                    .arg(count.Shared)
                    .arg(QString::fromStdString(project->Caption), QString::fromStdString(root)));
    }
}

}  // namespace quarrow::gui
