#pragma once
// Completion of an address typed into the browser pane's address field.
#include <string>

namespace quarrow::gui {

// Puts "http://" in front of an address without a scheme ("name://": an
// "https://" or "FTP://" address keeps its own); then drops extra slashes after
// "file:" until three are left, the form of a local path ("file:////home/a"
// becomes "file:///home/a"). Local paths begin with "/" here, so the third
// slash is the path's own and stays.
void NormalizeAddress(std::string& text);

}  // namespace quarrow::gui
