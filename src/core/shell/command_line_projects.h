#pragma once
// The program's command line names the Projects to start: "folder/Project",
// "folder/position", "folder/all" or a position alone, besides the flags
// "/close" and "/shutdown". Both front ends resolve it here.
#include <string>
#include <vector>

namespace quarrow {

struct ProjectTree;
class TDClass;
class TDVClass;

struct TCommandLineStarts {
    bool Close = false;     // "/close": end once the queue has been empty for a minute
    bool Shutdown = false;  // "/shutdown": power off then
    // The tree nodes to start, in order: Projects, and folders (a folder
    // stands for every Project below it).
    std::vector<TDVClass*> Nodes;
    // Parameters that named nothing.
    std::vector<std::string> Unmatched;
};

// Resolves the parameters in order. A whole number n alone is the n-th child
// (from 0) of the first top-level folder. Otherwise the text is split at its
// last "/": the part before names a top-level folder (the first whose
// caption matches, without regard to letter case), the part after names its
// child: "all" every child in order, a whole number the child at that
// position, any other text the first child with that caption. A parameter
// without "/" or with nothing after it, or that matches nothing, is listed
// in Unmatched.
TCommandLineStarts ResolveCommandLine(const ProjectTree& tree, const std::vector<std::string>& parameters);

// The Projects a node stands for: itself, or every Project below a folder in
// tree order.
std::vector<TDClass*> ProjectsOfNode(TDVClass& node);

}  // namespace quarrow
