#pragma once
// File-system helpers: temporary files, free disk space, safe replacement.
#include <cstdint>
#include <string>

namespace quarrow {

// Creates a new empty temporary file "htt*.tmp" in the system's temporary
// folder and returns its path (empty on failure).
std::string MakeTempFile(const std::string& prefix = "htt", const std::string& extension = ".tmp");

// The system's temporary folder, without a trailing "/".
std::string TempDir();

// Bytes available to the user on the file system holding path (the nearest
// existing parent is asked when path does not exist yet); -1 when unknown.
int64_t FreeDiskSpaceBytes(const std::string& path);

bool FileExists(const std::string& path);

// Whether anything (file, folder, link target) exists at path; false for an empty path.
bool PathExists(const std::string& path);

// Writes data to path through a temporary file in the same folder that is
// flushed to disk and renamed over path, so readers see the old or the new
// content, never a mix. mode gives the permissions of a newly created file.
bool WriteFileAtomically(const std::string& path, const std::string& data, unsigned mode = 0600);

// Flushes an already written file to disk.
bool SyncFile(const std::string& path);

// Creates or truncates path (mode for a new file, a regular file gets it
// too), writes data and flushes it to disk; false when any step failed.
bool WriteWholeFile(const std::string& path, const std::string& data, unsigned mode = 0600);

}  // namespace quarrow
