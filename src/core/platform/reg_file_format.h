#pragma once
// Reading and writing the settings file, which uses the .reg export syntax:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\SOFTWARE\Mirevon\Quarrow\Parameters]
//   "PathPrefix"="/home/u/Downloads/Quarrow/"
//   "HTTPCount"=dword:0000000a
//   "Blob"=hex:01,02,ff
//   @="default value"
//
// The parser is a pure function over the file's bytes; it returns what it
// could read plus one message per problem, so a damaged file loses only the
// lines that are damaged.
#include "platform/registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrow {

// One thing the file asks for, in file order.
struct RegFileRecord {
    enum class Kind {
        Key,          // [ROOT\path]: the key exists
        DeleteKey,    // [-ROOT\path]: the key and everything below it go
        Value,        // "name"=data or @=data
        DeleteValue,  // "name"=-
    };
    Kind kind = Kind::Key;
    RegRoot root = RegRoot::CurrentUser;
    std::string keyPath;    // parts joined by "\", empty for the root itself
    std::string valueName;  // empty for the default value
    RegValue value;
};

struct RegFileParse {
    std::vector<RegFileRecord> records;
    std::vector<std::string> errors;  // "line N: what is wrong"
};

// Reads a whole file: UTF-8 (with or without a byte-order mark) or UTF-16LE
// with its byte-order mark, CR LF or LF line ends.
RegFileParse ParseRegFile(std::string_view data);

// One key block of the written file.
struct RegFileKey {
    RegRoot root = RegRoot::CurrentUser;
    std::string keyPath;
    std::vector<std::pair<std::string, RegValue>> values;
};

// The whole file text: the version line, a blank line, then every key block
// followed by a blank line.
std::string FormatRegFile(const std::vector<RegFileKey>& keys);

// One value line without its line end, e.g. "\"HTTPCount\"=dword:0000000a".
std::string FormatRegValue(const std::string& name, const RegValue& value);

// "HKEY_CURRENT_USER" and so on.
std::string RegRootName(RegRoot root);
// Full names and the HKCU / HKLM / HKCR abbreviations, in any letter case.
std::optional<RegRoot> ParseRegRootName(std::string_view name);

}  // namespace quarrow
