#pragma once
// Keeping copies of stored files: the backup of each save and a copy of a
// damaged file before anything can overwrite it.
#include <string>

namespace quarrow {

// Makes target a copy of source (hard link when possible, else a byte copy
// through a temporary file), replacing target in one step. Errors are ignored.
void ReplaceWithCopy(const std::string& source, const std::string& target);

// Copies a damaged file to "<file>.damaged" (or ".damaged.1", ".2", ... when
// such a copy exists already) and returns the copy's name, or empty. When one
// of those copies holds the same bytes already, its name is returned.
std::string KeepDamagedCopy(const std::string& file);

// Flushes a folder's entries (after a rename) to disk.
void SyncDirectory(const std::string& dir);

}  // namespace quarrow
