#pragma once
// Keeping the backup of each save. (The copy of a damaged file and folder
// flushes are platform/files.h's KeepDamagedCopy and SyncDirectory.)
#include "platform/files.h"

#include <string>

namespace quarrow {

// Makes target a copy of source (hard link when possible, else a byte copy
// through a temporary file), replacing target in one step. Errors are ignored.
void ReplaceWithCopy(const std::string& source, const std::string& target);

}  // namespace quarrow
