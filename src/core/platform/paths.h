#pragma once
// Where the program keeps its files on Linux.
#include <string>

namespace quarrow {

// The data directory: $QUARROW_HOME when set, else the XDG data location +
// "/Quarrow". It holds the database, the template file, the .map files, the
// language file and the plug-ins. Created on first use; no trailing "/".
std::string DataDir();

// The folder of the settings file: $QUARROW_HOME when set, else the XDG
// config location + "/Quarrow". Created on first use; no trailing "/".
std::string ConfigDir();

// The default download directory: the XDG download location + "/Quarrow/",
// always ending in "/".
std::string DefaultDownloadDir();

// Joins a directory and a name with exactly one "/" between them.
std::string JoinPath(const std::string& dir, const std::string& name);

// Makes sure a directory path ends in "/".
std::string WithTrailingSlash(std::string dir);

}  // namespace quarrow
