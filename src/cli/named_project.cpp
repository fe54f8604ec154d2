/*
 * Resolves the text a command gives as a Project name to one Project of the tree, and lists every
 * Project under a name that this resolution takes back. FindNamedProject tries three ways in turn:
 * a "folder/name" match among the direct children of a top-level folder, then ResolveCommandLine
 * as 'start' uses it, then a case-insensitive caption match across every folder that must find
 * exactly one Project. ProjectNames writes top-level Projects in the first form and deeper ones in
 * the last, so each listed name leads back through FindNamedProject.
 */
#include "cli/named_project.h"

#include "platform/ascii_case.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "shell/command_line_projects.h"

namespace quarrow::cli {

namespace {

// Collects the Projects at any depth whose caption equals name, ignoring ASCII case. The result
// has more than one entry when several Projects share a caption.
std::vector<TDClass*> projectsNamed(const ProjectTree& tree, const std::string& name) {
    std::vector<TDClass*> found;
    for (const auto& folder : tree.Folders)
        folder->ForEachNode([&](TDVClass& node) {
            if (auto* p = dynamic_cast<TDClass*>(&node); p && EqualsNoCase(p->Caption, name)) found.push_back(p);
        });
    return found;
}

}  // namespace

TDClass* FindNamedProject(const ProjectTree& tree, const std::string& name, std::string& why) {
    // "folder/name", the name holding slashes of its own (an address).
    if (const std::size_t slash = name.find('/'); slash != std::string::npos)
        for (const auto& folder : tree.Folders) {
            if (!EqualsNoCase(folder->Caption, name.substr(0, slash))) continue;
            for (const auto& child : folder->Children)
                if (auto* p = dynamic_cast<TDClass*>(child.get()); p && EqualsNoCase(p->Caption, name.substr(slash + 1)))
                    return p;
        }
    // Exactly one node found means the name was read as 'start' reads it. Any other count falls
    // through to the search by caption.
    const TCommandLineStarts starts = ResolveCommandLine(tree, {name});
    if (starts.Nodes.size() == 1) {
        if (auto* p = dynamic_cast<TDClass*>(starts.Nodes.front())) return p;
        why = "\"" + name + "\" names a folder, not a Project";
        return nullptr;
    }
    const std::vector<TDClass*> named = projectsNamed(tree, name);
    if (named.size() == 1) return named.front();
    if (named.empty()) why = "\"" + name + "\" names no Project (see 'quarrow-cli list')";
    else why = "several Projects are named \"" + name + "\": name one as folder/Project or folder/position";
    return nullptr;
}

std::vector<std::string> ProjectNames(const ProjectTree& tree) {
    std::vector<std::string> names;
    for (const auto& folder : tree.Folders)
        folder->ForEachNode([&](TDVClass& node) {
            auto* p = dynamic_cast<TDClass*>(&node);
            if (!p) return;
            // A direct child of a top-level folder gets the "folder/" prefix that FindNamedProject
            // tries first. Deeper Projects give their caption alone, which finds them only when no
            // other Project shares it.
            names.push_back(p->FolderNode == folder.get() ? folder->Caption + "/" + p->Caption : p->Caption);
        });
    return names;
}

}  // namespace quarrow::cli
