#include "cli/cli_options.h"

#include <QCommandLineParser>

#include <cstdio>
#include <memory>

namespace quarrow::cli {

namespace {

struct OptionEntry {
    QStringList names;  // the long name last; it names the option in CliArgs
    QString help;
    QString valueName;  // empty for a flag
};

struct ArgumentEntry {
    QString name;
    QString help;
    QString syntax;
};

struct CommandEntry {
    QString name;
    QString synopsis;  // the arguments as the overall help shows them
    QString summary;   // one line for the overall help
    QString description;
    QList<ArgumentEntry> arguments;
    QList<OptionEntry> options;
    bool downloads = false;  // ends with a summary line and the download exit statuses
};

const OptionEntry kHomeOption{{"home"}, "Use DIR as the data directory (and for the settings file) for this run.", "DIR"};
const OptionEntry kHelpOption{{"h", "help"}, "Show this text.", {}};

// The options of every command that downloads.
QList<OptionEntry> downloadOptions() {
    return {
        {{"c", "connections"}, "Download with N connections at once in this run (1 to 100; default: the setting).", "N"},
        {{"retries"},
         "Try a failed transfer N times in all (0: no limit; default 3). A host that does not resolve, refuses "
         "twice or answers 4xx is not tried again.",
         "N"},
        {{"wait"}, "Wait SECONDS before each request of this run (the Pause setting, which stays unchanged).",
         "SECONDS"},
        {{"keep-alive"},
         "Keep connections to http servers open between files and ask for compressed replies in this run, as "
         "https always does (the KeepAlive setting stays unchanged).",
         {}},
        {{"transfer-deadline"},
         "End a transfer of this run that takes longer than HOURS, however steadily its data comes (0: no "
         "deadline; default: the TransferDeadline setting, 6 hours, which stays unchanged).",
         "HOURS"},
        {{"unsized-limit"},
         "End a file of this run whose size the server does not tell once it passes MB megabytes, when its "
         "Project sets no size limit (0: no bound; default: the UnsizedLimit setting, 4096, which stays "
         "unchanged).",
         "MB"},
        {{"load-cookies"},
         "Read cookies from FILE (the Netscape cookies.txt form curl and wget write, session cookies and "
         "#HttpOnly_ lines included) into the login session of each Project of this run; they stay in its "
         "session for later runs.",
         "FILE"},
        {{"save-cookies"},
         "At the end, write the cookies of the run's Projects' login sessions (and of the cookie store, when "
         "it is on) to FILE in the cookies.txt form, readable by its owner only.",
         "FILE"},
        {{"keep-session-cookies"},
         "With --save-cookies, write session cookies (those without an expiry) too; they are left out "
         "otherwise.",
         {}},
        {{"q", "quiet"}, "Show no progress line; the summary and errors still show.", {}},
        {{"suspend-file"},
         "Where SIGINT or SIGTERM saves the queue for 'resume' (default: interrupted.dvq in the data directory).",
         "FILE"},
    };
}

// The web archive of a run (get and start).
QList<OptionEntry> archiveOptions() {
    return {
        {{"warc-file"},
         "Also write what the run sent and received as a web archive: STEM-00000.warc.gz, STEM-00001.warc.gz, "
         "... (WARC 1.1, one gzip member per record). A later run adds new files and never changes old ones.",
         "STEM"},
        {{"warc-max-size"}, "With --warc-file, begin a new file once one reaches SIZE (such as 500M; default 1G).",
         "SIZE"},
        {{"warc-cdx"}, "With --warc-file, keep the CDXJ index STEM.cdxj beside the files.", {}},
    };
}

const QString kExitStatus =
    "Exit status: 0 when the start page was stored, 1 when it was not (or nothing could be started), 2 on a "
    "usage error, 130 when interrupted.";

const QList<CommandEntry>& commands() {
    static const QList<CommandEntry> list = [] {
        QList<CommandEntry> c;
        c.append({"get", "URL", "make a Project of URL and download it",
                  "Makes a Project of URL from the default template, in the top-level folder NAME, and downloads "
                  "it. Only the start server is copied unless --span says otherwise. URL may leave out \"http://\"; "
                  "http://, https://, ftp:// and file:// addresses can be fetched.",
                  {{"url", "The start address.", "URL"}},
                  {{{"l", "level"}, "Follow links LEVEL deep from the start page (default: the template's).", "LEVEL"},
                   {{"span"},
                    "Which servers to copy from: server (the start server only; the default), domain (every server "
                    "of the start server's domain) or all (any server).",
                    "server|domain|all"},
                   {{"translate"},
                    "How links in stored pages are rewritten: offline (to the local copy, also for files not "
                    "stored; the default), online (files not stored keep their server's address) or none (left "
                    "as they are).",
                    "offline|online|none"},
                   {{"adjust-extension"},
                    "Give stored files the extension of their type when their name does not end in it, so that "
                    "the copy reads right from disk (style.css?v=1 is stored as style.css@v=1.css, q.php?a=1 "
                    "served as HTML as q.php@a=1.html); the default.",
                    {}},
                   {{"no-adjust-extension"}, "Store files under the names their addresses give, with no extension added.",
                    {}},
                   {{"render"},
                    "Run the pages' scripts: open each stored page in the browser engine (quarrow-render), store it "
                    "as its scripts built it, and fetch everything it asked for. 'start' and 'resume' take this "
                    "from the Project.",
                    {}},
                   {{"folder"}, "The top-level folder of the new Project (default \"Default\"; made when missing).",
                    "NAME"},
                   {{"o", "output-dir"},
                    "Store under DIR. Allowed while the folder holds no Project, or when its Projects are stored "
                    "there already.",
                    "DIR"}},
                  true});
        c.last().options += downloadOptions();
        c.last().options += archiveOptions();
        c.append({"start", "ARG...", "download Projects of the data directory",
                  "Downloads the Projects named as on the window's command line: folder/Project, folder/position, "
                  "folder/all or position.",
                  {{"projects", "The Projects to download.", "ARG..."}},
                  downloadOptions() + archiveOptions(),
                  true});
        c.append({"resume", "FILE", "continue the downloads of a queue file",
                  "Continues the downloads saved in a queue file (by an interrupted run, or by the window's Suspend "
                  "To File).",
                  {{"file", "The queue file.", "FILE"}},
                  downloadOptions(),
                  true});
        c.append({"list", "", "print folders and Projects with the statistics of their last download",
                  "Prints the folders and Projects with identifier, address and the statistics of their last "
                  "download. Changes nothing.",
                  {},
                  {},
                  false});
        c.append({"serve", "", "serve the stored sites on 127.0.0.1 until interrupted",
                  "Serves the stored sites on 127.0.0.1 until interrupted, printing the address it listens on. "
                  "Changes nothing.",
                  {},
                  {{{"port"}, "Listen on port N (0: any free port; default: the setting, else 800).", "N"}},
                  false});
        c.append({"schedule", "", "start scheduled Projects every minute until interrupted",
                  "Starts the scheduled Projects when they are due, checking every minute and saving as it goes, "
                  "until interrupted: the scheduler for machines without a desktop.",
                  {},
                  {},
                  false});
        return c;
    }();
    return list;
}

const CommandEntry* findCommand(const QString& name) {
    for (const CommandEntry& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

QCommandLineOption toOption(const OptionEntry& entry) {
    QCommandLineOption option(entry.names, entry.help);
    if (!entry.valueName.isEmpty()) option.setValueName(entry.valueName);
    return option;
}

void addOptions(QCommandLineParser& parser, const QList<OptionEntry>& options) {
    for (const OptionEntry& entry : options) parser.addOption(toOption(entry));
}

QString overallHelp() {
    QString text = "Usage: quarrow-cli [--home DIR] COMMAND [options] [arguments]\n\n"
                   "Copies web sites without windows, with the Projects and settings of the Quarrow window.\n\n"
                   "Commands:\n";
    for (const CommandEntry& c : commands()) {
        const QString head = "  " + c.name + (c.synopsis.isEmpty() ? QString() : " " + c.synopsis);
        text += head.leftJustified(18) + (head.size() >= 18 ? "\n" + QString(18, ' ') : QString()) + c.summary + "\n";
    }
    text += "\nOptions:\n"
            "  --home DIR      use DIR as the data directory (and for the settings file) for this run\n"
            "  -h, --help      show this text\n\n"
            "'quarrow-cli COMMAND --help' shows the options of a command.\n";
    return text;
}

std::unique_ptr<QCommandLineParser> newCommandParser(const CommandEntry& entry) {
    auto parser = std::make_unique<QCommandLineParser>();
    parser->setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    addOptions(*parser, entry.options);
    parser->addOption(toOption(kHomeOption));
    parser->addOption(toOption(kHelpOption));
    for (const ArgumentEntry& a : entry.arguments) parser->addPositionalArgument(a.name, a.help, a.syntax);
    return parser;
}

// Breaks text into lines of at most 79 columns.
QString wrapped(const QString& text) {
    QString out, line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > 79) {
            out += line + "\n";
            line.clear();
        }
        line += (line.isEmpty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

QString commandHelp(const CommandEntry& entry) {
    const auto parser = newCommandParser(entry);
    const QString text = parser->helpText();
    // The parser's own first line names the program file; this one names the command.
    QString usage = "Usage: quarrow-cli [--home DIR] " + entry.name + " [options]";
    if (!entry.synopsis.isEmpty()) usage += " " + entry.synopsis;
    QString help = usage + "\n\n" + wrapped(entry.description) + text.mid(text.indexOf('\n') + 1);
    if (entry.downloads) help += "\n" + wrapped(kExitStatus);
    return help;
}

void printTo(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// A usage error: the message, a pointer to the help, status 2.
int usageError(const QString& where, const QString& message) {
    printTo(stderr, where + ": " + message + "\nTry '" + where + " --help' for more information.\n");
    return 2;
}

QString errorOf(const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty()) return parser.errorText();
    const QString& name = unknown.front();
    return "unknown option '" + QString(name.size() == 1 ? "-" : "--") + name + "'";
}

}  // namespace

std::string CliArgs::value(const std::string& name, const std::string& fallback) const {
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

int ParseCommandLine(const QStringList& arguments, CliArgs& out) {
    // The options before the command; the command's line is parsed by its own parser.
    QCommandLineParser global;
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    global.addOption(toOption(kHomeOption));
    global.addOption(toOption(kHelpOption));
    global.addPositionalArgument("command", "The command.");
    if (!global.parse(QStringList{"quarrow-cli"} + arguments)) return usageError("quarrow-cli", errorOf(global));
    QStringList rest = global.positionalArguments();
    if (global.isSet("help") || (!rest.isEmpty() && rest.front() == "help")) {
        // "help COMMAND" and "--help COMMAND" show the command's help.
        if (!rest.isEmpty() && rest.front() == "help") rest.removeFirst();
        if (rest.isEmpty()) {
            printTo(stdout, overallHelp());
            return 0;
        }
        const CommandEntry* entry = findCommand(rest.front());
        if (!entry) return usageError("quarrow-cli", "unknown command '" + rest.front() + "'");
        printTo(stdout, commandHelp(*entry));
        return 0;
    }
    if (rest.isEmpty()) {
        printTo(stderr, overallHelp());
        return 2;
    }
    const CommandEntry* entry = findCommand(rest.front());
    if (!entry) return usageError("quarrow-cli", "unknown command '" + rest.front() + "'");

    const QString where = "quarrow-cli " + entry->name;
    const auto parser = newCommandParser(*entry);
    if (!parser->parse(QStringList{"quarrow-cli"} + rest.mid(1))) return usageError(where, errorOf(*parser));
    if (parser->isSet("help")) {
        printTo(stdout, commandHelp(*entry));
        return 0;
    }
    out.command = entry->name.toStdString();
    if (parser->isSet("home")) out.home = parser->value("home").toStdString();
    else if (global.isSet("home")) out.home = global.value("home").toStdString();
    if ((parser->isSet("home") || global.isSet("home")) && out.home.empty())
        return usageError(where, "--home needs a directory");
    for (const OptionEntry& option : entry->options) {
        const QString& name = option.names.back();
        if (!parser->isSet(name)) continue;
        out.options[name.toStdString()] = option.valueName.isEmpty() ? std::string() : parser->value(name).toStdString();
    }
    for (const QString& a : parser->positionalArguments()) out.positional.push_back(a.toStdString());
    return -1;
}

}  // namespace quarrow::cli
