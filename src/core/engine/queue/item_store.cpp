/*
 * Turns a finished transfer's temporary file into stored files. OpenTempFile makes the temporary
 * file and holds a shared lock on it. The type tests decide whether an item is read for links,
 * which decides what StoreDownloadedFile writes: the ".primary" copy, the description entry, and
 * the file itself only when the parser will not write it. TakeStoredName and GiveTypeExtension
 * extend FName and RFile by the same suffix, so the two names keep agreeing. WriteRedirectStub
 * leaves a forwarding page at the first name of a redirect chain and can hand its notification
 * item back to the caller.
 */
#include "engine/queue/item_store.h"

#include "store/descr_file.h"
#include "store/local_store.h"
#include "engine/urls/type_extension.h"
#include "engine/urls/url_mapping.h"
#include "platform/ascii_case.h"
#include "platform/files.h"
#include "projects/folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace quarrow {

namespace {

namespace fs = std::filesystem;

// The transfer's temporary file is complete and never written again, so a
// new name for it (a hard link) gives the same bytes as a copy without
// making and filling a file. An existing target is overwritten in place as
// before, and a temporary folder on another file system gets a copy. Both
// would keep the temporary file's private mode: the stored file gets the
// mode of any file the user makes.
void copyOver(const std::string& from, const std::string& to) {
    // With either name empty nothing is linked, copied or given a mode.
    if (from.empty() || to.empty()) return;
    if (::link(from.c_str(), to.c_str()) != 0) {
        std::error_code ec;
        // When the copy also fails the function returns before GiveNewFileMode, so whatever was at
        // "to" keeps its mode.
        if (!fs::copy_file(fs::path(from), fs::path(to), fs::copy_options::overwrite_existing, ec)) return;
    }
    // After a successful link the temporary name and "to" are one file, so the temporary name gets
    // this mode too.
    GiveNewFileMode(to);
}

// symlink_status looks at the link itself, so a symbolic link by this name is neither followed nor
// removed; only a regular file goes, and errors are ignored.
void removeFile(const std::string& path) {
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(fs::path(path), ec))) fs::remove(fs::path(path), ec);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::shared_ptr<FileLock> OpenTempFile(std::string& name) {
    std::string pattern = TempDir() + "/" + kTempFilePrefix + "XXXXXX" + kTempFileExtension;
    // mkostemps rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer rather
    // than the string's own data.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // The 4 is the number of characters after XXXXXX that mkostemps leaves alone, so the extension
    // survives. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) return nullptr;
    ::flock(fd, LOCK_SH);
    name = path.data();
    return std::make_shared<FileLock>(fd);
}

bool IsPageType(std::string_view contentType) {
    // An empty content type counts as a page, so an item of unknown type is still read for links.
    return contentType.empty() || contentType.find("text/html") != std::string_view::npos ||
           contentType.find("x-javascript") != std::string_view::npos;
}

bool IsStyleSheet(std::string_view contentType, std::string_view name) {
    // Example: "style.CSS" sent as "text/plain" is a style sheet; "page.css" sent as "text/html"
    // is not.
    if (contentType.find("text/css") != std::string_view::npos) return true;
    constexpr std::string_view css = ".css";
    return contentType.find("text/html") == std::string_view::npos && name.size() >= css.size() &&
           EqualsNoCase(name.substr(name.size() - css.size()), css);
}

bool IsParsedType(const TGetRec& item) {
    return IsPageType(item.ContentType) || IsStyleSheet(item.ContentType, item.FName);
}

bool GoesToParser(const TGetRec& item) {
    if (IsParsedType(item)) return true;
    if (item.JavaClass && item.Project && item.Project->EnableJava) return true;
    // Unlike the ".css" test, this suffix test is case-sensitive.
    return endsWith(item.FName, ".swf");
}

std::string PromisedName(const TGetRec& item, const std::string& fullName) {
    return NameWithTypeExtension(fullName, ExpectedTypeOfAddress(item.URL, !item.IsImage));
}

// Names are tried in this order: the item's own name, then the promised name, then FName plus each
// of TypeExtensions() in turn; the first that exists wins. Example: with FName "/d/page" and only
// "/d/page.html" on disk, FName becomes "/d/page.html" and RFile gains ".html".
bool TakeStoredName(TGetRec& item) {
    item.KeepStoredName = true;
    if (PathExists(item.FName)) return true;
    const std::string promised = PromisedName(item, item.FName);
    std::string found = promised != item.FName && PathExists(promised) ? promised : std::string();
    for (const std::string_view extension : TypeExtensions()) {
        if (!found.empty()) break;
        const std::string name = item.FName + "." + std::string(extension);
        if (PathExists(name)) found = name;
    }
    if (found.empty()) {
        item.KeepStoredName = false;
        return false;
    }
    item.RFile += found.substr(item.FName.size());
    item.FName = std::move(found);
    return true;
}

bool GiveTypeExtension(TGetRec& item) {
    if (item.KeepStoredName) return false;
    // The promised name is taken before FName changes, so the return value compares the address's
    // promise with the name given by the reply.
    const std::string promised = PromisedName(item, item.FName);
    const std::string typed = NameWithTypeExtension(item.RFile, item.ContentType);
    // This assumes typed begins with RFile. Example: if typed is "x.html" for RFile "x", an FName
    // of "/d/x" becomes "/d/x.html".
    item.FName += typed.substr(item.RFile.size());
    item.RFile = typed;
    return item.FName != promised;
}

bool StoreDownloadedFile(TGetRec& item, const std::string& lastModifiedHeader, bool& isPageToTranslate) {
    EnsureFolders(item.Path);
    const std::string primary = item.FName + kPrimarySuffix;
    isPageToTranslate = IsParsedType(item);
    // The ".primary" copy is written before the description entry and the main file.
    if (isPageToTranslate) copyOver(item.Temp, primary);
    else removeFile(primary);

    TDescr3Rec entry;
    entry.Name = item.RFile;
    entry.ContentType = CutDescrText(item.ContentType, kMaxContentType);
    entry.LastModified = CutDescrText(lastModifiedHeader, kMaxLastModified);
    // Zero marks a fresh download; dropPrimaryCopy in parse_file.cpp sets it to 1 once the
    // ".primary" copy is removed.
    entry.Unchanged = 0;
    WriteDescr(item.Path, entry);

    const bool toParser = GoesToParser(item);
    // A file going to the parser is written by the parser from Temp, so only the others are copied
    // here.
    if (!toParser) copyOver(item.Temp, item.FName);
    return toParser;
}

std::unique_ptr<TGetRec> WriteRedirectStub(TGetRec& item, bool waitingForParser,
                                           const std::function<void(TGetRec&)>& onItemDone) {
    if (item.RedirectFrom.empty()) return nullptr;
    try {
        const std::string root = CleanLocalRoot(FolderDir(item.Project ? item.Project->FolderNode : nullptr));
        const std::string& from = item.RedirectFrom;
        // The stub never replaces the file it points at, and never lands
        // outside the download directory.
        if (from == item.FName || !LocalNameInsideRoot(from, root)) return nullptr;

        // Example: "/r/a/b.html" gives the folder "/r/a" and the file name "b.html"; a name
        // without a slash gives an empty folder and the whole name.
        const std::size_t slash = from.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : from.substr(0, slash);
        const std::string fileName = slash == std::string::npos ? from : from.substr(slash + 1);
        EnsureFolders(folder);

        TDescr3Rec entry;
        entry.Name = fileName;
        entry.ContentType = "text/html";
        WriteDescr(folder, entry);

        {
            // The stream is closed at the end of this block, before any notification item is
            // built.
            std::ofstream out(from, std::ios::binary | std::ios::trunc);
            out << RedirectStubText(RedirectStubLink(item.FName, root, item.RedirectDepth));
        }

        if (!onItemDone) return nullptr;
        auto note = std::make_unique<TGetRec>();
        note->FName = from;
        note->Path = folder;
        note->RFile = fileName;
        note->Project = item.Project;
        note->NotifyOnly = true;
        // The caller now owns the note and raises it later; parse_file.cpp hands it to its sink.
        if (waitingForParser) return note;
        onItemDone(*note);
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace quarrow
