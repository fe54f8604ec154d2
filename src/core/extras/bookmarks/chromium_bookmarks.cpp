/*
 * Reads a Chromium-family Bookmarks JSON file into the bookmark tree, and maps profile folder
 * names to display names from Local State. Both go through ParseObject. ParseChromiumBookmarks
 * reports failure as nullopt with a reason in error. ChromiumProfileNames treats any bad input as
 * no names at all.
 */
#include "extras/bookmarks/chromium_bookmarks.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quarrow {

namespace {

QJsonObject ParseObject(std::string_view json, std::string* error) {
    QJsonParseError problem{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &problem);
    // A syntax error sets the message with its byte offset and gives an empty object. With a null
    // error pointer, every failure is just an empty object.
    if (problem.error != QJsonParseError::NoError) {
        if (error) *error = problem.errorString().toStdString() + " at byte " + std::to_string(problem.offset);
        return {};
    }
    // Valid JSON that is not an object sets the error but still returns, and doc.object() is then
    // empty.
    if (!doc.isObject() && error) *error = "it holds no JSON object";
    return doc.object();
}

// Folders past the deepest level made are shown without their content.
std::vector<BookmarkNode> Children(const QJsonObject& folder, int depth) {
    std::vector<BookmarkNode> entries;
    // The children of the roots are at depth 1, so a folder whose content would be at
    // kMaxBookmarkDepth appears empty. Children whose type is neither "url" nor "folder" are
    // dropped, and a missing name gives an empty caption.
    if (depth >= kMaxBookmarkDepth) return entries;
    for (const QJsonValue& value : folder.value("children").toArray()) {
        const QJsonObject child = value.toObject();
        const std::string name = ShortenTitle(child.value("name").toString().toStdString());
        const QString type = child.value("type").toString();
        if (type == "url") {
            entries.push_back(BookmarkNode::Bookmark(name, child.value("url").toString().toStdString()));
        } else if (type == "folder") {
            BookmarkNode node = BookmarkNode::Folder(name);
            node.children = Children(child, depth + 1);
            entries.push_back(std::move(node));
        }
    }
    return entries;
}

}  // namespace

std::optional<std::vector<BookmarkNode>> ParseChromiumBookmarks(std::string_view json, std::string& error) {
    error.clear();
    const QJsonObject file = ParseObject(json, &error);
    // The error string, not the returned object, decides failure, because ParseObject returns an
    // empty object both on error and for "{}".
    if (!error.empty()) return std::nullopt;
    const QJsonValue roots = file.value("roots");
    if (!roots.isObject()) {
        error = "it has no \"roots\"";
        return std::nullopt;
    }
    // The three roots are taken in this order. Each is titled with its own "name", or with the
    // fallback when that is empty. A root with no children is left out, so a file whose roots are
    // all empty yields an empty list, which the reader logs as holding no bookmarks.
    static const std::pair<const char*, const char*> kRoots[] = {
        {"bookmark_bar", "Bookmarks bar"}, {"other", "Other bookmarks"}, {"synced", "Mobile bookmarks"}};
    std::vector<BookmarkNode> folders;
    for (const auto& [key, fallback] : kRoots) {
        const QJsonObject root = roots.toObject().value(key).toObject();
        const QString name = root.value("name").toString();
        BookmarkNode folder = BookmarkNode::Folder(ShortenTitle((name.isEmpty() ? QString(fallback) : name).toStdString()));
        folder.children = Children(root, 1);
        if (!folder.children.empty()) folders.push_back(std::move(folder));
    }
    return folders;
}

std::map<std::string, std::string> ChromiumProfileNames(std::string_view localStateJson) {
    std::map<std::string, std::string> names;
    // The map follows profile.info_cache, keyed by profile folder name. Entries without a name are
    // skipped, and any missing level gives an empty map.
    const QJsonObject cache = ParseObject(localStateJson, nullptr).value("profile").toObject().value("info_cache").toObject();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        const QString name = it.value().toObject().value("name").toString();
        if (!name.isEmpty()) names[it.key().toStdString()] = name.toStdString();
    }
    return names;
}

}  // namespace quarrow
