#pragma once
// Command-line parsing shared by the commands of quarrow-cli.
#include <string>
#include <vector>

namespace quarrow::cli {

struct CliArgs {
    std::string command;                // "list", "get", ...
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // "--port" -> "800"; flags get ""

    bool has(const std::string& name) const;
    std::string value(const std::string& name, const std::string& fallback = {}) const;
};

// Splits argv into the command, its options and its other arguments.
// Options that take a value are listed in valued; "--home DIR" is always one.
// Returns false with a message in error when the line is malformed.
bool ParseCliArgs(const std::vector<std::string>& argv, const std::vector<std::string>& valued, CliArgs& out,
                  std::string& error);

}  // namespace quarrow::cli
