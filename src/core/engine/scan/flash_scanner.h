#pragma once
// Links of an uncompressed Flash movie: the other movies it names as
// zero-terminated texts ending in ".swf".
#include "engine/scan/found_link.h"

#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// The movie names: for each ".swf" followed by a zero byte, the text from
// the zero byte before it; names with the extension in other letter cases
// are not found.
std::vector<std::string> ReadFlashMovieNames(std::string_view data);

// The links of a movie at the address of context, made like embedded
// resources: a name is resolved against the movie's folder, or its host when
// it begins with "/"; an "http://" name is taken as it is.
std::vector<TFoundLink> ParseFlash(std::string_view data, const TPageContext& context, int pageLev);

}  // namespace quarrow
