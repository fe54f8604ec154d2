/*
 * Folds this process's changes to the Project tree into result, the tree as the file now holds it,
 * changing result in place. base is a snapshot of the tree as this process read it, and oursNow a
 * snapshot of it now; comparing them tells what we changed, while ours supplies the live folders
 * and Projects. Merger::Run first maps each of our folders to a result folder. It then adds,
 * updates and moves Projects, removes what we deleted, and reorders children where our order
 * changed, each step using that folder map. MergeProjectKeys does the three-way merge of a single
 * Project's stored keys.
 */
#include "projects/tree_merge.h"

#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace quarrow {

namespace {

using KeyLines = std::vector<std::pair<std::string_view, std::string_view>>;

// The key lines of a stored form; the "[Object]" line has no key.
KeyLines splitKeys(std::string_view text) {
    KeyLines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        // The split is at the first '=', so "B=x=y" gives key B and value "x=y"; lines without
        // '=', such as "[Object]", are dropped.
        if (eq != std::string_view::npos) lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        // Skips the CR LF; after a last line without one, start passes the end and the loop stops.
        start = end + 2;
    }
    return lines;
}

// Returns the first match, or null when the key is missing, which MergeProjectKeys treats as a
// value of its own.
const std::string_view* findKey(const KeyLines& lines, std::string_view key) {
    for (const auto& line : lines)
        if (line.first == key) return &line.second;
    return nullptr;
}

void readKeysInto(TDClass& project, const std::string& keys) {
    TTextStream stream(keys);
    stream.SetLenientIntegers(true);
    stream.ReadObject(&project);
}

template <class T>
void reorder(std::vector<std::unique_ptr<T>>& list, const std::map<const void*, int>& rank) {
    // Only ranked items move, and only among the slots they already hold; unranked ones keep their
    // places. With [A, x, B] and ranks B 0, A 1, slots 0 and 2 get B and A, giving [B, x, A].
    std::vector<size_t> places;
    std::vector<std::unique_ptr<T>> known;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!rank.count(list[i].get())) continue;
        places.push_back(i);
        known.push_back(std::move(list[i]));
    }
    std::stable_sort(known.begin(), known.end(),
                     [&rank](const auto& a, const auto& b) { return rank.at(a.get()) < rank.at(b.get()); });
    for (size_t k = 0; k < places.size(); ++k) list[places[k]] = std::move(known[k]);
}

class Merger {
public:
    Merger(const TreeSnapshot& base, ProjectTree& ours, const TreeSnapshot& oursNow, ProjectTree& result)
        : m_base(base), m_ours(ours), m_now(oursNow), m_result(result) {}

    void Run() {
        // Parents come before their children in m_oursFolders, which placeFolders needs to find a
        // parent's place before its children's.
        ForEachFolder(m_ours, [this](TDContainer& folder, const FolderPath& path) {
            m_oursFolders.push_back(&folder);
            m_oursPath[&folder] = path;
        });
        // Indexes every Project of the result by IID; later steps look theirs up here and keep the
        // index current as Projects are added or removed.
        ForEachFolder(m_result, [this](TDContainer& folder, const FolderPath&) {
            for (const auto& child : folder.Children)
                if (auto* p = dynamic_cast<TDClass*>(child.get())) m_resultProjects.emplace(p->IID, p);
        });
        placeFolders();
        mergeProjects();
        removeDeleted();
        applyOrders();
    }
    bool Renumbered() const { return m_renumbered; }

private:
    // Paths are names joined by "\x1f" with a leading one; "\x1fA\x1fB" gives "B", and a path
    // without a separator is returned whole.
    static std::string lastPart(const FolderPath& path) { return path.substr(path.rfind('\x1f') + 1); }

    TDContainer* createFolder(const TDContainer& like) {
        auto made = std::make_unique<TDContainer>();
        made->AssignSettings(like);
        TDContainer* folder = nullptr;
        // The parent's place must exist already; ensurePlace creates folders from the top down to
        // keep that so.
        if (like.Parent) {
            folder = static_cast<TDContainer*>(m_place[like.Parent]->AddChild(std::move(made)));
        } else {
            m_result.Folders.push_back(std::move(made));
            folder = m_result.Folders.back().get();
        }
        m_claimed.insert(folder);
        return folder;
    }

    // The result's folder for one of ours, made (with the folders above it) when missing.
    TDContainer* ensurePlace(const TDContainer* folder) {
        std::vector<const TDContainer*> chain;
        // Walks up to the nearest folder that has a place (m_place[] adds null entries on the
        // way), then creates the missing ones from the top down.
        for (const TDContainer* f = folder; f && !m_place[f]; f = f->Parent) chain.push_back(f);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) m_place[*it] = createFolder(**it);
        return m_place[folder];
    }

    void placeFolders() {
        for (TDContainer* folder : m_oursFolders) {
            const FolderPath& path = m_oursPath[folder];
            // A parent without a place is one we read that is gone from result; nothing under it
            // is looked up by name.
            const bool parentThere = !folder->Parent || m_place[folder->Parent];
            TDContainer* existing =
                parentThere ? FindChildFolder(m_result, folder->Parent ? m_place[folder->Parent] : nullptr, lastPart(path))
                            : nullptr;
            // Two of our folders with the same name are never matched to one result folder.
            if (existing && m_claimed.count(existing)) existing = nullptr;
            const auto baseIt = m_base.Folders.find(path);
            if (baseIt != m_base.Folders.end()) {
                // A folder we read: our changes to its settings; gone when another process deleted it.
                m_place[folder] = existing;
                if (!existing) continue;
                m_claimed.insert(existing);
                // Only settings we changed since reading overwrite theirs; the others keep the
                // other process's values.
                if (folder->Levl != baseIt->second.Levl) existing->Levl = folder->Levl;
                if (folder->Dir != baseIt->second.Dir) existing->Dir = folder->Dir;
            } else if (existing && existing->Levl == folder->Levl && existing->Dir == folder->Dir) {
                m_place[folder] = existing;  // the same folder, made by another process too
                m_claimed.insert(existing);
            } else {
                // Ours; beside a namesake with other settings, so no Project is cut off from its files.
                m_place[folder] = nullptr;
                // With no place, ensurePlace creates this folder, and any missing above it, as a
                // new sibling.
                ensurePlace(folder);
            }
        }
    }

    void mergeProjects() {
        std::set<int> seen;
        for (TDContainer* folder : m_oursFolders) {
            for (const auto& child : folder->Children) {
                auto* project = dynamic_cast<TDClass*>(child.get());
                if (!project || !seen.insert(project->IID).second) continue;
                const auto nowIt = m_now.Projects.find(project->IID);
                // Not in our current snapshot means we deleted it, which removeDeleted handles.
                if (nowIt == m_now.Projects.end()) continue;
                const TreeSnapshot::ProjectState& now = nowIt->second;
                const auto baseIt = m_base.Projects.find(project->IID);
                if (baseIt == m_base.Projects.end()) {
                    addProject(*project, *folder, now.Keys);
                    continue;
                }
                const bool changed = baseIt->second.Keys != now.Keys;
                const bool moved = baseIt->second.Folder != now.Folder;
                const auto resultIt = m_resultProjects.find(project->IID);
                // Either nothing of ours is to be brought in, or another process deleted the
                // Project, in which case our changes are dropped.
                if ((!changed && !moved) || resultIt == m_resultProjects.end()) continue;
                TDClass* theirs = resultIt->second;
                if (changed) {
                    const std::string theirKeys = ProjectKeys(*theirs);
                    // If the other process left the keys as read, ours are taken whole; otherwise
                    // each key is merged. Base Caption=A, ours Caption=B, theirs Caption=A gives B
                    // without merging.
                    readKeysInto(*theirs, theirKeys == baseIt->second.Keys
                                              ? now.Keys
                                              : MergeProjectKeys(baseIt->second.Keys, now.Keys, theirKeys));
                }
                if (moved) {
                    // Moved into the place of our folder; ensurePlace recreates that folder if
                    // another process deleted it.
                    TDContainer* target = ensurePlace(folder);
                    if (theirs->FolderNode != target && theirs->FolderNode)
                        target->AddChild(theirs->FolderNode->TakeChild(theirs));
                }
            }
        }
    }

    void addProject(TDClass& project, const TDContainer& folder, const std::string& keys) {
        std::string stored = keys;
        // The IID is already used in result, so our Project gets a fresh IID, its stored keys are
        // rewritten with it, and Renumbered reports it.
        if (m_resultProjects.count(project.IID)) {
            project.IID = AllocateIID();
            stored = ProjectKeys(project);
            m_renumbered = true;
        }
        // The result gets a copy built from the stored text, not our object; a null copy leaves
        // the Project out.
        std::unique_ptr<TDClass> copy = ProjectFromKeys(stored);
        if (!copy) return;
        TDContainer* target = ensurePlace(&folder);
        m_resultProjects[project.IID] = static_cast<TDClass*>(target->AddChild(std::move(copy)));
    }

    TDContainer* findByPath(const FolderPath& path) const {
        TDContainer* folder = nullptr;
        // Paths start with the separator, so "\x1fA\x1fB" finds A at the top and B inside it; the
        // empty path finds nothing.
        size_t start = 1;  // after the leading separator
        while (start <= path.size()) {
            size_t end = path.find('\x1f', start);
            if (end == std::string::npos) end = path.size();
            folder = FindChildFolder(m_result, folder, path.substr(start, end - start));
            if (!folder) return nullptr;
            start = end + 1;
        }
        return folder;
    }

    void removeDeleted() {
        // A Project in base and missing from our current snapshot is one we deleted; it is taken
        // out of result if it is still in a folder there.
        for (const auto& [iid, state] : m_base.Projects) {
            if (m_now.Projects.count(iid)) continue;
            const auto it = m_resultProjects.find(iid);
            if (it == m_resultProjects.end() || !it->second->FolderNode) continue;
            it->second->FolderNode->TakeChild(it->second);
            m_resultProjects.erase(it);
        }
        // Deepest first, so that a folder emptied of its sub-folders goes too.
        std::vector<FolderPath> gone;
        for (const auto& [path, state] : m_base.Folders)
            if (!path.empty() && !m_now.Folders.count(path)) gone.push_back(path);
        // Depth is the separator count: "\x1fA\x1fB" has 2 and is handled before "\x1fA".
        auto depth = [](const FolderPath& p) { return std::count(p.begin(), p.end(), '\x1f'); };
        std::stable_sort(gone.begin(), gone.end(), [&](const auto& a, const auto& b) { return depth(a) > depth(b); });
        for (const FolderPath& path : gone) {
            TDContainer* folder = findByPath(path);
            // A folder still holding children, possibly added by another process, or standing for
            // one of ours is kept.
            if (!folder || !folder->Children.empty() || m_claimed.count(folder)) continue;
            if (folder->Parent) {
                folder->Parent->TakeChild(folder);
            } else {
                auto& top = m_result.Folders;
                top.erase(std::remove_if(top.begin(), top.end(), [folder](const auto& f) { return f.get() == folder; }),
                          top.end());
            }
        }
    }

    // The result's node for one of our children, or null.
    const void* resultNodeOf(const TDVClass& child) {
        // Folders map through m_place and Projects by IID; a node with no counterpart gets no
        // rank, so reorder leaves it in place.
        if (auto* folder = dynamic_cast<const TDContainer*>(&child)) return m_place[folder];
        if (auto* project = dynamic_cast<const TDClass*>(&child)) {
            const auto it = m_resultProjects.find(project->IID);
            return it == m_resultProjects.end() ? nullptr : it->second;
        }
        return nullptr;
    }

    bool orderChanged(const FolderPath& path) const {
        const auto baseIt = m_base.Folders.find(path);
        const auto nowIt = m_now.Folders.find(path);
        // The empty path stands for the top level; a folder we deleted has no order to apply, and
        // one new since base always counts as changed.
        if (nowIt == m_now.Folders.end()) return false;
        return baseIt == m_base.Folders.end() || baseIt->second.Order != nowIt->second.Order;
    }

    void applyOrders() {
        if (orderChanged(FolderPath())) {
            std::map<const void*, int> rank;
            for (size_t i = 0; i < m_ours.Folders.size(); ++i)
                if (const void* node = resultNodeOf(*m_ours.Folders[i])) rank.emplace(node, static_cast<int>(i));
            reorder(m_result.Folders, rank);
        }
        for (TDContainer* folder : m_oursFolders) {
            TDContainer* target = m_place[folder];
            if (!target || !orderChanged(m_oursPath[folder])) continue;
            std::map<const void*, int> rank;
            for (size_t i = 0; i < folder->Children.size(); ++i)
                if (const void* node = resultNodeOf(*folder->Children[i])) rank.emplace(node, static_cast<int>(i));
            reorder(target->Children, rank);
        }
    }

    const TreeSnapshot& m_base;
    ProjectTree& m_ours;
    const TreeSnapshot& m_now;
    ProjectTree& m_result;
    std::vector<TDContainer*> m_oursFolders;  // every folder of ours, each before its children
    std::map<const TDContainer*, FolderPath> m_oursPath;
    std::map<const TDContainer*, TDContainer*> m_place;  // ours -> the result's; null: none (yet)
    std::set<const TDContainer*> m_claimed;              // result folders that stand for one of ours
    std::map<int, TDClass*> m_resultProjects;
    // Set when addProject had to give a Project a new IID.
    bool m_renumbered = false;
};

}  // namespace

std::string MergeProjectKeys(const std::string& base, const std::string& ours, const std::string& theirs) {
    const KeyLines b = splitKeys(base), o = splitKeys(ours), t = splitKeys(theirs);
    std::set<std::string_view> done;
    // The output always begins with the "[Object]" line, which splitKeys drops from the inputs.
    std::string out = "[Object]\r\n";
    auto put = [&out](std::string_view key, std::string_view value) {
        out.append(key).append("=").append(value).append("\r\n");
    };
    // A key is absent when its owner removed it (some keys are written only
    // when set), so absence counts as a value: a key we left as it was takes
    // the file's value or its absence, a key we changed or removed takes ours.
    for (const auto& [key, value] : o) {
        if (!done.insert(key).second) continue;
        const std::string_view* baseValue = findKey(b, key);
        const std::string_view* theirValue = findKey(t, key);
        // With base A=1: ours A=2 and theirs A=3 gives A=2; ours A=1 and theirs A=3 gives A=3;
        // ours A=1 with no A in theirs leaves A out.
        if (!baseValue || *baseValue != value) put(key, value);
        else if (theirValue) put(key, *theirValue);
    }
    for (const auto& [key, value] : t) {
        if (!done.insert(key).second) continue;
        // Keys in ours were handled above, so a key found here that is also in base was removed by
        // us: base B=1, no B in ours and theirs B=1 gives no B.
        if (!findKey(b, key)) put(key, value);  // set by the other process; one we removed stays removed
    }
    return out;
}

std::unique_ptr<TDClass> ProjectFromKeys(const std::string& keys) {
    TTextStream stream(keys);
    stream.SetLenientIntegers(true);
    std::unique_ptr<TClass> obj = stream.ReadObject();
    return TakeAs<TDClass>(obj);
}

bool MergeTreeChanges(const TreeSnapshot& base, ProjectTree& ours, const TreeSnapshot& oursNow, ProjectTree& result) {
    Merger merger(base, ours, oursNow, result);
    merger.Run();
    // result has been changed in place; the return tells whether any Project added to it got a new
    // IID.
    return merger.Renumbered();
}

}  // namespace quarrow
