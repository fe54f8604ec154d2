/*
 * Turns a directory tree of sub-folders and ".url" files into bookmark nodes by walking it
 * recursively. ReadFavoritesFolder starts ReadFolder at depth 0 with an empty set of canonical
 * paths, and every recursive call shares that set. Each level gathers folders and shortcuts in two
 * lists kept sorted by AddSorted, then joins them with the folders first.
 */
#include "extras/bookmarks/favorites_folder.h"

#include "extras/bookmarks/ini_text.h"
#include "platform/ascii_case.h"
#include "platform/files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace quarrow {

namespace {

// Sorted by caption in the user's locale without regard to case; the first
// of two equal captions stays.
void AddSorted(std::vector<BookmarkNode>& list, BookmarkNode entry) {
    // The new caption and every caption it is compared with are lowered before the locale-aware
    // compare, so "News" and "news" count as equal and the later one is dropped.
    const QString key = QString::fromStdString(entry.caption).toLower();
    const auto at = std::lower_bound(list.begin(), list.end(), key, [](const BookmarkNode& node, const QString& k) {
        return QString::localeAwareCompare(QString::fromStdString(node.caption).toLower(), k) < 0;
    });
    // lower_bound stops at the first caption not less than the key, so only that one can be equal
    // to it.
    if (at != list.end() && QString::localeAwareCompare(QString::fromStdString(at->caption).toLower(), key) == 0) return;
    list.insert(at, std::move(entry));
}

std::string ShortcutAddress(const QString& file) {
    std::string text;
    // A file that cannot be read gives the same "N/A" as one without a URL key in its
    // InternetShortcut section.
    if (ReadWholeFile(file.toStdString(), text) != 0) return "N/A";
    const std::optional<std::string> url = IniValue(ParseIni(text), "InternetShortcut", "URL");
    return url ? *url : "N/A";
}

std::vector<BookmarkNode> ReadFolder(const QString& dir, int depth, std::set<QString>& seen) {
    std::vector<BookmarkNode> entries;
    // A directory whose canonical path is already in seen, such as one reached again through a
    // link, returns empty. So does any level at kMaxBookmarkDepth or deeper, and its path is still
    // recorded as seen.
    if (!seen.insert(QFileInfo(dir).canonicalFilePath()).second || depth >= kMaxBookmarkDepth) return entries;
    const QDir folder(dir);
    std::vector<BookmarkNode> folders;
    for (const QFileInfo& sub : folder.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        // QDir::Hidden lists hidden entries, so sub-folders whose names start with "." are dropped
        // by hand here. The shortcut loop below has no such test.
        if (sub.fileName().startsWith('.')) continue;
        BookmarkNode node = BookmarkNode::Folder(ShortenTitle(sub.fileName().toStdString()));
        node.children = ReadFolder(sub.filePath(), depth + 1, seen);
        AddSorted(folders, std::move(node));
    }
    std::vector<BookmarkNode> shortcuts;
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const std::string name = file.fileName().toStdString();
        // The extension test ignores case, so "Site.URL" counts and is captioned "Site".
        if (name.size() < 4 || !EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".url")) continue;
        AddSorted(shortcuts, BookmarkNode::Bookmark(ShortenTitle(name.substr(0, name.size() - 4)),
                                                    ShortcutAddress(file.filePath())));
    }
    // The two groups are sorted separately, so a folder and a shortcut may share a caption.
    entries = std::move(folders);
    entries.insert(entries.end(), std::make_move_iterator(shortcuts.begin()), std::make_move_iterator(shortcuts.end()));
    return entries;
}

}  // namespace

std::vector<BookmarkNode> ReadFavoritesFolder(const std::string& dir) {
    std::set<QString> seen;
    return ReadFolder(QString::fromStdString(dir), 0, seen);
}

}  // namespace quarrow
