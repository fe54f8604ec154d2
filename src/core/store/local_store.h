#pragma once
// Helpers of the local store: the run stamp written into description entries,
// folder creation, free disk space and the reserve rule, the temporary files
// that receive transfers, and the forwarding page left behind by a redirect.
#include "platform/date_time.h"

#include <cstdint>
#include <string>

namespace quarrow {

// ---- Run stamp ---------------------------------------------------------------

// Takes the run stamp from now: days since 30 December 1899, rounded to the
// nearest whole number (clamped to 0 .. 4294967295). The engine calls this
// once when it starts.
void SetRunStamp(TDateTime now);

// The run stamp; taken from the current time on first use when SetRunStamp
// was not called.
uint32_t RunStamp();

// ---- Folders and disk space --------------------------------------------------

// Creates every folder of path from the top down; existing folders and
// failures are ignored.
void EnsureFolders(const std::string& path);

// Bytes free for the current user on the file system that holds path (the
// nearest existing parent is asked when path does not exist yet), or -1 when
// that cannot be determined.
int64_t FreeDiskSpace(const std::string& path);

inline constexpr int64_t kMegabyte = 1048576;

// The reserve rule: true when the file system of path has at least
// extraBytes plus the DiskSpace setting (megabytes) free, or when the free
// space cannot be determined. Before a transfer extraBytes is 0; before a
// translated page is written it is TranslatedPageReserve(page size).
bool HasEnoughDiskSpace(const std::string& path, int64_t extraBytes = 0);

// The room a translated page is given beside the reserve: its size times 1.2.
inline int64_t TranslatedPageReserve(int64_t pageSize) { return pageSize + pageSize / 5; }

// ---- Temporary files ---------------------------------------------------------

inline constexpr const char* kTempFilePrefix = "htt";
inline constexpr const char* kTempFileExtension = ".tmp";
inline constexpr const char* kTempMarkerFile = "htt--.tmp";

// True for names of the form htt*.tmp (letter case as written).
bool IsEngineTempFileName(const std::string& name);

// Removes the engine's temporary files: creates the empty file "htt--.tmp"
// in the temporary folder (TempDir()), then deletes every regular file named
// htt*.tmp there. Folders and symbolic links of such names are left alone,
// and so is a file that another process holds an flock() on (a transfer of
// another running copy). Errors are ignored.
void ClearTempFiles();

// ---- Redirect stubs ----------------------------------------------------------

// The forwarding page written under the old name of a redirected address.
// A double quote in the link (which would end the attribute) is written as
// "%22"; every other byte is written as it is.
std::string RedirectStubText(const std::string& relativeLink);

// The link from the old name to the new local name: newFName without as many
// leading characters as projectRoot has, "\" turned into "/" up to the first
// "#" or "?", and "../" put in front redirectDepth times.
std::string RedirectStubLink(const std::string& newFName, const std::string& projectRoot, int redirectDepth);

}  // namespace quarrow
