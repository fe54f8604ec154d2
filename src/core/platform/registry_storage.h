#pragma once
// File operations behind the settings store: reading the file whole, keeping
// a copy of a damaged file without replacing an earlier copy, and preparing
// the folder for a save.
#include <string>

namespace quarrow {

// Reads the whole regular file; returns 0 or an errno value (ENOENT when it
// does not exist, EISDIR for a folder).
int ReadWholeFile(const std::string& path, std::string& data);

// The system's text for an errno value.
std::string ErrorText(int err);

// Writes data (mode 0600, flushed to disk) to the first of base, base + ".1",
// base + ".2", ... that does not exist yet; returns that name, or "" on failure.
std::string KeepNumberedCopy(const std::string& base, const std::string& data);

// Creates the missing folders above path (mode 0700, the file holds secrets).
bool MakeParentDirs(const std::string& path);

// Flushes the folder holding path, so a rename into it is on disk.
void SyncParentDir(const std::string& path);

}  // namespace quarrow
