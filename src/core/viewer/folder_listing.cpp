/*
 * Builds the HTML page that lists a stored folder: it reads the folder with opendir/readdir, drops
 * names through leftOut, and appends one table row of picture, size and link per entry until
 * maxEntries rows exist, after which entries are only counted. Sizes and folder types come from
 * fstatat relative to the open directory, with the dirent type as fallback.
 */
#include "viewer/folder_listing.h"

#include "platform/ascii_case.h"
#include "config/ui_strings.h"
#include "viewer/html_text.h"
#include "viewer/project_pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace quarrow {

namespace {

bool leftOut(const std::string& name) {
    // "." is dropped, while ".." stays so the listing links one level up.
    if (name == ".") return true;
    const std::string lower = ToLowerAscii(name);
    if (lower == "descr.dat" || lower == "descr.dv3") return true;
    // The ".primary" ending is matched in exact letter case, unlike the description file names.
    return name.size() >= 8 && name.compare(name.size() - 8, 8, ".primary") == 0;
}

}  // namespace

std::string FolderListing(const std::string& url, const std::string& folder, std::size_t maxEntries) {
    const std::string shownUrl = HtmlEscape(url);
    std::string page = "<html><head><title>" + shownUrl + "</title></head><body><h3>Directory of " + shownUrl +
                       "</h3><p><hr><table>\r\n";
    // The unique_ptr closes the folder on every return; a folder that cannot be opened yields a
    // page with an empty table.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    std::size_t listed = 0, notListed = 0;
    if (dir) {
        const int fd = ::dirfd(dir.get());
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (leftOut(name)) continue;
            if (listed >= maxEntries) {
                ++notListed;  // only counted: reading names costs little, a row per name does not
                continue;
            }
            ++listed;
            struct stat st {};
            // Flag 0 follows symbolic links, so a link to a folder shows as a folder; when fstatat
            // fails, the dirent type decides and the size shows 0.
            const bool known = ::fstatat(fd, entry->d_name, &st, 0) == 0;
            const bool isFolder = known ? S_ISDIR(st.st_mode) : entry->d_type == DT_DIR;
            page += "<tr><td>";
            // The mixed-case picture paths work because BuiltinImage matches paths in any letter
            // case.
            if (isFolder) page += std::string("<img src=\"") + (name == ".." ? "/UpFold.gif" : "/Folder.gif") + "\" valign=middle>";
            page += "</td><td><tt>" + std::to_string(known && !isFolder ? static_cast<long long>(st.st_size) : 0LL) +
                    "</td><td><tt><a href=\"" + HrefEscape(name) + "\">" +
                    HtmlEscape(name) + "</a></td></tr>\r\n";
        }
    }
    // Example: maxEntries 5000 and 5003 shown names give "3 more entries are not listed."
    if (notListed > 0)
        page += "<tr><td></td><td></td><td><i>" + std::to_string(notListed) +
                " more entries are not listed.</i></td></tr>\r\n";
    page += std::string("</table><hr><font size=-2><i><b>") + kApplicationTitle + "</b>" + kMakerNotice +
            "</i></font></body></html>";
    return page;
}

}  // namespace quarrow
