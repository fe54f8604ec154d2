/*
 * Turns the places that LocateBookmarkPlaces found into a BookmarkMenu. ReadBookmarkSources drives
 * one SourceReader through the sources in a fixed order. Each reader method either appends one
 * source folder to menu.sources or returns, usually leaving a line in menu.log. File reads go
 * through ReadFile, which turns read errors, parse exceptions and empty results into log lines.
 * Firefox databases are copied to a temporary folder and handed to the caller's PlacesReader. The
 * overflow limit is applied as each source is added, through Add or AddProfiles.
 */
#include "extras/bookmarks/bookmark_sources.h"

#include "extras/bookmarks/chromium_bookmarks.h"
#include "extras/bookmarks/favorites_folder.h"
#include "extras/bookmarks/ini_text.h"
#include "extras/bookmarks/netscape_bookmarks.h"
#include "extras/bookmarks/opera_hotlist.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

namespace quarrow {

namespace {

// Holds the menu being built and the overflow limit. m_readPlaces is a reference, so the
// PlacesReader must outlive the reader, as it does inside ReadBookmarkSources.
class SourceReader {
public:
    SourceReader(const PlacesReader& readPlaces, int maxItems) : m_readPlaces(readPlaces), m_maxItems(maxItems) {}

    BookmarkMenu menu;

    void Favorites(const BookmarkPlace& place) {
        // A missing folder is logged only when settings named it. A folder that exists but is
        // empty still yields an "MS IE Favorites" item with no children.
        if (!QFileInfo(QString::fromStdString(place.path)).isDir()) {
            if (place.named) Log("the favorites folder \"" + place.path + "\" does not exist");
            return;
        }
        BookmarkNode source = BookmarkNode::Folder("MS IE Favorites");
        source.children = ReadFavoritesFolder(place.path);
        Add(std::move(source));
    }

    void Navigator(const BookmarkPlace& place) {
        // A default place that does not exist is skipped silently. A named one goes on to
        // ReadFile, which logs the failed read.
        if (!place.named && !PathExists(place.path)) return;
        std::vector<BookmarkNode> entries;
        if (!ReadFile(place.path, "the Navigator bookmark file", [&](const std::string& text) {
                entries = ParseNetscapeBookmarks(text);
                return !entries.empty();
            }))
            return;
        BookmarkNode source = BookmarkNode::Folder("Navigator Bookmarks");
        source.children = std::move(entries);
        Add(std::move(source));
    }

    // The item stays even when no user's file can be read.
    void Communicator(const std::vector<BookmarkPlaces::User>& users) {
        // This source bypasses Add, so the list of users is never cut by the overflow rule. Only
        // each user's own folder is cut. The item is pushed even when every user was skipped.
        if (users.empty()) return;
        BookmarkNode source = BookmarkNode::Folder("Communicator Users Bookmarks");
        for (const BookmarkPlaces::User& user : users) {
            if (user.dirRoot.empty()) {
                Log("the Communicator user \"" + user.name + "\" has no DirRoot");
                continue;
            }
            BookmarkNode folder = BookmarkNode::Folder(user.name);
            // The file name "bookmark.htm" is joined to each user's DirRoot. A user whose file
            // cannot be read, is damaged or holds nothing is left out, and ReadFile has already
            // logged why.
            if (!ReadFile(JoinPath(user.dirRoot, "bookmark.htm"), "the bookmark file of Communicator user \"" + user.name + "\"",
                          [&](const std::string& text) {
                              folder.children = ParseNetscapeBookmarks(text);
                              return !folder.children.empty();
                          }))
                continue;
            ApplyOverflow(folder.children, m_maxItems);
            source.children.push_back(std::move(folder));
        }
        menu.sources.push_back(std::move(source));
    }

    void Opera(const BookmarkPlaces& places) {
        std::string hotList;
        for (const std::string& settings : places.operaSettings) {
            std::string text;
            // Once a hot list is chosen, the remaining settings files are passed over. An
            // unreadable settings file is skipped without a log line.
            if (!hotList.empty() || ReadWholeFile(settings, text) != 0) continue;
            const std::optional<std::string> named = IniValue(ParseIni(text), "User Prefs", "Hot List File Ver2");
            if (!named || named->empty()) continue;
            // A settings file that names a missing hot list is logged, and the next settings file
            // is still tried.
            if (FileExists(*named)) hotList = *named;
            else Log("the hot list \"" + *named + "\" that " + settings + " names does not exist");
        }
        // The default locations count only when no settings file named an existing hot list. The
        // first one that exists wins.
        for (const std::string& file : places.operaHotLists)
            if (hotList.empty() && FileExists(file)) hotList = file;
        if (hotList.empty()) return;
        BookmarkNode source = BookmarkNode::Folder("Opera HotList");
        if (!ReadFile(hotList, "the Opera hot list", [&](const std::string& text) {
                source.children = ParseOperaHotList(text);
                return !source.children.empty();
            }))
            return;
        Add(std::move(source));
    }

    void Firefox(const std::vector<std::string>& dirs) {
        std::vector<std::pair<std::string, std::vector<BookmarkNode>>> profiles;
        for (const std::string& dir : dirs) {
            const std::string list = JoinPath(dir, "profiles.ini");
            std::string text;
            // A folder without profiles.ini is skipped silently. One whose list exists but cannot
            // be read is logged.
            if (!PathExists(list)) continue;
            if (const int err = ReadWholeFile(list, text)) {
                Log("the Firefox profile list \"" + list + "\" cannot be read: " + ErrorText(err));
                continue;
            }
            for (const FirefoxProfile& profile : FirefoxProfiles(text, dir)) {
                std::vector<BookmarkNode> folders = FirefoxProfileFolders(profile);
                // A profile with no bookmark folders is dropped here; FirefoxProfileFolders has
                // already logged why. The profiles of all folders are gathered into one source.
                if (!folders.empty()) profiles.emplace_back(profile.name, std::move(folders));
            }
        }
        AddProfiles("Firefox Bookmarks", std::move(profiles));
    }

    void Chromium(const BookmarkPlaces::Chromium& browser) {
        const QDir dir(QString::fromStdString(browser.dir));
        if (!dir.exists()) return;
        std::string localState;
        // The read result is ignored on purpose. A missing or unreadable Local State leaves the
        // text empty, so ChromiumProfileNames returns no names and the folder names are shown
        // instead.
        ReadWholeFile(JoinPath(browser.dir, "Local State"), localState);
        const std::map<std::string, std::string> names = ChromiumProfileNames(localState);
        // The folders are sorted by name, then "Default" is moved to the front. Folders without a
        // Bookmarks file, such as non-profile folders, are dropped below.
        QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // The first profile is "Default"; the others are "Profile 1", "Profile 2", ...
        if (folders.removeOne("Default")) folders.prepend("Default");
        std::vector<std::pair<std::string, std::vector<BookmarkNode>>> profiles;
        for (const QString& folder : folders) {
            const std::string file = JoinPath(JoinPath(browser.dir, folder.toStdString()), "Bookmarks");
            if (!PathExists(file)) continue;
            std::vector<BookmarkNode> roots;
            if (!ReadFile(file, "the bookmark file", [&](const std::string& text) {
                    std::string error;
                    std::optional<std::vector<BookmarkNode>> parsed = ParseChromiumBookmarks(text, error);
                    // ParseChromiumBookmarks reports damage through its error string. Throwing it
                    // here lets ReadFile log the file as damaged with that reason.
                    if (!parsed) throw std::runtime_error(error);
                    roots = std::move(*parsed);
                    return !roots.empty();
                }))
                continue;
            const auto named = names.find(folder.toStdString());
            // The display name comes from Local State when it has one for this folder; otherwise
            // the folder name itself is used.
            profiles.emplace_back(named != names.end() ? named->second : folder.toStdString(), std::move(roots));
        }
        AddProfiles(browser.caption, std::move(profiles));
    }

    // Every line ends with "; it is left out.", including the settings problems that
    // ReadBookmarkSources passes in.
    void Log(const std::string& line) { menu.log.push_back("Import Favorites: " + line + "; it is left out."); }

private:
    // Reads path and hands its text to parse, which says whether it found
    // any bookmark (or raises why the text is damaged); false, with a log
    // line, when the file cannot be read, is damaged or holds none.
    template <typename Parse>
    bool ReadFile(const std::string& path, const std::string& what, Parse parse) {
        std::string text;
        // ReadWholeFile returns a nonzero error code on failure, and ErrorText turns that code
        // into the reason shown.
        if (const int err = ReadWholeFile(path, text)) {
            Log(what + " \"" + path + "\" cannot be read: " + ErrorText(err));
            return false;
        }
        try {
            // Both a false return and a thrown exception lead to false. Only the wording of the
            // log line differs.
            if (parse(text)) return true;
            Log(what + " \"" + path + "\" holds no bookmarks");
        } catch (const std::exception& e) {
            Log(what + " \"" + path + "\" is damaged: " + e.what());
        }
        return false;
    }

    // A running Firefox holds its database locked and keeps recent changes
    // in the write-ahead log beside it: both are copied and the copy is read.
    std::vector<BookmarkNode> FirefoxProfileFolders(const FirefoxProfile& profile) {
        const std::string places = JoinPath(profile.dir, "places.sqlite");
        const std::string what = "the bookmarks of Firefox profile \"" + profile.name + "\"";
        if (!FileExists(places)) {
            Log(what + " (\"" + places + "\") do not exist");
            return {};
        }
        // The temporary folder and its copies are removed when copy goes out of scope. That
        // happens only after m_readPlaces and BuildPlacesTree have finished with the copy.
        QTemporaryDir copy;
        const QString copied = copy.filePath("places.sqlite");
        if (!copy.isValid() || !QFile::copy(QString::fromStdString(places), copied)) {
            Log(what + " (\"" + places + "\") cannot be copied to a temporary folder");
            return {};
        }
        // A failed copy of the write-ahead log is not reported. The copy is then read without the
        // changes that the log held.
        if (PathExists(places + "-wal")) QFile::copy(QString::fromStdString(places + "-wal"), copied + "-wal");
        try {
            // An exception from the PlacesReader or from BuildPlacesTree is logged as "cannot be
            // read", and the profile is dropped.
            std::vector<BookmarkNode> folders = BuildPlacesTree(m_readPlaces(copied.toStdString()));
            if (folders.empty()) Log(what + " (\"" + places + "\") hold no bookmarks");
            return folders;
        } catch (const std::exception& e) {
            Log(what + " (\"" + places + "\") cannot be read: " + e.what());
            return {};
        }
    }

    // One profile's folders go straight under the source; several get an
    // item each, outside the overflow rule like the Communicator's users.
    void AddProfiles(const std::string& caption, std::vector<std::pair<std::string, std::vector<BookmarkNode>>> profiles) {
        if (profiles.empty()) return;
        BookmarkNode source = BookmarkNode::Folder(caption);
        // With one profile, its folders sit directly under the caption, and Add cuts them with the
        // overflow rule. With several profiles, only the folders inside each profile are cut.
        if (profiles.size() == 1) {
            source.children = std::move(profiles.front().second);
            Add(std::move(source));
            return;
        }
        for (auto& [name, folders] : profiles) {
            BookmarkNode profile = BookmarkNode::Folder(name);
            profile.children = std::move(folders);
            ApplyOverflow(profile.children, m_maxItems);
            source.children.push_back(std::move(profile));
        }
        menu.sources.push_back(std::move(source));
    }

    // This applies the overflow rule to the source's children, which ApplyOverflow also applies
    // recursively inside them, before the source is appended.
    void Add(BookmarkNode source) {
        ApplyOverflow(source.children, m_maxItems);
        menu.sources.push_back(std::move(source));
    }

    const PlacesReader& m_readPlaces;
    int m_maxItems;
};

}  // namespace

// Settings problems are logged first. The Firefox step is skipped without a log line when
// readPlaces is empty. The order of the calls below is the order of the items in the menu.
BookmarkMenu ReadBookmarkSources(const BookmarkPlaces& places, const PlacesReader& readPlaces, int maxItems) {
    SourceReader reader(readPlaces, maxItems);
    for (const std::string& problem : places.problems) reader.Log("the setting " + problem);
    reader.Favorites(places.favorites);
    reader.Navigator(places.navigator);
    reader.Communicator(places.communicatorUsers);
    reader.Opera(places);
    if (readPlaces) reader.Firefox(places.firefoxDirs);
    for (const BookmarkPlaces::Chromium& browser : places.chromiumDirs) reader.Chromium(browser);
    return std::move(reader.menu);
}

}  // namespace quarrow
