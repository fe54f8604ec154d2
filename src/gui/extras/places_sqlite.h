#pragma once
// Reads the bookmark rows of a Firefox places.sqlite through Qt's SQLite
// driver (the core links no SQL). Safe on any thread: each call opens its
// own connection.
#include "extras/bookmarks/firefox_places.h"

#include <string>
#include <vector>

namespace quarrow::gui {

// Raises std::runtime_error with the reason when the file cannot be opened
// or queried (not a database, not Firefox's, the driver missing).
std::vector<PlacesRow> ReadPlacesSqlite(const std::string& file);

}  // namespace quarrow::gui
