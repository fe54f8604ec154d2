/*
 * Builds the addresses Browse opens for stored copies. When the local server runs and HTTPStart is
 * set, they go through the server; otherwise they are file addresses under the folder's download
 * directory. StoredFileServerAddress turns a full file name into a path relative to that directory
 * and hands it to BrowseAddress. StoredPageAddress uses the stored link instead and falls back to
 * a file URL.
 */
#include "gui/browser/browse_address.h"

#include "config/settings.h"
#include "engine/urls/url_mapping.h"
#include "platform/ascii_case.h"
#include "platform/percent_escapes.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "viewer/stored_link.h"
#include "viewer/web_server.h"

#include <QUrl>

#include <filesystem>

namespace quarrow::gui {

std::string BrowseAddress(const std::string& location, const TDContainer* folder) {
    std::string address = location;
    if (!StartsWithNoCase(location, "http://")) {
        if (ServerRunning() && Params.HTTPStart) {
            // The caption is one segment of the address whatever it holds
            // ("/", "#", "?", "%"); the server decodes it again.
            address = ServerAddress(folder ? EncodePathSegment(folder->Caption) + "/" + location : location);
        } else {
            // FolderDir ends with "/" and begins with one, so this is "file:///...".
            address = "file://" + FolderDir(folder) + location;
            const std::string path = address.substr(7);
            if (!location.empty() && address.back() == '/') address += Params.DefaultDoc;
            else if (std::error_code error; std::filesystem::is_directory(path, error))
                address += "/" + Params.DefaultDoc;
        }
    }
    if (address.starts_with("http://"))
        for (size_t at = address.find(' '); at != std::string::npos; at = address.find(' ', at + 3))
            address.replace(at, 1, "%20");
    return address;
}

std::string StoredFileServerAddress(const std::string& fileName, const TDContainer* folder) {
    if (!ServerRunning() || !Params.HTTPStart) return {};
    // Compared as written once "." and ".." are gone; a folder keeps its final "/".
    const std::string dir = std::filesystem::path(FolderDir(folder)).lexically_normal().string();
    const std::string name = std::filesystem::path(fileName).lexically_normal().string();
    // The name must start with dir and extend past it: with dir "/d/p/", "/d/p/x.html" gives
    // "x.html", while "/d/p/" itself or "/d/q/x" give an empty result.
    if (dir.empty() || dir.back() != '/' || name.size() <= dir.size() || name.compare(0, dir.size(), dir) != 0)
        return {};
    std::string location = name.substr(dir.size());
    // A folder gets a final "/" so that BrowseAddress adds DefaultDoc to the file address.
    if (location.back() != '/' && std::filesystem::is_directory(name)) location += '/';
    return BrowseAddress(location, folder);
}

std::string StoredPageAddress(const std::string& fileName, const TDContainer* folder) {
    if (folder && ServerRunning() && Params.HTTPStart) {
        const std::string link = StoredFileLink(fileName, folder->Caption, FolderDir(folder));
        // substr(1) drops the link's first character, since ServerAddress puts its own "/" before
        // the path.
        if (!link.empty()) return ServerAddress(std::string_view(link).substr(1));
    }
    return QUrl::fromLocalFile(QString::fromStdString(fileName)).toString(QUrl::FullyEncoded).toStdString();
}

std::string ProjectStartPath(const TDClass& project) {
    std::string path = project.URL;
    UrlToLocalPath(path, false, {});
    return path;
}

}  // namespace quarrow::gui
