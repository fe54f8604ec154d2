#pragma once
// Where the bookmarks of the user's browsers are. The places that other
// programs' settings name are read from the settings store (absent unless
// a user or a test puts them there); beside them come the places a Linux
// user's browsers keep their bookmarks in, under $HOME:
//   favorites (".url" files)  the "Favorites" value of the shell folders key,
//                              else Wine's "$WINEPREFIX/drive_c/users/$USER/Favorites"
//                              ($WINEPREFIX defaults to ~/.wine)
//   Navigator bookmark file    the "File Location" value, else ~/.netscape/bookmarks.html
//   Communicator users         the "DirRoot" of each user key, + "/bookmark.htm"
//   Opera hot list             "Hot List File Ver2" of [User Prefs] in ~/.opera/opera6.ini
//                              or ~/.opera/operaprefs.ini, else ~/.opera/opera6.adr
//                              or ~/.opera/bookmarks.adr
//   Firefox                    each profile that profiles.ini lists in ~/.mozilla/firefox
//                              (and the snap's and the Flatpak's copies of that folder)
//   Chromium, Google Chrome    each profile folder with a "Bookmarks" file under
//                              $XDG_CONFIG_HOME (default ~/.config)/chromium and /google-chrome
// Finding them reads the settings store, so it runs on the window's thread;
// reading them (bookmark_sources.h) runs on a thread of its own.
#include <string>
#include <utility>
#include <vector>

namespace quarrow {

class Registry;

// A file or folder; named is true when settings named it (a missing one is
// then worth a log line), false for a default place that simply may not exist.
struct BookmarkPlace {
    std::string path;
    bool named = false;
};

struct BookmarkPlaces {
    BookmarkPlace favorites;
    BookmarkPlace navigator;
    // The Communicator's user keys: none means no such source.
    struct User {
        std::string name;
        std::string dirRoot;  // empty when the key has none
    };
    std::vector<User> communicatorUsers;
    std::vector<std::string> operaSettings;  // files that may name the hot list, in order
    std::vector<std::string> operaHotLists;  // where the hot list is when none names it
    std::vector<std::string> firefoxDirs;    // folders that may hold profiles.ini
    struct Chromium {
        std::string caption;
        std::string dir;
    };
    std::vector<Chromium> chromiumDirs;
    std::vector<std::string> problems;  // settings that could not be read
};

BookmarkPlaces LocateBookmarkPlaces(Registry& registry);

}  // namespace quarrow
