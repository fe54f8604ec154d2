#pragma once
// One folder of the store, asked whether names in it are files or folders.
// The folder is opened once and each name looked up through it, which spares
// the walk of the whole path per name.
#include <QString>

#include <string>

namespace quarrow::gui {

class TFolderEntries {
public:
    explicit TFolderEntries(const std::string& path);
    ~TFolderEntries();
    TFolderEntries(const TFolderEntries&) = delete;
    TFolderEntries& operator=(const TFolderEntries&) = delete;

    // Whether name is there as a folder (or as a file); links are followed,
    // as opening the name would.
    bool Holds(const QString& name, bool folder) const;

private:
    int m_fd = -1;
};

}  // namespace quarrow::gui
