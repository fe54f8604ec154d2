// Delete and Find on the Map tab, and the selected file that Browse, View In
// and Edit In open.
#include "config/ui_strings.h"
#include "gui/sitemap/map_tab.h"
#include "platform/paths.h"
#include "search/forget_pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <filesystem>

namespace fs = std::filesystem;

namespace quarrow::gui {

namespace {

QString S(int n) { return QString::fromStdString(UIString(n)); }

// Every node after start in tree order (start itself excluded; all nodes
// from the top without it), depth first, children after their parent.
TDirNode* NextNode(TDirNode* node, TDirNode* root) {
    if (!node->children.empty()) return node->children.front().get();
    for (TDirNode* up = node; up && up != root; up = up->parent) {
        TDirNode* parent = up->parent;
        const auto next = static_cast<std::size_t>(TDirTreeModel::RowOf(up) + 1);
        if (parent && next < parent->children.size()) return parent->children[next].get();
    }
    return nullptr;
}

}  // namespace

TDirNode* TMapTab::SelectedFileNode() const {
    TDirNode* node = m_map->SelectedNode();
    // The top node (the Project or "Web Sites") is no file of the disk.
    if (!node || !node->parent || node->parent == m_map->Model().Root()) return nullptr;
    return node;
}

QString TMapTab::SelectedFileName() const {
    const TDirNode* node = SelectedFileNode();
    return node ? NodeFileName(node) : QString();
}

void TMapTab::mpDeleteClick(bool confirm) {
    TDirNode* node = SelectedFileNode();
    if (!node) return;
    std::string path = m_map->NodePath(node);
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty()) return;
    if (confirm && QMessageBox::question(this, S(6), S(5) + "\n" + QString::fromStdString(path) + " ?",
                                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const std::string base = node->baseDir.empty() ? m_map->Directory() : node->baseDir;
    QString full = QString::fromStdString(base);
    if (!full.endsWith('/')) full += '/';
    full += QString::fromStdString(path);
    // A folder goes with everything in it; a missing one is no error.
    const QString dataDir = QString::fromStdString(DataDir());
    if (QFileInfo(full).isDir()) {
        QDir(full).removeRecursively();
        ForgetStoredPagesUnder(dataDir, full);
    } else {
        QFile::remove(full);
        ForgetStoredPages(dataDir, {full});
    }
    QFile::remove(full + ".primary");
    m_map->Model().RemoveNode(QPersistentModelIndex(m_map->Model().IndexOf(node)));
}

std::string TMapTab::FindOnDisk(const std::string& folder, const QString& text, Qt::CaseSensitivity cs) const {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const QString name = QString::fromStdString(it->path().filename().string());
        if (HiddenInSiteMap(name)) continue;
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError) && !it->is_symlink(typeError);
        const std::string path = folder + it->path().filename().string() + (isFolder ? "/" : "");
        if (name.contains(text, cs)) return path;
        if (isFolder) {
            std::string below = FindOnDisk(path, text, cs);
            if (!below.empty()) return below;
        }
    }
    return {};
}

bool TMapTab::FindNext(const QString& text, bool matchCase) {
    TDirTreeModel& model = m_map->Model();
    TDirNode* root = model.Root();
    if (root->children.empty() || text.isEmpty()) return false;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    TDirNode* selected = m_map->SelectedNode();
    TDirNode* node = selected ? NextNode(selected, root) : root->children.front().get();
    for (; node; node = NextNode(node, root)) {
        if (model.data(model.IndexOf(node), Qt::DisplayRole).toString().contains(text, cs)) break;
        if (!node->folder || node->listed) continue;
        // A folder of the disk not read yet: its files are looked for there.
        if (m_map->MapMode != 0) {
            const std::string hit = FindOnDisk(model.FullName(node), text, cs);
            if (hit.empty()) continue;
            node = model.FindNode(hit);
            if (node) break;
        } else if (model.PendingHolds(node, text, cs)) {
            // A folder of the Project not placed yet that holds a hit is
            // placed, and the walk goes on into it.
            model.FillChildren(node, false);
        }
    }
    if (!node) return false;
    m_map->RevealNode(node);
    return true;
}

}  // namespace quarrow::gui
