#pragma once
// Every setting of a Project under a readable key, as "quarrow-cli show"
// prints it and "quarrow-cli set" changes it: "level = 3", "video = off",
// "exclude-directories = /cgi-bin/, /tmp/". Keys take the names a wget user
// knows where one exists. A value is taken only within the bounds the
// properties dialog gives its controls (projects/project_ranges.h); the
// password is never shown, only whether one is set.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class TDClass;

struct ProjectSettingKey {
    std::string Name;
    std::string Values;  // the form of its values, for the help: "on|off", "SIZE|off"
    std::string Help;    // what it sets, in one sentence
    std::function<std::string(const TDClass&)> Show;
    // Takes the value into the Project; returns "" when taken, else what
    // the key takes (the Project is then as it was).
    std::function<std::string(TDClass&, std::string_view)> Set;
    // A key given once per value ("header"): show prints a line for each,
    // and the assignments of one set command together replace the list
    // (Show and Set put a line feed between the values).
    bool Repeated = false;
};

// The keys in the order "show" prints them.
const std::vector<ProjectSettingKey>& ProjectSettingKeys();
// The key named name (any letter case); null when there is none.
const ProjectSettingKey* FindProjectSettingKey(std::string_view name);
// Every key name, separated by ", ".
std::string ProjectSettingKeyNames();

// "KEY=VALUE" split at its first "=".
struct SettingAssignment {
    std::string Key;
    std::string Value;
};

// Applies the assignments in order; a later one sees what an earlier one
// set (so "level=5 existing-files-level=4" checks 4 against 5). The values
// of a repeated key are taken together where it first appears. Returns one
// line per refused assignment ("quota: takes ..."); when there is any, the
// Project is left exactly as it was.
std::vector<std::string> ApplyProjectSettings(TDClass& project, const std::vector<SettingAssignment>& assignments);

}  // namespace quarrow
