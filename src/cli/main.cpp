// quarrow-cli: the headless front end, for scripts, servers and tests.
#include "cli/cli_options.h"
#include "cli/commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>

namespace {

const char* const kUsage =
    "Usage: quarrow-cli [--home DIR] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  list                 print folders and Projects with the statistics of their last download\n"
    "  serve [--port N]     serve the stored sites on 127.0.0.1 until interrupted, printing the address\n"
    "  schedule             start scheduled Projects every minute (with auto-save) until interrupted\n"
    "  get URL [-l LEVEL] [-o DIR] [-c CONNECTIONS] [--folder NAME]\n"
    "                       make a Project of URL in folder NAME (default \"Default\") and download it\n"
    "  start ARG...         download Projects named folder/Project, folder/position, folder/all or position\n"
    "  resume FILE          continue the downloads of a queue file\n"
    "\n"
    "Options:\n"
    "  --home DIR           use DIR as the data directory (and for the settings file) for this run\n"
    "  --retries N          get, start, resume: try a failed transfer N times in all (default 3, 0: no limit);\n"
    "                       a host that does not resolve or refuses twice is not tried again\n"
    "  --suspend-file FILE  get, start, resume: where SIGINT or SIGTERM saves the queue\n"
    "                       (default \"interrupted.dvq\" in the data directory)\n"
    "  -h, --help           show this text\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Quarrow");

    std::vector<std::string> raw(argv + 1, argv + argc);
    quarrow::cli::CliArgs args;
    std::string error;
    if (!quarrow::cli::ParseCliArgs(raw, {"-l", "-o", "-c", "--folder", "--port", "--suspend-file", "--retries"}, args, error)) {
        std::fprintf(stderr, "quarrow-cli: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (args.has("-h") || args.has("--help") || args.command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.has("--home")) {
        const std::string home = args.value("--home");
        if (home.empty()) {
            std::fprintf(stderr, "quarrow-cli: --home needs a directory\n");
            return 2;
        }
        qputenv("QUARROW_HOME", QByteArray::fromStdString(home));
    }

    static const std::map<std::string, std::function<int(const quarrow::cli::CliArgs&)>> commands = {
        {"list", quarrow::cli::RunList},
        {"serve", quarrow::cli::RunServe},
        {"schedule", quarrow::cli::RunSchedule},
        {"get", quarrow::cli::RunGet},
        {"start", quarrow::cli::RunStart},
        {"resume", quarrow::cli::RunResume},
    };
    if (args.command.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    auto it = commands.find(args.command);
    if (it == commands.end()) {
        std::fprintf(stderr, "quarrow-cli: unknown command '%s'\n%s", args.command.c_str(), kUsage);
        return 2;
    }
    return it->second(args);
}
