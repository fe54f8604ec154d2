#pragma once
// Finding the browser to open pages with, and the browsers installed.
#include <string>
#include <vector>

namespace quarrow {

class Registry;

// The default browser command: the open command registered for ".htm",
// ".html", ".shtml", ".shtm" or ".stm" (with every "%" and the character
// after it removed), else the desktop's opener ("xdg-open") when present,
// else empty.
std::string DefaultBrowserCommand(const Registry& reg);

// Removes every "%" together with the character that follows it.
std::string StripPlaceholders(const std::string& command);

// Installed browsers as "Name=path" entries for the browser tool list: those
// registered in the store and the usual browsers found on the PATH.
std::vector<std::string> FindInstalledBrowsers(const Registry& reg);

// Looks a program up on the PATH; empty when not found.
std::string FindOnPath(const std::string& program);

}  // namespace quarrow
