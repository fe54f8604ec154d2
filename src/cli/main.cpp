// quarrow-cli: the headless front end, for scripts, servers and tests.
#include "cli/cli_options.h"
#include "cli/commands.h"

#include <QCoreApplication>

#include <functional>
#include <map>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Quarrow");

    QStringList arguments;
    // argv[0] is skipped. Each argument is decoded from the local 8-bit encoding.
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    quarrow::cli::CliArgs args;
    // A status of 0 or more ends the program at once with that status; a negative one goes on to
    // run the command.
    if (const int status = quarrow::cli::ParseCommandLine(arguments, args); status >= 0) return status;
    // Setting QUARROW_HOME here puts it in the process environment before any command opens its
    // session.
    if (!args.home.empty()) qputenv("QUARROW_HOME", QByteArray::fromStdString(args.home));

    static const std::map<std::string, std::function<int(const quarrow::cli::CliArgs&)>> commands = {
        {"list", quarrow::cli::RunList},
        {"serve", quarrow::cli::RunServe},
        {"schedule", quarrow::cli::RunSchedule},
        {"get", quarrow::cli::RunGet},
        {"start", quarrow::cli::RunStart},
        {"resume", quarrow::cli::RunResume},
        {"search", quarrow::cli::RunSearch},
        {"index", quarrow::cli::RunIndex},
    };
    // An unknown command name makes at() throw std::out_of_range, so this depends on
    // ParseCommandLine letting through only the names in this table.
    return commands.at(args.command)(args);
}
