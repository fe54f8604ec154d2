/*
 * Builds the list of places where the user's browsers may keep bookmarks. Places that another
 * program recorded come from the settings store; the rest are fixed paths under the home folder
 * and the config folder. Every registry read goes through ReadNamed, so a value of the wrong type
 * becomes a line in places.problems instead of an exception. The result holds only paths and
 * flags: nothing is opened here, and ReadBookmarkSources reads the files later.
 */
#include "extras/bookmarks/bookmark_places.h"

#include "platform/paths.h"
#include "platform/registry.h"

#include <QDir>

namespace quarrow {

namespace {

// An environment variable that is set but empty counts as unset. For example, USER="" gives the
// fallback "user".
std::string Env(const char* name, const std::string& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value.toStdString();
}

// A string value of a key another program keeps; empty when the key or the
// value is missing, and a problem noted when it holds another type.
std::string ReadNamed(Registry& registry, RegRoot root, const std::string& key, const std::string& value,
                      std::vector<std::string>& problems) {
    // A key that cannot be opened gives an empty string and records no problem. Only an
    // ERegistryException raised while reading the value is recorded, prefixed with the key.
    const std::optional<RegKey> opened = registry.OpenKeyReadOnly(root, key);
    if (!opened) return {};
    try {
        return opened->ReadString(value);
    } catch (const ERegistryException& e) {
        problems.push_back(key + ": " + e.what());
        return {};
    }
}

}  // namespace

BookmarkPlaces LocateBookmarkPlaces(Registry& registry) {
    BookmarkPlaces places;
    const std::string home = QDir::homePath().toStdString();
    const std::string favorites = ReadNamed(registry, RegRoot::CurrentUser,
                                            "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                            "Favorites", places.problems);
    // A value that was found marks the place as named, so its absence is logged later. Otherwise
    // the Wine path is used with named false. With no WINEPREFIX, it is the Favorites folder of
    // $USER under drive_c/users of ~/.wine.
    if (!favorites.empty()) places.favorites = {favorites, true};
    else
        places.favorites = {JoinPath(Env("WINEPREFIX", JoinPath(home, ".wine")),
                                     "drive_c/users/" + Env("USER", "user") + "/Favorites"),
                            false};
    const std::string navigator = ReadNamed(registry, RegRoot::CurrentUser,
                                            "Software\\Netscape\\Netscape Navigator\\Bookmark List", "File Location",
                                            places.problems);
    places.navigator = navigator.empty() ? BookmarkPlace{JoinPath(home, ".netscape/bookmarks.html"), false}
                                         : BookmarkPlace{navigator, true};
    const std::string usersKey = "Software\\Netscape\\Netscape Navigator\\Users";
    // These user keys are read from LocalMachine, unlike the two CurrentUser values above. Each
    // subkey name becomes one user. A DirRoot that is missing or unreadable leaves dirRoot empty,
    // and the reader logs that user and skips it.
    if (const std::optional<RegKey> users = registry.OpenKeyReadOnly(RegRoot::LocalMachine, usersKey))
        for (const std::string& user : users->GetKeyNames())
            places.communicatorUsers.push_back(
                {user, ReadNamed(registry, RegRoot::LocalMachine, usersKey + "\\" + user, "DirRoot", places.problems)});
    const std::string opera = JoinPath(home, ".opera");
    // Order matters in both lists. The reader takes the first settings file that names an existing
    // hot list, and falls back to the first default hot list that exists.
    places.operaSettings = {JoinPath(opera, "opera6.ini"), JoinPath(opera, "operaprefs.ini")};
    places.operaHotLists = {JoinPath(opera, "opera6.adr"), JoinPath(opera, "bookmarks.adr")};
    // The plain, snap and Flatpak locations are all kept. The reader merges the profiles of every
    // one that holds a profiles.ini.
    places.firefoxDirs = {JoinPath(home, ".mozilla/firefox"), JoinPath(home, "snap/firefox/common/.mozilla/firefox"),
                          JoinPath(home, ".var/app/org.mozilla.firefox/.mozilla/firefox")};
    const std::string config = Env("XDG_CONFIG_HOME", JoinPath(home, ".config"));
    // Each caption is paired with its directory. The caption becomes the source item's title when
    // that directory has at least one readable profile.
    places.chromiumDirs = {{"Chromium Bookmarks", JoinPath(config, "chromium")},
                           {"Google Chrome Bookmarks", JoinPath(config, "google-chrome")}};
    return places;
}

}  // namespace quarrow
