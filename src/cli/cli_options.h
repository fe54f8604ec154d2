#pragma once
// The command line of quarrow-cli: its commands, their options and help
// texts, read with QCommandLineParser.
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace quarrow::cli {

// One command line after parsing.
struct CliArgs {
    std::string command;                 // "list", "get", ...
    std::vector<std::string> positional;  // the command's own arguments
    std::string home;                     // --home DIR, empty when not given
    // The options given, by their long names ("level", "retries", "quiet");
    // a flag has an empty value. An option given more than once keeps its
    // last value here and all of them, in order, in lists.
    std::map<std::string, std::string> options;
    std::map<std::string, std::vector<std::string>> lists;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string value(const std::string& name, const std::string& fallback = {}) const;
    // Every value of an option given more than once ("header"); empty when not given.
    std::vector<std::string> values(const std::string& name) const;
};

// Reads the arguments that follow the program name. Returns -1 when a
// command is to run (out holds it); otherwise the exit status: 0 after
// printing the help that was asked for, 2 after a usage error on standard
// error (an unknown command or option, a missing value).
int ParseCommandLine(const QStringList& arguments, CliArgs& out);

// The options of get that set a field of the new Project (the wget names),
// as its --help shows them: the long name, the short one (or empty), the
// value's name (empty for a flag) and the help text.
struct ProjectOptionName {
    std::string longName, shortName, valueName, help;
};
std::vector<ProjectOptionName> ProjectOptionNames();

}  // namespace quarrow::cli
