#include "projects/tree_snapshot.h"

#include "projects/database.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"

#include <string_view>
#include <utility>

namespace quarrow {

namespace {

// Calls visit(folder, path part) for the folders among list, in order.
template <class List, class Visit>
void forChildFolders(const List& list, Visit&& visit) {
    std::map<std::string, int> seen;
    for (const auto& child : list)
        if (auto* folder = dynamic_cast<TDContainer*>(child.get())) visit(*folder, PathPart(folder->Caption, seen[folder->Caption]++));
}

template <class List>
TDContainer* findIn(const List& list, const std::string& part) {
    TDContainer* found = nullptr;
    forChildFolders(list, [&](TDContainer& folder, const std::string& p) {
        if (!found && p == part) found = &folder;
    });
    return found;
}

}  // namespace

std::string PathPart(const std::string& caption, int sameCaptionBefore) {
    return sameCaptionBefore == 0 ? caption : caption + '\x1e' + std::to_string(sameCaptionBefore);
}

std::string JoinFolderPath(const FolderPath& parent, const std::string& part) { return parent + '\x1f' + part; }

void ForEachFolder(const ProjectTree& tree, const std::function<void(TDContainer&, const FolderPath&)>& visit) {
    // An explicit stack keeps deep trees off the call stack.
    std::vector<std::pair<TDContainer*, FolderPath>> stack;
    auto pushChildren = [&stack](const auto& list, const FolderPath& parentPath) {
        std::vector<std::pair<TDContainer*, FolderPath>> level;
        forChildFolders(list, [&](TDContainer& folder, const std::string& part) {
            level.emplace_back(&folder, JoinFolderPath(parentPath, part));
        });
        for (auto it = level.rbegin(); it != level.rend(); ++it) stack.push_back(std::move(*it));
    };
    pushChildren(tree.Folders, FolderPath());
    while (!stack.empty()) {
        auto [folder, path] = std::move(stack.back());
        stack.pop_back();
        visit(*folder, path);
        pushChildren(folder->Children, path);
    }
}

TDContainer* FindChildFolder(const ProjectTree& tree, const TDContainer* parent, const std::string& part) {
    return parent ? findIn(parent->Children, part) : findIn(tree.Folders, part);
}

std::string ProjectKeys(TDClass& project) {
    TClpStream stream;
    stream.WriteObject(project);
    return stream.Text();
}

namespace {

// The folders and Projects of a stream text, each from its "[Object]" line
// to the next one. A value never holds a line end, so such a line is always
// a marker. Kept objects of unknown types are passed over: their first Type
// line is never "0" or "1", which is what folders and Projects are written with.
std::vector<std::string_view> splitObjects(std::string_view text) {
    constexpr std::string_view kMarker = "[Object]\r\n";
    std::vector<size_t> starts;
    for (size_t at = text.find(kMarker); at != std::string_view::npos; at = text.find(kMarker, at + 1))
        if (at == 0 || text.substr(at - 2, 2) == "\r\n") starts.push_back(at);
    std::vector<std::string_view> objects;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const std::string_view object = text.substr(starts[i], end - starts[i]);
        const std::string_view typeLine = object.substr(kMarker.size(), 8);
        if (typeLine == "Type=0\r\n" || typeLine == "Type=1\r\n") objects.push_back(object);
    }
    return objects;
}

}  // namespace

TreeSnapshot TakeSnapshot(const ProjectTree& tree) {
    TreeSnapshot snap;
    snap.Text = DatabaseText(tree);
    TreeSnapshot::FolderState& top = snap.Folders[FolderPath()];
    forChildFolders(tree.Folders, [&top](TDContainer&, const std::string& part) { top.Order.push_back("/" + part); });
    std::map<const TDContainer*, const FolderPath*> paths;
    ForEachFolder(tree, [&](TDContainer& folder, const FolderPath& path) {
        const auto placed = snap.Folders.emplace(path, TreeSnapshot::FolderState{});
        paths[&folder] = &placed.first->first;
        TreeSnapshot::FolderState& state = placed.first->second;
        state.Levl = folder.Levl;
        state.Dir = folder.Dir;
        std::map<std::string, int> seen;
        // Built by appending: GCC 12 at -O3 sees a false overlap in "/" + text (-Wrestrict).
        for (const auto& child : folder.Children) {
            std::string entry;
            if (auto* sub = dynamic_cast<TDContainer*>(child.get())) {
                entry.assign(1, '/');
                entry += PathPart(sub->Caption, seen[sub->Caption]++);
            } else if (auto* project = dynamic_cast<TDClass*>(child.get())) {
                entry.assign(1, '#');
                entry += std::to_string(project->IID);
            } else {
                continue;
            }
            state.Order.push_back(std::move(entry));
        }
    });
    // Each Project's stored form is cut from the whole text, whose objects
    // come in the order of a depth-first walk (a folder before its children).
    const std::vector<std::string_view> objects = splitObjects(snap.Text);
    size_t next = 0;
    for (const auto& folder : tree.Folders) {
        ++next;
        folder->ForEachNode([&](TDVClass& node) {
            const size_t index = next++;
            auto* project = dynamic_cast<TDClass*>(&node);
            if (!project || index >= objects.size() || !project->FolderNode) return;
            const auto path = paths.find(project->FolderNode);
            if (path == paths.end()) return;
            snap.Projects.emplace(project->IID, TreeSnapshot::ProjectState{*path->second, std::string(objects[index])});
        });
    }
    return snap;
}

}  // namespace quarrow
