#pragma once
// The four small GIF images the local web server carries itself (the Project
// list and the folder listings use them). The pictures are drawn by
// tools/make_builtin_images.py.
#include <string_view>

namespace quarrow {

// The image whose path equals path in any letter case ("/folder.gif",
// "/empty.gif", "/start.gif", "/upfold.gif"); empty for any other path.
std::string_view BuiltinImage(std::string_view path);

}  // namespace quarrow
