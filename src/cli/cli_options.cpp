/*
 * Holds the table of quarrow-cli's commands, with their arguments and options, and builds both the
 * help texts and the parsers from it. commands() builds the table once. newCommandParser turns one
 * entry into a QCommandLineParser, and commandHelp and ParseCommandLine both use it, so the help
 * shown and the options accepted come from the same entries. ParseCommandLine parses in two
 * passes: a global parser takes --home, --help and the command name, then the command's own parser
 * reads the rest into CliArgs by long option name. HelpCommands and ProjectOptionNames give the
 * same table as plain data.
 */
#include "cli/cli_options.h"

#include "shell/project_settings.h"

#include <QCommandLineParser>

#include <cstdio>
#include <memory>

namespace quarrow::cli {

namespace {

// One option in the table. ParseCommandLine and ProjectOptionNames take names.back() as the key,
// and ProjectOptionNames takes names.front() as the short name only when there are two or more
// names.
struct OptionEntry {
    QStringList names;  // the long name last; it names the option in CliArgs
    QString help;
    QString valueName;  // empty for a flag
};

// name is what addPositionalArgument registers; syntax is how the argument is written in help,
// such as "URL" or "[KEY...]".
struct ArgumentEntry {
    QString name;
    QString help;
    QString syntax;
};

// One command's row. Its parser accepts these options plus --home and --help.
struct CommandEntry {
    QString name;
    QString synopsis;  // the arguments as the overall help shows them
    QString summary;   // one line for the overall help
    QString description;
    QList<ArgumentEntry> arguments;
    QList<OptionEntry> options;
    // When this is set, commandHelp and HelpCommands both append kExitStatus.
    bool downloads = false;  // ends with a summary line and the download exit statuses
};

// This option goes into the global parser and into every command's parser, so --home works before
// or after the command name.
const OptionEntry kHomeOption{{"home"}, "Use DIR as the data directory (and for the settings file) for this run.", "DIR"};
// Both names belong to one QCommandLineOption, so isSet("help") is true for -h as well as --help.
const OptionEntry kHelpOption{{"h", "help"}, "Show this text.", {}};

// Breaks text into lines of at most width columns.
QString wrapped(const QString& text, int width = 79) {
    // Fills lines greedily, word by word. With width 10, "alpha beta gamma" becomes "alpha
    // beta\ngamma\n", because 5 + 1 + 4 = 10 is not over the width but 10 + 1 + 5 is. Runs of
    // spaces collapse to one.
    QString out, line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        // Testing that the line is not empty places a word longer than the width whole on its own
        // line instead of breaking it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.isEmpty() ? "" : " ") + word;
    }
    // The result always ends in a newline, and empty text gives just "\n". Callers that indent the
    // text rely on this.
    return out + line + "\n";
}

// The options of every command that downloads.
QList<OptionEntry> downloadOptions() {
    // A fresh list is built on each call, and get, start and resume each append it to their
    // options.
    return {
        {{"c", "connections"}, "Download with N connections at once in this run (1 to 100; default: the setting).", "N"},
        {{"retries"},
         "Try a failed transfer N times in all (0: no limit; default 3). A host that does not resolve, refuses "
         "twice or answers 4xx is not tried again.",
         "N"},
        {{"wait"}, "Wait SECONDS before each request of this run (the Pause setting, which stays unchanged).",
         "SECONDS"},
        {{"keep-alive"},
         "Keep connections to http servers open between files and ask for compressed replies, as https always "
         "does; the default of the command line (the window's KeepAlive setting stays as it is).",
         {}},
        {{"no-keep-alive"},
         "Open a connection for each http file and ask for uncompressed replies (HTTP/1.0), as the window does "
         "while its KeepAlive setting is off.",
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
        {{"limit-rate"},
         "Read at most RATE bytes per second in this run, every connection together (200k, 2m; k and m are "
         "1024 and 1048576; 0: no ceiling; default: the LimitRate setting, which stays unchanged).",
         "RATE"},
        {{"q", "quiet"}, "Show no progress line; the summary and errors still show.", {}},
        {{"no-index"},
         "Leave the pages of this run out of the search index ('quarrow-cli index' adds them later).", {}},
        {{"suspend-file"},
         "Where SIGINT or SIGTERM saves the queue for 'resume' (default: interrupted.dvq in the data directory).",
         "FILE"},
    };
}

// The options of get that set the new Project's fields, with the names a
// wget user knows; project_options.cpp reads them.
QList<OptionEntry> projectOptions() {
    // ProjectOptionNames also reads this list, so an entry added here appears both in get's help
    // and in that exported data.
    return {
        {{"A", "accept"},
         "Keep only files whose names end in one of the comma-separated suffixes of LIST (jpg,png or *.pdf). "
         "Pages are still read for their links but kept only when LIST names their suffix; a link of another "
         "type is dropped once its reply's header shows it is no page. An entry with a \"*\" at its end or in "
         "front of a name (img*, *thumb*) must match every file name, pages' too.",
         "LIST"},
        {{"R", "reject"},
         "Leave out files whose names end in one of the comma-separated suffixes of LIST (mp4,iso or *.zip), or "
         "match one of its entries with a \"*\" at their end or in front (tmp*, *preview*).",
         "LIST"},
        {{"I", "include-directories"},
         "Copy only from the folders of the comma-separated LIST and those below them (/docs,/images); an entry "
         "without a leading \"/\" names a folder anywhere in the path.",
         "LIST"},
        {{"X", "exclude-directories"},
         "Leave out the folders of the comma-separated LIST and those below them (/private,/tmp).", "LIST"},
        {{"D", "domains"},
         "Copy from the servers of the comma-separated domains of LIST (example.com also takes "
         "www.example.com) instead of what --span says.",
         "LIST"},
        {{"exclude-domains"},
         "Leave out the servers of the comma-separated domains of LIST, within what --span or -D allows.", "LIST"},
        {{"no-parent"}, "Copy nothing from above the start address's folder.", {}},
        {{"max-size"},
         "Leave out files larger than SIZE (bytes, or with k, m or g: 500k, 50m, 2g); the start page is always "
         "fetched.",
         "SIZE"},
        {{"quota"},
         "Start no further file once the run has loaded SIZE (bytes, or with k, m or g; 0 or inf: no quota).",
         "SIZE"},
        {{"max-files"}, "Start no further file once N files are done.", "N"},
        {{"N", "timestamping"},
         "Fetch a file stored already only when the server has a newer copy (a conditional request).", {}},
        {{"no-clobber"}, "Never fetch a file that is stored already.", {}},
        {{"user"}, "Log on to protected pages as USER (with --password or --ask-password).", "USER"},
        {{"password"},
         "The password for --user. It is kept with the Project but never shown by 'list' or in the log; "
         "--ask-password keeps it off the command line.",
         "PASS"},
        {{"ask-password"},
         "Ask for the password for --user without showing it as it is typed (from standard input when that is "
         "not a terminal).",
         {}},
        {{"U", "user-agent"}, "Send TEXT as the User-Agent line instead of the setting's.", "TEXT"},
        {{"header"},
         "Send the line \"Name: value\" with every request, in place of a line of that name; give it once per "
         "line.",
         "LINE"},
        {{"no-check-certificate"},
         "Take the certificate of the https server HOST without checking it (for this Project only); give it "
         "once per host.",
         "HOST"},
        {{"robots"},
         "on: read each server's robots.txt first and leave out what it keeps from Quarrow, waiting its "
         "Crawl-delay (30 seconds at most) between requests; a server whose robots.txt answers with a server "
         "error gives nothing. off (the default): robots.txt is not read.",
         "on|off"},
    };
}

// The web archive of a run (get and start).
QList<OptionEntry> archiveOptions() {
    // Only get and start take these options. Since resume does not, --warc-file is an unknown
    // option there.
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

// The exit statuses of the commands marked as downloading. set and search describe their own
// statuses in their descriptions instead.
const QString kExitStatus =
    "Exit status: 0 when the start page was stored, 1 when it was not (or nothing could be started), 2 on a "
    "usage error, 130 when interrupted.";

// The keys of 'show' and 'set' with their values and meaning.
QString settingKeysHelp() {
    // Each key's help is wrapped at 73 columns under a six-space indent, which keeps it within the
    // 79 columns of wrapped's default.
    QString text = "Keys (SIZE: bytes, or a number with k, m or g; LIST: entries separated by commas, an "
                   "entry followed by \"(off)\" kept but not used):\n";
    for (const ProjectSettingKey& key : ProjectSettingKeys()) {
        text += "  " + QString::fromStdString(key.Name + " = " + key.Values) + "\n";
        QString body = wrapped(QString::fromStdString(key.Help), 73);
        // Chopping the final newline stops the replace below from leaving an indented empty line;
        // the newline is added back after the replace.
        body.chop(1);
        text += "      " + body.replace("\n", "\n      ") + "\n";
    }
    return text;
}

const QList<CommandEntry>& commands() {
    // The static local is built by the lambda on first use only. Pointers that findCommand returns
    // into it therefore stay valid for the rest of the program.
    static const QList<CommandEntry> list = [] {
        QList<CommandEntry> c;
        // The fields follow CommandEntry's order: name, synopsis, summary, description, arguments,
        // options and downloads. The order of the commands here is the order the overall help
        // lists them in.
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
                    "How links in stored pages are rewritten: online (to the local copy where the file was "
                    "stored; links to files that were not keep their address, as wget -k does; the default), "
                    "offline (to where the local copy would be, also for files not stored, for a Project that "
                    "later runs may fill) or none (left as they are).",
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
        // c.last() is get here. Appending in this order lists get's own options first, then the
        // project, download and archive options, in its help.
        c.last().options += projectOptions();
        c.last().options += downloadOptions();
        c.last().options += archiveOptions();
        // start takes the download and archive options but none of the project options, because
        // those only set fields of the new Project that get makes.
        c.append({"start", "ARG...", "download Projects of the data directory",
                  "Downloads the Projects named as on the window's command line: folder/Project, folder/position, "
                  "folder/all or position.",
                  {{"projects", "The Projects to download.", "ARG..."}},
                  downloadOptions() + archiveOptions(),
                  true});
        // resume takes the download options alone.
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
                  {{{"names"},
                    "Print only the Projects' names, one a line, as 'show', 'set' and 'start' take them "
                    "(folder/Project).",
                    {}}},
                  false});
        // show's --keys flag is a separate option from its "keys" positional argument, which is
        // the list of keys to print.
        c.append({"show", "NAME [KEY...]", "print the settings of a Project",
                  "Prints every setting of the Project NAME (or the KEYs given) as 'key = value' lines, with "
                  "the names wget uses where it has one. NAME is folder/Project, folder/position, a position "
                  "in the first folder, or a Project's name alone when no other Project has it. A password is "
                  "shown only as (set). Changes nothing. The keys are listed by 'quarrow-cli set --help'.",
                  {{"name", "The Project.", "NAME"}, {"keys", "Settings to print (default: all).", "[KEY...]"}},
                  {{{"keys"}, "Print only the names of the keys, one a line.", {}}},
                  false});
        // set has no options of its own; moreHelp appends the key list to its help.
        c.append({"set", "NAME KEY=VALUE...", "change settings of a Project",
                  "Changes settings of the Project NAME (named as for 'show'), taking each value only within "
                  "the bounds the Project Properties window gives it; when a value is refused, nothing is "
                  "changed. Only the keys given are saved, so what another Quarrow process saves meanwhile is "
                  "kept. Prints the new values. Exit status: 0 when saved, 1 when NAME names no Project or the "
                  "change could not be saved, 2 on a usage error (an unknown key or a value out of bounds).",
                  {{"name", "The Project.", "NAME"}, {"settings", "The keys and their new values.", "KEY=VALUE..."}},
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
        // QCommandLineParser treats everything after "--" as positional, which is how a word that
        // starts with "-" reaches the search.
        c.append({"search", "WORDS...", "search the text of every stored page",
                  "Searches the full-text index of the stored pages and prints the best matches first, title "
                  "matches before text matches: title, address, stored file, Project and the words found in "
                  "their context. All WORDS must occur; \"quoted words\" must stand together, word* matches "
                  "every word it begins, OR takes either of two words and -word leaves out pages that hold it (after "
                  "a --, which ends the options: search lighthouse -- -keeper). "
                  "Changes nothing but a damaged index, which is set aside and rebuilt. Exit status: 0 when "
                  "pages were found, 1 when none were, 2 on a usage error.",
                  {{"words", "The words to look for.", "WORDS..."}},
                  {{{"project"}, "Search only the Project NAME (folder/Project, folder/position, folder/all or position).",
                    "NAME"},
                   {{"limit"}, "Show at most N pages (default 50).", "N"},
                   {{"json"}, "Print the results as JSON, for scripts.", {}}},
                  false});
        c.append({"index", "[PROJECT...]", "index the stored pages of copies made before the index",
                  "Adds the stored pages of every Project, or of the Projects named (folder/Project, "
                  "folder/position, folder/all or position), to the full-text index, reading only pages that "
                  "changed since they were indexed. Pages are indexed as they are stored; this is for copies "
                  "made before, and for a fresh start with --rebuild.",
                  {{"projects", "The Projects to index (default: all).", "[PROJECT...]"}},
                  {{{"rebuild"}, "Drop what the index holds for these Projects (or all) and read every page again.", {}},
                   {{"q", "quiet"}, "Show no progress line.", {}}},
                  false});
        return c;
    }();
    return list;
}

// The text after a command's options besides the exit statuses.
QString moreHelp(const CommandEntry& entry) { return entry.name == "set" ? settingKeysHelp() : QString(); }

// A linear, case-sensitive search by exact name. It returns nullptr for an unknown name, and a
// returned pointer points into the static table.
const CommandEntry* findCommand(const QString& name) {
    for (const CommandEntry& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

QCommandLineOption toOption(const OptionEntry& entry) {
    QCommandLineOption option(entry.names, entry.help);
    // A value name makes the parser expect a value for the option; without one, the option is a
    // flag.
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
        // The summaries start at column 18. "  get URL" has 9 characters and is padded to 18
        // before its summary. "  set NAME KEY=VALUE..." has 23, so its summary moves to the next
        // line under an 18-space indent. leftJustified pads but does not truncate.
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
    // Compacted mode reads a single-dash word as a run of short options, so "-Nq" means -N and -q.
    parser->setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    addOptions(*parser, entry.options);
    // Adding these after the command's own options lists them last in the help.
    parser->addOption(toOption(kHomeOption));
    parser->addOption(toOption(kHelpOption));
    for (const ArgumentEntry& a : entry.arguments) parser->addPositionalArgument(a.name, a.help, a.syntax);
    return parser;
}

// A throwaway parser is built only for its helpText, so the option list in the help matches what
// ParseCommandLine's parser for the same entry accepts.
QString commandHelp(const CommandEntry& entry) {
    const auto parser = newCommandParser(entry);
    const QString text = parser->helpText();
    // The parser's own first line names the program file; this one names the command.
    QString usage = "Usage: quarrow-cli [--home DIR] " + entry.name + " [options]";
    if (!entry.synopsis.isEmpty()) usage += " " + entry.synopsis;
    // mid(indexOf('\n') + 1) drops the parser's usage line, which names the program file. The rest
    // keeps the parser's argument and option sections, placed after the wrapped description.
    QString help = usage + "\n\n" + wrapped(entry.description) + text.mid(text.indexOf('\n') + 1);
    if (entry.downloads) help += "\n" + wrapped(kExitStatus);
    // A command may have both closing texts, which are then separated by a blank line.
    if (const QString more = moreHelp(entry); !more.isEmpty()) help += "\n" + more;
    return help;
}

void printTo(FILE* stream, const QString& text) {
    // The text is converted to the local 8-bit encoding because it is written with stdio.
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// A usage error: the message, a pointer to the help, status 2.
int usageError(const QString& where, const QString& message) {
    // where is "quarrow-cli" or "quarrow-cli get" and so on, so the hint points to the help that
    // matches the failing part of the line.
    printTo(stderr, where + ": " + message + "\nTry '" + where + " --help' for more information.\n");
    return 2;
}

// unknownOptionNames gives the names without dashes, so the dashes are put back by length: "z"
// becomes "-z" and "zap" becomes "--zap". Any other failure, such as a missing value, uses the
// parser's own errorText.
QString errorOf(const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty()) return parser.errorText();
    const QString& name = unknown.front();
    return "unknown option '" + QString(name.size() == 1 ? "-" : "--") + name + "'";
}

}  // namespace

// Builds the same texts as commandHelp, but as data. closing joins the exit statuses and
// moreHelp's text with a blank line, so for set, which does not download, it is only the key list.
QList<HelpCommand> HelpCommands() {
    QList<HelpCommand> list;
    for (const CommandEntry& c : commands()) {
        HelpCommand h{c.name, c.synopsis, c.summary, c.description, {}, {}, {}};
        for (const ArgumentEntry& a : c.arguments) h.arguments.append({a.syntax, a.help});
        // --home and --help come last, as they do in each command's parser.
        for (const OptionEntry& o : c.options + QList<OptionEntry>{kHomeOption, kHelpOption})
            h.options.append({o.names, o.valueName, o.help});
        if (c.downloads) h.closing = kExitStatus;
        if (const QString more = moreHelp(c); !more.isEmpty())
            h.closing += (h.closing.isEmpty() ? "" : "\n\n") + more;
        list.append(h);
    }
    return list;
}

QString OverallHelpText() { return overallHelp(); }

// An unknown command gives an empty string rather than an error.
QString CommandHelpText(const QString& command) {
    const CommandEntry* entry = findCommand(command);
    return entry ? commandHelp(*entry) : QString();
}

// This is the last value given, because ParseCommandLine overwrites the map entry each time the
// option appears.
std::string CliArgs::value(const std::string& name, const std::string& fallback) const {
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

// Only options that take a value appear in lists, so a flag always gives an empty vector here.
std::vector<std::string> CliArgs::values(const std::string& name) const {
    const auto it = lists.find(name);
    return it == lists.end() ? std::vector<std::string>{} : it->second;
}

std::vector<ProjectOptionName> ProjectOptionNames() {
    std::vector<ProjectOptionName> out;
    for (const OptionEntry& e : projectOptions())
        out.push_back({e.names.back().toStdString(), e.names.size() > 1 ? e.names.front().toStdString() : std::string(),
                       e.valueName.toStdString(), e.help.toStdString()});
    return out;
}

int ParseCommandLine(const QStringList& arguments, CliArgs& out) {
    // The options before the command; the command's line is parsed by its own parser.
    QCommandLineParser global;
    // Once the command name is seen, every later word stays positional. "get -l 2 URL" therefore
    // reaches rest whole, instead of the global parser failing on -l.
    global.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    global.addOption(toOption(kHomeOption));
    global.addOption(toOption(kHelpOption));
    global.addPositionalArgument("command", "The command.");
    // QCommandLineParser takes the first entry as the program name, so one is put in front of the
    // arguments.
    if (!global.parse(QStringList{"quarrow-cli"} + arguments)) return usageError("quarrow-cli", errorOf(global));
    QStringList rest = global.positionalArguments();
    // Help can be asked for by flag or by the word help. "help get" and "--help get" both reach
    // the branch below with rest holding ["get"].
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
    // With no command, the overall help goes to standard error with status 2, since the line
    // cannot run.
    if (rest.isEmpty()) {
        printTo(stderr, overallHelp());
        return 2;
    }
    const CommandEntry* entry = findCommand(rest.front());
    if (!entry) return usageError("quarrow-cli", "unknown command '" + rest.front() + "'");

    const QString where = "quarrow-cli " + entry->name;
    const auto parser = newCommandParser(*entry);
    // rest.mid(1) drops the command name, and the program name is put in front again for the
    // parser.
    if (!parser->parse(QStringList{"quarrow-cli"} + rest.mid(1))) return usageError(where, errorOf(*parser));
    if (parser->isSet("help")) {
        printTo(stdout, commandHelp(*entry));
        return 0;
    }
    out.command = entry->name.toStdString();
    // A --home after the command wins. "--home A get --home B URL" uses B.
    if (parser->isSet("home")) out.home = parser->value("home").toStdString();
    else if (global.isSet("home")) out.home = global.value("home").toStdString();
    // This catches an empty value such as --home= given at either level.
    if ((parser->isSet("home") || global.isSet("home")) && out.home.empty())
        return usageError(where, "--home needs a directory");
    // Only the command's own options are copied; --home and --help were handled above and never
    // reach options.
    for (const OptionEntry& option : entry->options) {
        const QString& name = option.names.back();
        if (!parser->isSet(name)) continue;
        // A flag is stored with an empty value. For an option given more than once, parser->value
        // returns the last value.
        out.options[name.toStdString()] = option.valueName.isEmpty() ? std::string() : parser->value(name).toStdString();
        if (option.valueName.isEmpty()) continue;
        // Every option that takes a value gets a list, even one given once, so values() and
        // value() agree for a single use.
        std::vector<std::string>& all = out.lists[name.toStdString()];
        for (const QString& v : parser->values(name)) all.push_back(v.toStdString());
    }
    for (const QString& a : parser->positionalArguments()) out.positional.push_back(a.toStdString());
    // -1 means a command is to run. It cannot be confused with the exit statuses 0 and 2 returned
    // above.
    return -1;
}

}  // namespace quarrow::cli
