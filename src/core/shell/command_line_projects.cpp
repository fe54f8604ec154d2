/*
 * Turns the program's parameters into tree nodes to start, without regard to letter case. The
 * flags set Close or Shutdown. A bare number picks a child of the first top-level folder, and
 * "folder/child" picks children of the named top-level folder through addChildren. ProjectsOfNode
 * later expands each chosen node into the Projects it stands for.
 */
#include "shell/command_line_projects.h"
#include "platform/ascii_case.h"

#include "projects/database.h"
#include "projects/folder.h"


namespace quarrow {

namespace {

// A whole number n >= 0 written with digits only; -1 otherwise.
long position(const std::string& text) {
    // More than nine digits is refused, so stol can neither overflow nor throw. Signs, blanks and
    // an empty text also give -1.
    if (text.empty() || text.size() > 9) return -1;
    for (char c : text)
        if (!IsAsciiDigit(c)) return -1;
    return std::stol(text);
}

// Adds the children of folder that part names; false when it names none.
bool addChildren(TDContainer& folder, const std::string& part, std::vector<TDVClass*>& nodes) {
    auto& children = folder.Children;
    // "all" and numbers are tried before captions, so a child captioned "all" or "2" can only be
    // reached by its position.
    if (ToLowerAscii(part) == "all") {
        for (auto& child : children) nodes.push_back(child.get());
        return !children.empty();
    }
    const long n = position(part);
    if (n >= 0) {
        // An out-of-range position fails rather than clamping: with three children, "3" gives
        // false.
        if (static_cast<size_t>(n) >= children.size()) return false;
        nodes.push_back(children[static_cast<size_t>(n)].get());
        return true;
    }
    const std::string wanted = ToLowerAscii(part);
    for (auto& child : children) {
        if (ToLowerAscii(child->Caption) != wanted) continue;
        nodes.push_back(child.get());
        return true;
    }
    return false;
}

}  // namespace

TCommandLineStarts ResolveCommandLine(const ProjectTree& tree, const std::vector<std::string>& parameters) {
    TCommandLineStarts out;
    for (const std::string& parameter : parameters) {
        const std::string flag = ToLowerAscii(parameter);
        if (flag == "/close") {
            out.Close = true;
            continue;
        }
        if (flag == "/shutdown") {
            out.Shutdown = true;
            continue;
        }
        bool matched = false;
        // A number alone needs at least one top-level folder. With none, the parameter ends up in
        // Unmatched.
        if (position(parameter) >= 0) {
            if (!tree.Folders.empty()) matched = addChildren(*tree.Folders.front(), parameter, out.Nodes);
        } else {
            // The split is at the last slash, so "a/b/7" names a folder captioned "a/b" and its
            // child at position 7.
            const size_t slash = parameter.rfind('/');
            if (slash != std::string::npos && slash + 1 < parameter.size()) {
                const std::string folderName = ToLowerAscii(parameter.substr(0, slash));
                for (const auto& folder : tree.Folders) {
                    if (ToLowerAscii(folder->Caption) != folderName) continue;
                    matched = addChildren(*folder, parameter.substr(slash + 1), out.Nodes);
                    break;  // only the first folder of that name is searched
                }
            }
        }
        if (!matched) out.Unmatched.push_back(parameter);
    }
    return out;
}

std::vector<TDClass*> ProjectsOfNode(TDVClass& node) {
    std::vector<TDClass*> out;
    // A node that is neither a Project nor a folder yields an empty list. A folder's Projects come
    // in the order ForEachNode visits them.
    if (auto* project = dynamic_cast<TDClass*>(&node)) {
        out.push_back(project);
    } else if (auto* folder = dynamic_cast<TDContainer*>(&node)) {
        folder->ForEachNode([&out](TDVClass& child) {
            if (auto* p = dynamic_cast<TDClass*>(&child)) out.push_back(p);
        });
    }
    return out;
}

}  // namespace quarrow
