#pragma once
// What a Project tree held when it was read or last saved. Saves compare
// the tree against it to find this process's own changes (tree_merge.h).
//
// Projects are known by their identifier. Folders have none, so they are
// known by their place: the captions from the top down, each with its
// number among same-named siblings when it is not the first.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarrow {

struct ProjectTree;
class TDClass;
class TDContainer;

using FolderPath = std::string;  // "" is the top level

struct TreeSnapshot {
    struct ProjectState {
        FolderPath Folder;
        std::string Keys;  // the Project as written ("[Object]" and its key lines)
    };
    struct FolderState {
        int Levl = 0;
        std::string Dir;
        std::vector<std::string> Order;  // the children: "#<IID>" for Projects, folder names (PathPart)
    };
    std::string Text;                           // the whole tree as the database file holds it
    std::map<int, ProjectState> Projects;       // the first Project of each identifier
    std::map<FolderPath, FolderState> Folders;  // every folder, and "" for the top level
};

TreeSnapshot TakeSnapshot(const ProjectTree& tree);

// A Project's stored form: "[Object]", its Type line and its key lines.
std::string ProjectKeys(TDClass& project);

// The name of a folder in a path: its caption, with its number among the
// siblings of that caption before it when there are any.
std::string PathPart(const std::string& caption, int sameCaptionBefore);
std::string JoinFolderPath(const FolderPath& parent, const std::string& part);

// Visits every folder of the tree, each before its children, with its path.
void ForEachFolder(const ProjectTree& tree,
                   const std::function<void(TDContainer& folder, const FolderPath& path)>& visit);

// The child folder of parent (the top level when parent is null) with that
// path part; null when there is none.
TDContainer* FindChildFolder(const ProjectTree& tree, const TDContainer* parent, const std::string& part);

}  // namespace quarrow
