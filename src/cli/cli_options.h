#pragma once
// The command line of quarrow-cli: its commands, their options and help
// texts, read with QCommandLineParser.
#include <QList>
#include <QString>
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

// The help of the command line as data, for the manual page and the
// completion script that are made from it at build time: the same texts
// that --help prints.
struct HelpOption {
    QStringList names;  // "l", "level": the long name last
    QString valueName;  // empty for a flag
    QString help;
};
struct HelpArgument {
    QString syntax;  // "URL", "[KEY...]"
    QString help;
};
struct HelpCommand {
    QString name;
    QString synopsis;
    QString summary;
    QString description;
    QList<HelpArgument> arguments;
    QList<HelpOption> options;  // the command's own, then --home and --help
    QString closing;            // the text after the options (exit statuses, keys)
};
QList<HelpCommand> HelpCommands();
// What 'quarrow-cli --help' and 'quarrow-cli COMMAND --help' print.
QString OverallHelpText();
QString CommandHelpText(const QString& command);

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
