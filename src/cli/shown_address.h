#pragma once
// An address as quarrow-cli shows it: a password written into it becomes
// "****" (a Project's address and caption may hold a login).
#include <string>

namespace quarrow::cli {

std::string ShownAddress(const std::string& text);

}  // namespace quarrow::cli
