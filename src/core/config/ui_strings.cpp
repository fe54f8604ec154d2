/*
 * Keeps the built-in message texts in a fixed table and a changeable copy that callers read by
 * number. UIStrings starts as a copy of kDefaults and may grow past it. ResetUIStrings copies the
 * table back. Both lookups return a reference to one shared empty string for numbers out of range,
 * so callers never get an error or a crash.
 */
#include "config/ui_strings.h"

#include <array>

namespace quarrow {

namespace {
// The size comes from kUIStringCount. An extra initializer fails to compile, and a missing one
// leaves the trailing entries as empty strings.
const std::array<std::string, kUIStringCount> kDefaults = {
    "Default",
    "Empty",
    "Could not find default Browser",
    "Error",
    "Could not launch default Browser",
    "Do you want to remove",
    "Confirmaton",
    "Do you want to remove all Project(s) files",
    "At least one folder should remain.",
    "You are about to remove this folder and all Projects in this folder.",
    "Error Starting External Tool",
    "Downloaded",
    "file(s)",
    "Queue",
    "Size",
    "kb",
    "New Folder",
    "&Resume",
    "&Suspend",
    "Speed",
    "bps",
    "Do you want to quit",
    "Default Project Properties",
    "Stop Downloading?",
    "Filter files by Server, Directory or Filename keywords",
    "Advanced Project settings",
    "Project name, address and levels",
    "Passwords used for protected web sites",
    "File types selection",
    "Limit servers using keywords",
    "Limit directories using keywords",
    "Limit files using keywords",
    "When the Project should be downloaded",
    "Set category contents",
    "Internet connection and http server settings",
    "Proxy Server type and password settings",
    "Where downloaded files will be placed",
    "Set free disk space limit",
    "Special settings that effect the entire program",
    "When browsing a web site, display a choice between one of these tools",
    "A list of browsers used to browse web sites",
    "When viewing a web site, display a choice between one of these tools",
    "A list of viewers used to view web files",
    "When editing a web site, display a choice between one of these tools",
    "A list of editors used to edit web files",
    "MB Free",
    "Cannot find matching data.",
    "Downloading",
    "Ready",
    "Suspending",
    "Parsing",
    "Searching",
    "Import &Favorites",
    "Maximize Internal Browser to full screen",
    "Restore Internal Browser to normal size",
    "Limit protocols",
    "Cookies are currently disabled in your system. Do you want to enable them?",
    "Select link translation mode",
    "Templates Editor",
    "Stop loading the file?",
};
// This is returned by reference for out-of-range numbers, so it must outlive every caller, as a
// namespace-scope object does.
const std::string kEmpty;
}  // namespace

// kDefaults is defined earlier in this same file, so it is already built when this copy is made
// during static initialization.
std::vector<std::string> UIStrings(kDefaults.begin(), kDefaults.end());

// assign drops any entries past the built-in ones and invalidates references that UIString handed
// out before.
void ResetUIStrings() { UIStrings.assign(kDefaults.begin(), kDefaults.end()); }

// The bound is the fixed count, so appended entries have no default: for example, n = 60 gives the
// empty text.
const std::string& DefaultUIString(int n) { return (n >= 0 && n < kUIStringCount) ? kDefaults[n] : kEmpty; }

const std::string& UIString(int n) {
    // Unlike DefaultUIString, this checks against the current size, so appended entries can be
    // reached. n is tested for being negative before the cast.
    return (n >= 0 && static_cast<size_t>(n) < UIStrings.size()) ? UIStrings[static_cast<size_t>(n)] : kEmpty;
}

}  // namespace quarrow
