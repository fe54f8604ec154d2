// Cut, copy and paste through the object text on the clipboard, and drag
// and drop inside the tree.
#include "gui/projects/project_commands.h"

#include "engine/urls/url_mapping.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "shell/program_session.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>

namespace quarrow::gui {

void ProjectCommands::tbCopyClick() {
    TDVClass* node = m_tree->CurrentNode();
    if (!node) return;
    QGuiApplication::clipboard()->setText(ProjectTreeModel::ObjectText({node}));
    UpdatePaste();
}

// The question about the stored files is still asked.
void ProjectCommands::tbCutClick() {
    if (!m_tree->CurrentNode()) return;
    tbCopyClick();
    miEDeleteClick(true);
}

bool ProjectCommands::TreeUsesIID(int iid) const {
    for (const auto& top : m_session.tree().Folders)
        if (top->FindProject(iid)) return true;
    return false;
}

// A Project pasted back into the tree it came from (a copy) gets a new
// identifier; one cut and pasted keeps its own.
void ProjectCommands::GiveFreeIID(TDClass& project, std::set<int>& taken) {
    if (project.IID <= 0 || TreeUsesIID(project.IID) || taken.count(project.IID)) project.IID = m_session.NewProjectIID();
    else NoteIID(project.IID);
    taken.insert(project.IID);
}

void ProjectCommands::tbPasteClick() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    const std::string bytes = text.toStdString();
    if (!TClpStream::LooksLikeObjectText(bytes)) {
        AddUrlProject(text);
        return;
    }
    // A copied folder may be longer than the clipboard stream reads; the
    // same text read whole loses nothing of it.
    std::unique_ptr<TAnStream> stream;
    if (bytes.size() > TClpStream::kMaxText) stream = std::make_unique<TTextStream>(bytes);
    else stream = std::make_unique<TClpStream>(bytes);
    stream->SetLenientIntegers(true);
    // A copied folder carries the objects of unknown types it holds: they stay with it.
    stream->SetKeepUnknownObjects(true);
    TDContainer* target = TargetFolder();
    if (!target) return;
    const bool inside = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    std::set<int> taken;
    TDVClass* last = nullptr;
    while (!stream->AtEnd()) {
        std::unique_ptr<TClass> object = stream->ReadObject();
        if (std::string unknown; !object && stream->TakeKeptObject(unknown))
            stream->AddProblem("an object of unknown type outside a folder is not pasted");
        if (auto project = TakeAs<TDClass>(object)) {
            GiveFreeIID(*project, taken);
            last = project.get();
            InsertSelected(target, std::move(project));
        } else if (auto folder = TakeAs<TDContainer>(object)) {
            folder->ForEachNode([&](TDVClass& node) {
                if (auto* p = dynamic_cast<TDClass*>(&node)) GiveFreeIID(*p, taken);
            });
            TDContainer* raw = folder.get();
            InsertSelected(inside ? target : nullptr, std::move(folder));
            m_tree->expand(m_model->IndexOf(raw));
            last = raw;
            target = raw;  // what follows the folder in the text goes into it
        }
    }
    if (last) m_tree->SelectNode(last);
    if (!stream->Problems().empty()) {
        QStringList problems;
        for (const std::string& problem : stream->Problems()) problems << QString::fromStdString(problem);
        if (Log) for (const QString& problem : problems) Log(tr("Paste: %1").arg(problem));
        QMessageBox::warning(m_window, tr("Paste"),
                             tr("Part of the pasted text could not be read:\n%1").arg(problems.join('\n')));
    }
    m_tree->setFocus();
    UpdateStates();
    if (StatesChanged) StatesChanged();
}

// A Project may land on any node; a folder on a folder, or on a Project
// with Ctrl when sub-folders are allowed. Nothing lands on itself or inside itself.
bool ProjectCommands::CanDrop(const TDVClass* dragged, const TDVClass* target, bool ctrl) const {
    if (!dragged || !target || dragged == target) return false;
    for (TDContainer* above = ProjectTreeModel::ParentFolder(target); above; above = above->Parent)
        if (above == dragged) return false;
    if (dynamic_cast<const TDClass*>(dragged)) return true;
    if (dynamic_cast<const TDContainer*>(target)) return true;
    return ctrl && SubFoldersAllowed();
}

void ProjectCommands::DropNode(TDVClass* dragged, TDVClass* target, bool ctrl) {
    if (!CanDrop(dragged, target, ctrl)) return;
    auto* targetFolder = dynamic_cast<TDContainer*>(target);
    auto* targetProject = dynamic_cast<TDClass*>(target);
    const int targetRow = m_model->IndexOf(target).row();
    const std::vector<TDClass*> moved = ProjectsOf(*dragged);
    std::vector<std::string> rootsBefore;
    for (TDClass* project : moved) rootsBefore.push_back(CleanLocalRoot(FolderDir(project->FolderNode)));
    const bool nest = dynamic_cast<TDClass*>(dragged) || (ctrl && SubFoldersAllowed());
    if (nest) {
        // Into a folder at its end, or just before a Project in that Project's folder.
        if (targetFolder) m_model->MoveNode(dragged, targetFolder, -1);
        else m_model->MoveNode(dragged, targetProject->FolderNode, targetRow);
    } else {
        // A folder onto a folder: beside it, just before it, at its level.
        m_model->MoveNode(dragged, targetFolder->Parent, targetRow);
    }
    // Stored files do not move with their Project: say where they stay.
    for (size_t i = 0; i < moved.size(); ++i) {
        const std::string now = CleanLocalRoot(FolderDir(moved[i]->FolderNode));
        if (Log && now != rootsBefore[i] && !moved[i]->GetSiteMap().Empty())
            Log(tr("The files stored for Project \"%1\" stay in %2; its next download stores under %3.")
                    .arg(QString::fromStdString(moved[i]->Caption), QString::fromStdString(rootsBefore[i]),
                         QString::fromStdString(now)));
    }
    m_tree->SelectNode(dragged);
    UpdateStates();
    if (StatesChanged) StatesChanged();
}

}  // namespace quarrow::gui
