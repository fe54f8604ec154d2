#pragma once
// Which plug-in folders and libraries may be loaded into the program: code
// that another user could have put there runs with this user's rights, so
// the folder and each library must belong to this user or to root, and no
// one else may write to them. A library is checked on the descriptor it was
// opened with, and is loaded only if the name still leads to that same,
// unchanged file once the checking program has looked at it.

#include <sys/stat.h>

#include <string>

namespace quarrow {

// Why a folder or library with these attributes must not be used; empty
// when it may.
std::string UntrustedBecause(const struct stat& st);

// True when a and b are the same file with the same contents as far as its
// attributes tell: device, inode, size, modification and change times.
bool SameUnchangedFile(const struct stat& a, const struct stat& b);

}  // namespace quarrow
