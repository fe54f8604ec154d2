/*
 * Finds the content type of a stored file: the type recorded in its folder's description file when
 * there is an entry, otherwise a guess from the file name's extension.
 */
#include "store/content_type.h"
#include "platform/ascii_case.h"

#include "store/descr_file.h"


namespace quarrow {

std::string ContentTypeOfExtension(const std::string& fileName) {
    const size_t sep = fileName.find_last_of("/\\");
    const size_t dot = fileName.rfind('.');
    // The extension counts only when its dot follows the last separator: "a.b/c" has none, while
    // "x/Page.HTM" gives ".htm".
    const std::string ext =
        ToLowerAscii((dot == std::string::npos || (sep != std::string::npos && dot < sep)) ? "" : fileName.substr(dot));
    // Later rules replace earlier matches.
    std::string type;
    // These are substring tests, so ".shtml", ".xhtml" and ".stm" also become "text/html".
    if (ext.find("htm") != std::string::npos) type = "text/html";
    if (ext.find("stm") != std::string::npos) type = "text/html";
    if (ext == ".jpg" || ext == ".jpeg") type = "image/jpeg";
    if (ext == ".gif") type = "image/gif";
    if (ext == ".asp" || ext == ".idc") type = "text/html";
    if (ext == ".class") type.clear();
    if (ext == ".js") type = "application/x-javascript";
    return type;
}

std::string ContentTypeOf(const std::string& fileName) {
    const size_t sep = fileName.find_last_of("/\\");
    // A name with no separator, or one directly under "/" (separator at 0), skips the description
    // file and goes straight to the extension rule.
    if (sep != std::string::npos && sep > 0) {
        TDescr3Rec entry;
        if (ReadDescr(fileName.substr(0, sep), fileName.substr(sep + 1), entry)) return entry.ContentType;
    }
    return ContentTypeOfExtension(fileName);
}

}  // namespace quarrow
