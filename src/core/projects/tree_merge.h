#pragma once
// Puts one process's changes to its Project tree into the tree as another
// process has saved it since. "Ours" is the tree in memory, "base" what it
// held when it was read or last saved, "result" the tree read from the file
// now; result receives every difference between base and ours:
//   - Projects and folders we added (a folder we added joins one of the same
//     name and place that another process added, when their settings agree);
//   - Projects we changed: each key we changed or removed takes our value or
//     goes, the others keep the file's value or its absence (so figures from
//     a download and settings changed or removed in another process both
//     survive);
//   - Projects we moved to another folder, folder settings we changed, and
//     the order of the children of a folder when we changed it;
//   - Projects we deleted, and folders we deleted once nothing is left in them.
// A Project deleted in the file stays deleted, even when we changed it. A
// Project we added whose identifier the file holds already (its lock file was
// lost) gets a new identifier, in ours too: run the merge under DataDirLock.
#include "projects/database.h"
#include "projects/tree_snapshot.h"

#include <string>

namespace quarrow {

// Returns true when one of our Projects got a new identifier.
bool MergeTreeChanges(const TreeSnapshot& base, ProjectTree& ours, const TreeSnapshot& oursNow, ProjectTree& result);

// One Project's stored form, merged key by key, a missing key counting as a
// value of its own: our value (or absence) where it differs from base, else
// theirs (or its absence).
std::string MergeProjectKeys(const std::string& base, const std::string& ours, const std::string& theirs);

// A Project read from its stored form (ProjectKeys); null when it holds none.
std::unique_ptr<TDClass> ProjectFromKeys(const std::string& keys);

}  // namespace quarrow
