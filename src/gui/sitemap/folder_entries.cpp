/*
 * Opens a directory once and answers, through fstatat on its descriptor, whether a name in it is a
 * directory or a regular file.
 */
#include "gui/sitemap/folder_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarrow::gui {

TFolderEntries::TFolderEntries(const std::string& path)
    : m_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

TFolderEntries::~TFolderEntries() {
    if (m_fd >= 0) ::close(m_fd);
}

bool TFolderEntries::Holds(const QString& name, bool folder) const {
    // A folder that failed to open holds no name.
    if (m_fd < 0) return false;
    struct stat st {};
    if (::fstatat(m_fd, name.toStdString().c_str(), &st, 0) != 0) return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

}  // namespace quarrow::gui
