#pragma once
// The user guide that Help > Contents opens: an HTML page installed with
// the program, found beside it in the build tree or in the installed
// documentation folder.
#include <QString>

namespace quarrow::gui {

// The guide's file name.
inline constexpr const char* kUserGuideName = "user-guide.html";

// The folders the guide is looked for in, in order.
QStringList UserGuideFolders();

// The guide's full path, or empty when it is in none of those folders.
QString UserGuidePath();

}  // namespace quarrow::gui
