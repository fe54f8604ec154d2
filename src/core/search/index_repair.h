#pragma once
// A damaged index file is set aside, never written over and never a reason
// to stop: the stored files are the index's source, so a new index is begun
// and filled from them again.
#include <QString>

#include <cstdint>
#include <string>

namespace quarrow {

// The inode of the index file now; 0 when there is none.
uint64_t SearchIndexInode(const QString& file);

// Renames file to "<file>.damaged" (its WAL files go), under a lock that one
// process at a time takes, and returns the log line that says so; empty when
// nothing was set aside. seenInode is the file a write found damaged: when
// another process has set that one aside already, the file now in its place
// is left alone. With seenInode 0 the file is checked first (it must fail to
// open or fail SQLite's quick check).
std::string SetAsideSearchIndex(const QString& file, uint64_t seenInode);

}  // namespace quarrow
