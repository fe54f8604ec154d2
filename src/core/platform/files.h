#pragma once
// File-system helpers: temporary files, free disk space, whole-file reads and
// writes, safe replacement, keeping copies of damaged files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// The mode a file made by the program gets: 0666 less the process's umask,
// as open() gives it, read once per process. Files that take another file's mode (a new name for a
// private temporary file, a copy of one) are given it afterwards, so every
// stored file has the same mode however it was made.
unsigned NewFileMode();

// Gives path NewFileMode(); false when that fails.
bool GiveNewFileMode(const std::string& path);

// Flushes an already written file to disk.
bool SyncFile(const std::string& path);

// Flushes a folder's entries (after a rename or a new file) to disk.
void SyncDirectory(const std::string& dir);

// The folder part of path: "." without a "/", "/" for a name in the root.
std::string ParentDir(const std::string& path);

// Writes all of data to fd, going on after interrupted and partial writes.
bool WriteAll(int fd, std::string_view data);

// Reads the whole regular file; returns 0 or an errno value (ENOENT when it
// does not exist, EISDIR for a folder, EINVAL for another kind of file).
int ReadWholeFile(const std::string& path, std::string& data);

// The system's text for an errno value.
std::string ErrorText(int err);

// Writes data (mode 0600, flushed to disk) to the first of base, base + ".1",
// base + ".2", ... that does not exist yet; returns that name, or "" on failure.
std::string KeepNumberedCopy(const std::string& base, const std::string& data);

// Keeps what a damaged file holds now as "<file>.damaged" (".damaged.1", ...
// when such a copy exists already), so that no later save can destroy what
// could not be read; returns the copy's name, or "" when none could be made.
std::string KeepDamagedCopy(const std::string& file);

// Creates or truncates path (mode for a new file, a regular file gets it
// too), writes data and flushes it to disk; false when any step failed.
bool WriteWholeFile(const std::string& path, const std::string& data, unsigned mode = 0600);

}  // namespace quarrow
