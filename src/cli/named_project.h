#pragma once
// The Project a command names: "folder/Project", "folder/position", a
// position in the first folder (as 'start' takes them), or a Project's name
// alone when only one Project has it (names made by 'get' are addresses,
// slashes and all).
#include <string>
#include <vector>

namespace quarrow {
struct ProjectTree;
class TDClass;
}  // namespace quarrow

namespace quarrow::cli {

// The Project named by name; null with why set when it names none, a
// folder, or several.
TDClass* FindNamedProject(const ProjectTree& tree, const std::string& name, std::string& why);

// Every Project as a name FindNamedProject takes back: "folder/Project" for
// the Projects of a top-level folder, the name alone for deeper ones.
std::vector<std::string> ProjectNames(const ProjectTree& tree);

}  // namespace quarrow::cli
