// Project mode of the site map: the tree of one Project's list of stored
// files. The list is read once into the top node's waiting entries; a
// folder places its own (files as nodes, subfolders with their entries
// waiting in turn) when it is first shown, expanded, counted or walked
// through, so the work done is that of the folders a user opens.
#include "gui/sitemap/dir_tree_model.h"

#include "config/settings.h"
#include "gui/sitemap/folder_entries.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

namespace quarrow::gui {

namespace {

// Progress is reported every this many entries, and for folders of at least
// as many: a gauge redrawn per entry would cost more than the placing
// itself, and one shown for a small folder would only flicker.
constexpr int kProgressStep = 4096;

// From this many files in a folder on, whether they are on the disk is
// asked off the window's thread.
constexpr std::size_t kCheckLaterFrom = 1000;

// Skips the separators at from (a doubled "/" makes no empty folder).
int SkipSeparators(const QString& line, int from, int end) {
    while (from < end && line[from] == QLatin1Char('/')) ++from;
    return from;
}

}  // namespace

int TDirTreeModel::BaseIndex(const std::string& dir) {
    for (std::size_t i = 0; i < m_bases.size(); ++i)
        if (m_bases[i].local == dir) return static_cast<int>(i);
    m_bases.push_back({dir, QString::fromStdString(dir)});
    return static_cast<int>(m_bases.size()) - 1;
}

bool TDirTreeModel::ParseProjectEntry(int entry, TPendingFile& file) {
    const QString& line = (*m_projectFiles)[entry];
    int end = line.indexOf(QLatin1Char('\t'));
    if (end < 0) end = static_cast<int>(line.size());
    const QStringView name = QStringView(line).left(end);
    int base = -1;
    if (!m_directory.empty() && name.startsWith(m_bases.front().shown)) {
        base = 0;
    } else {
        if (!LastMapBase.empty()) {
            const int last = BaseIndex(LastMapBase);
            if (name.startsWith(m_bases[static_cast<std::size_t>(last)].shown)) base = last;
        }
        if (base < 0) {
            LastMapBase.clear();
            for (std::string dir : DownloadDirs) {
                if (!dir.empty() && dir.back() != '/') dir += '/';
                if (dir.empty() || !name.startsWith(QString::fromStdString(dir))) continue;
                LastMapBase = dir;
                base = BaseIndex(dir);
                break;
            }
        }
        if (base < 0) return false;
    }
    file = {entry, base, static_cast<int>(m_bases[static_cast<std::size_t>(base)].shown.size()), end};
    return true;
}

void TDirTreeModel::FillFromProject(TDirNode* top) {
    m_bases.clear();
    m_bases.push_back({m_directory, QString::fromStdString(m_directory)});
    const int count = static_cast<int>(m_projectFiles->size());
    top->pending.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (i % kProgressStep == 0) Progress(i, count - 1);
        TPendingFile file;
        if (ParseProjectEntry(i, file)) top->pending.push_back(file);
    }
    Progress(-1, -1);
    top->listed = false;
    ListProjectFolder(top, false);
}

void TDirTreeModel::ListProjectFolder(TDirNode* node, bool announce) {
    std::vector<TPendingFile> pending = std::move(node->pending);
    node->pending = {};
    node->listed = true;
    const QStringList& lines = *m_projectFiles;
    const int total = static_cast<int>(pending.size());
    const bool report = total >= kProgressStep;

    // Each entry's next part: a folder it lies in, or its own name.
    struct Named {
        QString name;
        TPendingFile file;
    };
    std::vector<Named> files;
    std::vector<std::pair<QString, std::vector<TPendingFile>>> folders;
    QHash<QString, std::size_t> folderAt;
    // The list is sorted, so entries of one folder mostly follow each other:
    // the last folder met is tried before the table.
    std::size_t lastFolder = 0;
    for (int k = 0; k < total; ++k) {
        if (report && k % kProgressStep == 0) Progress(k, total - 1);
        const TPendingFile& p = pending[static_cast<std::size_t>(k)];
        if (p.entry >= lines.size()) continue;
        const QString& line = lines[p.entry];
        const int from = SkipSeparators(line, p.from, p.end);
        const int slash = line.indexOf(QLatin1Char('/'), from);
        if (slash < 0 || slash >= p.end) {
            QString name = line.mid(from, p.end - from);
            if (!name.isEmpty() && !HiddenInSiteMap(name)) files.push_back({std::move(name), p});
            continue;
        }
        const QStringView part = QStringView(line).mid(from, slash - from);
        if (folders.empty() || folders[lastFolder].first != part) {
            QString name = part.toString();
            if (HiddenInSiteMap(name)) continue;
            auto at = folderAt.constFind(name);
            if (at == folderAt.constEnd()) {
                at = folderAt.insert(name, folders.size());
                folders.push_back({std::move(name), {}});
            }
            lastFolder = at.value();
        }
        folders[lastFolder].second.push_back({p.entry, p.base, slash + 1, p.end});
    }
    pending = {};

    // Files gone from the disk are left out, and folders gone with them. A
    // folder of many files shows them at once: whether they are still there
    // is asked off the window's thread, and those found gone leave after.
    const auto baseDir = [this](int base) -> const std::string& {
        return m_bases[static_cast<std::size_t>(base)].local;
    };
    const std::string relative = NodePath(node);
    std::vector<std::unique_ptr<TFolderEntries>> disk(m_bases.size());
    const auto holds = [&](int base, const QString& name, bool folder) {
        auto& entries = disk[static_cast<std::size_t>(base)];
        if (!entries) entries = std::make_unique<TFolderEntries>(baseDir(base) + relative);
        return entries->Holds(name, folder);
    };
    std::vector<std::vector<QString>> checkLater;
    if (files.size() >= kCheckLaterFrom) {
        checkLater.resize(m_bases.size());
        for (const Named& f : files) checkLater[static_cast<std::size_t>(f.file.base)].push_back(f.name);
    } else {
        std::erase_if(files, [&](const Named& f) { return !holds(f.file.base, f.name, false); });
    }
    std::erase_if(folders, [&](const auto& folder) {
        return std::none_of(folder.second.begin(), folder.second.end(),
                            [&](const TPendingFile& p) { return holds(p.base, folder.first, true); });
    });
    disk.clear();

    // The list is sorted by its full names, so the files of one folder
    // mostly come in order already.
    const auto before = [](const Named& a, const Named& b) { return SiteMapNameBefore(a.name, b.name); };
    if (!std::is_sorted(files.begin(), files.end(), before)) std::stable_sort(files.begin(), files.end(), before);
    std::sort(folders.begin(), folders.end(),
              [](const auto& a, const auto& b) { return SiteMapNameBefore(a.first, b.first); });

    const bool servers = node->parent == m_root.get();
    std::vector<std::unique_ptr<TDirNode>> kids;
    kids.reserve(folders.size() + files.size());
    for (auto& [name, below] : folders) {
        auto child = std::make_unique<TDirNode>();
        child->name = std::move(name);
        child->folder = true;
        child->listed = false;
        child->image = servers ? kImageServer : kImageFolder;
        child->pending = std::move(below);
        kids.push_back(std::move(child));
    }
    for (Named& f : files) {
        // The same path listed twice (under two download directories) is one
        // node; Directory stays its directory once it has been given it.
        const std::string& base = f.file.base == 0 ? std::string() : baseDir(f.file.base);
        TDirNode* same =
            !kids.empty() && !kids.back()->folder && kids.back()->name == f.name ? kids.back().get() : nullptr;
        if (same) {
            same->entry = f.file.entry;
            if (!same->baseDir.empty()) same->baseDir = base;
            continue;
        }
        auto child = std::make_unique<TDirNode>();
        child->name = std::move(f.name);
        child->entry = f.file.entry;
        child->baseDir = base;
        kids.push_back(std::move(child));
    }
    if (report) Progress(-1, -1);

    if (kids.empty()) {
        // Nothing of it is on the disk any more: the folder goes, as a
        // folder of the disk that has gone does.
        if (node->parent && node->parent != m_root.get())
            QMetaObject::invokeMethod(
                this, [this, gone = QPersistentModelIndex(IndexOf(node))] { RemoveNode(gone); }, Qt::QueuedConnection);
        return;
    }
    const int rows = static_cast<int>(kids.size());
    // A folder not listed has no children yet: a file stored into it lists it first.
    if (announce) beginInsertRows(IndexOf(node), 0, rows - 1);
    node->children = std::move(kids);
    for (int row = 0; row < rows; ++row) {
        TDirNode* child = node->children[static_cast<std::size_t>(row)].get();
        child->parent = node;
        child->row = row;
    }
    if (announce) endInsertRows();
    if (!checkLater.empty()) CheckFilesLater(relative, std::move(checkLater));
}

void TDirTreeModel::CheckFilesLater(const std::string& relative, std::vector<std::vector<QString>> namesByBase) {
    std::vector<std::pair<std::string, std::vector<QString>>> folders;
    for (std::size_t base = 0; base < namesByBase.size(); ++base)
        if (!namesByBase[base].empty())
            folders.emplace_back(m_bases[base].local + relative, std::move(namesByBase[base]));
    // The answer goes through the application object, which outlives the
    // model; the model is asked for only if it is still there.
    QThreadPool::globalInstance()->start(
        [folders = std::move(folders), relative, generation = m_generation, model = QPointer<TDirTreeModel>(this)] {
            std::vector<QString> gone;
            for (const auto& [path, names] : folders) {
                const TFolderEntries entries(path);
                for (const QString& name : names)
                    if (!entries.Holds(name, false)) gone.push_back(name);
            }
            if (gone.empty()) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [model, relative, generation, gone = std::move(gone)] {
                    if (model) model->DropGoneFiles(generation, relative, gone);
                },
                Qt::QueuedConnection);
        });
}

void TDirTreeModel::DropGoneFiles(int generation, const std::string& relative, const std::vector<QString>& gone) {
    if (generation != m_generation || m_root->children.empty()) return;
    TDirNode* folder = m_root->children.front().get();
    for (const QString& part : QString::fromStdString(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (!(folder = Child(folder, part, true))) return;
    // Still gone now (a download may have stored one again meanwhile); taken
    // out from the last row up, a run of neighbours at a time.
    std::vector<int> rows;
    for (const QString& name : gone) {
        const TDirNode* file = Child(folder, name, false);
        std::error_code error;
        if (file && !std::filesystem::is_regular_file(FullName(file), error)) rows.push_back(RowOf(file));
    }
    std::sort(rows.begin(), rows.end(), std::greater<>());
    const QModelIndex parent = IndexOf(folder);
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] - 1) ++j;
        const int first = rows[j - 1], last = rows[i];
        beginRemoveRows(parent, first, last);
        folder->children.erase(folder->children.begin() + first, folder->children.begin() + last + 1);
        endRemoveRows();
        i = j;
    }
    if (folder->children.empty() && folder->parent != m_root.get()) RemoveNode(QPersistentModelIndex(IndexOf(folder)));
}

void TDirTreeModel::ListOnDemand(const TDirNode* node) const {
    // The rows of a folder not listed yet were never counted by anyone: they
    // are placed now without an insert, as if they had always been there.
    if (m_mapMode == 0 && node->folder && !node->listed && m_projectFiles)
        const_cast<TDirTreeModel*>(this)->ListProjectFolder(const_cast<TDirNode*>(node), false);
}

bool TDirTreeModel::PendingHolds(const TDirNode* node, const QString& text, Qt::CaseSensitivity cs) const {
    if (!m_projectFiles) return false;
    for (const TPendingFile& p : node->pending)
        if (p.entry < m_projectFiles->size() &&
            QStringView((*m_projectFiles)[p.entry]).mid(p.from, p.end - p.from).contains(text, cs))
            return true;
    return false;
}

TDirNode* TDirTreeModel::AddProjectFile(int entry) {
    if (!m_projectFiles || entry < 0 || entry >= m_projectFiles->size() || m_root->children.empty()) return nullptr;
    TPendingFile file;
    if (!ParseProjectEntry(entry, file)) return nullptr;
    const QString& line = (*m_projectFiles)[entry];
    std::error_code error;
    if (!std::filesystem::is_regular_file(line.left(file.end).toStdString(), error)) return nullptr;

    // Down the path, placing the waiting entries of each folder passed
    // first, so that the file is not placed twice.
    TDirNode* node = m_root->children.front().get();
    for (int from = file.from;;) {
        if (!node->listed) ListProjectFolder(node, true);
        from = SkipSeparators(line, from, file.end);
        const int slash = line.indexOf(QLatin1Char('/'), from);
        if (slash < 0 || slash >= file.end) {
            TDirNode* added = AddNode(node, line.mid(from, file.end - from), false);
            if (!added) return nullptr;
            // Directory stays the node's directory once it has been given it.
            const bool fresh = added->entry < 0;
            if (file.base == 0) added->baseDir.clear();
            else if (fresh || !added->baseDir.empty())
                added->baseDir = m_bases[static_cast<std::size_t>(file.base)].local;
            added->entry = entry;
            // The picture again, the entry may bring a type now; a row that
            // has never been shown has none to redraw.
            if (added->image != 0) {
                added->image = 0;
                const QModelIndex index = IndexOf(added);
                emit dataChanged(index, index, {Qt::DecorationRole});
            }
            return added;
        }
        const bool servers = node->parent == m_root.get();
        node = AddNode(node, line.mid(from, slash - from), true);
        if (!node) return nullptr;
        if (node->image == 0) node->image = servers ? kImageServer : kImageFolder;
        from = slash + 1;
    }
}

}  // namespace quarrow::gui
