/*
 * Finds the command for opening pages and lists the installed browsers, reading string values from
 * the Registry store and searching the PATH. DefaultBrowserCommand tries the open command
 * registered for the page file extensions and falls back to the desktop opener.
 * FindInstalledBrowsers collects "Name=path" entries, first from store keys and then from a fixed
 * table of program names. The helpers in the unnamed namespace return an empty string wherever a
 * key or value is missing or unreadable, so callers only ever test for empty.
 */
#include "shell/browsers.h"

#include "platform/files.h"
#include "platform/registry.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace quarrow {

// Each "%" is dropped together with the next character, so "\"/usr/bin/b\" %1" becomes
// "\"/usr/bin/b\" " with its trailing space kept. A "%" at the very end just ends the loop,
// because i then passes the size.
std::string StripPlaceholders(const std::string& command) {
    std::string out;
    for (size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '%') {
            ++i;  // skip the character after it too
            continue;
        }
        out += command[i];
    }
    return out;
}

std::string FindOnPath(const std::string& program) {
    // findExecutable gives the absolute path of the first match on the PATH, or an empty string.
    return QStandardPaths::findExecutable(QString::fromStdString(program)).toStdString();
}

namespace {

// The default value of root\path, or empty when the key or value is missing
// or not a string.
std::string defaultValue(const Registry& reg, RegRoot root, const std::string& path) {
    auto key = reg.OpenKeyReadOnly(root, path);
    if (!key || !key->ValueExists("")) return {};
    try {
        // A value that cannot be read as a string throws ERegistryException, which becomes an
        // empty result like a missing value.
        return key->ReadString("");
    } catch (const ERegistryException&) {
        return {};
    }
}

std::string readValue(const Registry& reg, RegRoot root, const std::string& path, const std::string& name) {
    auto key = reg.OpenKeyReadOnly(root, path);
    if (!key) return {};
    try {
        return key->ReadString(name);
    } catch (const ERegistryException&) {
        return {};
    }
}

// Every byte at or below the space counts as blank, control characters included. An all-blank
// string gives empty.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string netscapeProgram(const std::string& installDir) {
    if (installDir.empty()) return {};
    // Only the netscape.exe below the Program subfolder is tried. The result is empty when that
    // file is absent or when no install directory was read.
    std::string path = installDir + "\\Program\\netscape.exe";
    return FileExists(path) ? path : std::string();
}

}  // namespace

std::string DefaultBrowserCommand(const Registry& reg) {
    // The extensions are tried in this order and the first one that yields a command wins. For
    // each, the open command of its file type comes before one registered on the extension itself:
    // ".htm" with the file type "htmlfile" is looked up as "htmlfile\shell\open\command", then as
    // ".htm\shell\open\command".
    for (const char* ext : {".htm", ".html", ".shtml", ".shtm", ".stm"}) {
        if (!reg.KeyExists(RegRoot::ClassesRoot, ext)) continue;
        const std::string fileType = defaultValue(reg, RegRoot::ClassesRoot, ext);
        std::string command;
        if (!fileType.empty()) command = defaultValue(reg, RegRoot::ClassesRoot, fileType + "\\shell\\open\\command");
        if (command.empty()) command = defaultValue(reg, RegRoot::ClassesRoot, std::string(ext) + "\\shell\\open\\command");
        if (!command.empty()) return StripPlaceholders(command);
    }
    // On the desktop the user's default browser is reached through the opener.
    return FindOnPath("xdg-open");
}

std::vector<std::string> FindInstalledBrowsers(const Registry& reg) {
    std::vector<std::string> found;

    // Browsers registered in the store, as another program would have left them.
    std::string ie = defaultValue(reg, RegRoot::ClassesRoot,
                                  "CLSID\\{FBF23B42-E3F0-101B-8488-00AA003E56F8}\\DefaultIcon");
    // The DefaultIcon value has the form "path,index". It is capped at 1024 characters, cut at the
    // first comma and trimmed, so " /x/iexplore.exe ,1" gives "/x/iexplore.exe". The entry is
    // listed only when that file exists.
    if (ie.size() > 1024) ie.resize(1024);
    ie = trim(ie.substr(0, ie.find(',')));
    if (!ie.empty() && QFileInfo::exists(QString::fromStdString(ie))) found.push_back("Internet Explorer=" + ie);

    const std::string navMain = "Software\\Netscape\\Netscape Navigator\\Main";
    if (reg.KeyExists(RegRoot::CurrentUser, navMain))
        found.push_back("Netscape Navigator=" +
                        netscapeProgram(readValue(reg, RegRoot::CurrentUser, navMain, "Install Directory")));
    const std::string navRoot = "Software\\Netscape\\Netscape Navigator";
    if (auto root = reg.OpenKeyReadOnly(RegRoot::LocalMachine, navRoot)) {
        // Each subkey of the Navigator key is taken as a version name. A version counts only when
        // it has a Main subkey, and its entry carries the version in its name.
        for (const std::string& version : root->GetKeyNames()) {
            const std::string mainKey = navRoot + "\\" + version + "\\Main";
            if (!reg.KeyExists(RegRoot::LocalMachine, mainKey)) continue;
            found.push_back("Netscape Communicator " + version + "=" +
                            netscapeProgram(readValue(reg, RegRoot::LocalMachine, mainKey, "Install Directory")));
        }
    }

    // The browsers a Linux desktop usually has.
    static const std::pair<const char*, const char*> kKnown[] = {
        {"Firefox", "firefox"},       {"Firefox ESR", "firefox-esr"}, {"Chromium", "chromium"},
        {"Google Chrome", "google-chrome"}, {"Epiphany", "epiphany-browser"}, {"Konqueror", "konqueror"},
        {"Falkon", "falkon"},         {"Opera", "opera"},             {"Lynx", "lynx"},
    };
    // Programs not found on the PATH are left out. Found ones follow the table's order, after the
    // entries from the store.
    for (const auto& [name, program] : kKnown) {
        const std::string path = FindOnPath(program);
        if (!path.empty()) found.push_back(std::string(name) + "=" + path);
    }
    return found;
}

}  // namespace quarrow
