/*
 * Trust checks on the attributes of plug-in folders and libraries. UntrustedBecause rules on the
 * owner and the write bits. SameUnchangedFile tells whether two stat results describe one
 * unchanged file.
 */
#include "shell/plugin_files.h"

#include <unistd.h>

namespace quarrow {

std::string UntrustedBecause(const struct stat& st) {
    // The owner is checked first, then the others' write bit, then the group's, and only the first
    // reason found is returned.
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return "it belongs to another user (user id " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & S_IWOTH) return "every user can write to it";
    if (st.st_mode & S_IWGRP) return "the users of its group can write to it";
    return {};
}

bool SameUnchangedFile(const struct stat& a, const struct stat& b) {
    // The change time also moves on chmod or chown, so a permission change between the two stats
    // counts as a change.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace quarrow
