#pragma once
// Preparing the settings store's folder for a save. Whole-file reads, the
// copy of a damaged file and folder flushes are in platform/files.h.
#include <string>

namespace quarrow {

// Creates the missing folders above path (mode 0700, the file holds secrets).
bool MakeParentDirs(const std::string& path);

}  // namespace quarrow
