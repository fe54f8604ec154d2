// "quarrow-cli get", "start" and "resume": the commands that download.
#include "cli/archive_options.h"
#include "cli/shown_address.h"
#include "cli/commands.h"
#include "platform/ascii_case.h"
#include "cli/engine_host.h"
#include "cli/project_options.h"
#include "cli/session_report.h"
#include "platform/paths.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/templates.h"
#include "shell/command_line_projects.h"
#include "shell/program_session.h"
#include "shell/start_address_check.h"
#include "shell/typed_address.h"
#include "config/settings.h"

#include <QDir>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quarrow::cli {

namespace {

// Upper bound of -c; runOptions refuses 0 and anything above this with exit status 2.
constexpr int kMaxConnections = 100;
constexpr int kMaxPauseSeconds = 30000;  // the window's limit for the Pause setting

// The scheme an address starts with: "https" of "https://x/", "mailto" of
// "mailto:a@b"; empty when it names none. Without "//" only the schemes
// listed here count, so that "host:8080/x" and "user:password@host/" still
// start with a host.
std::string schemeOf(const std::string& address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    // The first character must be a letter and later ones letters, digits, '+', '-' or '.', so
    // "1x:y" or "a b:c" give an empty scheme.
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
    }
    const std::string scheme = address.substr(0, colon);
    if (address.compare(colon, 3, "://") == 0) return scheme;
    static const char* const withoutSlashes[] = {"http", "https", "ftp", "file", "gopher", "mailto", "news",
                                                 "javascript", "data", "tel", "about", "urn"};
    // Compared without regard to case, so "HTTP:x" returns "HTTP" spelled as typed.
    for (const char* known : withoutSlashes)
        if (EqualsNoCase(scheme, known)) return scheme;
    return {};
}

// A usage error for an address Quarrow cannot fetch; 0 when it can.
int checkScheme(const std::string& address) {
    // No scheme, as with a bare host such as "example.com/x" or "host:8080/x", passes here; the
    // address is completed later by CompleteTypedAddress.
    const std::string scheme = schemeOf(address);
    if (scheme.empty()) return 0;
    const bool known = EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https") || EqualsNoCase(scheme, "ftp") ||
                       EqualsNoCase(scheme, "file");
    if (known && address.compare(scheme.size(), 3, "://") == 0) return 0;
    if (known)
        std::fprintf(stderr, "quarrow-cli: the address %s needs \"//\" after \"%s:\" (%s://HOST/PATH)\n",
                     address.c_str(), scheme.c_str(), scheme.c_str());
    else
        std::fprintf(stderr, "quarrow-cli: cannot fetch %s: Quarrow fetches http://, https://, ftp:// and file:// addresses, "
                             "not %s: ones\n",
                     address.c_str(), scheme.c_str());
    // 2 is the usage-error status the commands here use, as against 1 for a run that failed.
    return 2;
}

bool parseNumber(const std::string& text, long low, long high, int& value) {
    char* end = nullptr;
    // Base 10 only. strtol skips leading blanks, so " 7" passes, but trailing text such as "7s"
    // leaves end on 's' and fails.
    const long n = std::strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol on "" reads nothing yet leaves end on the
    // terminator. Text too large for long is clamped by strtol and then refused by the bounds;
    // value is left untouched on every false return.
    if (text.empty() || *end != '\0' || n < low || n > high) return false;
    // Narrowing is exact because every caller passes bounds inside int range.
    value = static_cast<int>(n);
    return true;
}

// Makes the directory absolute against the working directory, removes "." and ".." parts and ends
// it with one slash, so "out/../site" run from /home/u becomes "/home/u/site/" and two spellings
// of one directory compare equal in RunGet.
std::string cleanDir(const std::string& dir) {
    return WithTrailingSlash(QDir::cleanPath(QDir(QString::fromStdString(dir)).absolutePath()).toStdString());
}

// Looks only at direct children; true as soon as one of them is a TDClass.
bool holdsProjects(const TDContainer& folder) {
    for (const auto& child : folder.Children)
        if (dynamic_cast<const TDClass*>(child.get())) return true;
    return false;
}

// Top-level folders only, matched by caption without regard to case, so --folder default finds
// "Default"; the first match wins.
TDContainer* findTopFolder(ProgramSession& session, const std::string& caption) {
    QString wanted = QString::fromStdString(caption);
    for (const auto& folder : session.tree().Folders)
        if (QString::fromStdString(folder->Caption).compare(wanted, Qt::CaseInsensitive) == 0) return folder.get();
    return nullptr;
}

// Reads the options every downloading command has; 0, or 2 after a message.
int runOptions(const CliArgs& args, RunOptions& options) {
    // Checks run in a fixed order and stop at the first bad option, leaving options partly filled;
    // callers return the 2 at once.
    options.quiet = args.has("quiet");
    // Kept connections are the command line's default: they copy most sites faster (README, bench_mirror).
    options.keepAlive = !args.has("no-keep-alive");
    options.noIndex = args.has("no-index");
    // The lower bound 1 means a connection count of 0 (the HTTPCount setting) can only come from
    // leaving -c out.
    if (args.has("connections") && !parseNumber(args.value("connections"), 1, kMaxConnections, options.connections)) {
        std::fprintf(stderr, "quarrow-cli: -c needs a number of connections from 1 to %d\n", kMaxConnections);
        return 2;
    }
    if (args.has("retries") && !parseNumber(args.value("retries"), 0, 1000, options.retries)) {
        std::fprintf(stderr, "quarrow-cli: --retries needs a number of tries from 0 (no limit) to 1000\n");
        return 2;
    }
    // Leaving --wait out keeps pauseSeconds at -1, the Pause setting; 0 is a real value here.
    if (args.has("wait") && !parseNumber(args.value("wait"), 0, kMaxPauseSeconds, options.pauseSeconds)) {
        std::fprintf(stderr, "quarrow-cli: --wait needs a number of seconds from 0 to %d\n", kMaxPauseSeconds);
        return 2;
    }
    if (args.has("transfer-deadline") &&
        !parseNumber(args.value("transfer-deadline"), 0, kMaxTransferDeadlineHours, options.deadlineHours)) {
        std::fprintf(stderr, "quarrow-cli: --transfer-deadline needs a number of hours from 0 (none) to %d\n",
                     kMaxTransferDeadlineHours);
        return 2;
    }
    if (args.has("unsized-limit") &&
        !parseNumber(args.value("unsized-limit"), 0, kMaxUnsizedLimitMB, options.unsizedLimitMB)) {
        std::fprintf(stderr, "quarrow-cli: --unsized-limit needs a number of megabytes from 0 (none) to %d\n",
                     kMaxUnsizedLimitMB);
        return 2;
    }
    if (args.has("limit-rate")) {
        int64_t rate = 0;
        if (!ParseByteCount(args.value("limit-rate"), rate)) {
            std::fprintf(stderr, "quarrow-cli: --limit-rate needs bytes per second such as 200k or 2m, not '%s'\n",
                         args.value("limit-rate").c_str());
            return 2;
        }
        // 0 is accepted as no limit, but 1 to 1023 bytes per second is refused: 500 fails while
        // 1024 passes.
        if (rate > 0 && rate < 1024) {
            std::fprintf(stderr, "quarrow-cli: --limit-rate takes at least 1k (1024 bytes per second), not '%s'\n",
                         args.value("limit-rate").c_str());
            return 2;
        }
        options.rateLimit = rate;
    }
    // The whole file is read at once and handed to the jar's parser; a file that cannot be opened
    // ends here with the system's errno text.
    if (args.has("load-cookies")) {
        const std::string file = args.value("load-cookies");
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        if (!in || in.bad()) {
            std::fprintf(stderr, "quarrow-cli: --load-cookies: cannot read the cookies file '%s': %s\n", file.c_str(),
                         std::strerror(errno));
            return 2;
        }
        options.loadedCookies.Parse(text.str());
    }
    // An empty name is refused here so that an empty saveCookies below keeps meaning "save
    // nothing" to EngineHost::SaveCookies.
    if (args.has("save-cookies") && args.value("save-cookies").empty()) {
        std::fprintf(stderr, "quarrow-cli: --save-cookies needs a file name\n");
        return 2;
    }
    // Session cookies only have somewhere to go when a cookies file is named.
    if (args.has("keep-session-cookies") && !args.has("save-cookies")) {
        std::fprintf(stderr, "quarrow-cli: --keep-session-cookies goes with --save-cookies FILE\n");
        return 2;
    }
    options.saveCookies = args.value("save-cookies");
    options.keepSessionCookies = args.has("keep-session-cookies");
    // archiveChoice prints its own message; its nonzero result is passed back unchanged.
    if (int bad = archiveChoice(args, options.archive)) return bad;
    if (args.has("suspend-file") && args.value("suspend-file").empty()) {
        std::fprintf(stderr, "quarrow-cli: --suspend-file needs a file name\n");
        return 2;
    }
    return 0;
}

// Without --suspend-file an interrupted run saves its queue to interrupted.dvq in the data
// directory; runOptions has already refused an empty name.
std::string suspendFileOption(const CliArgs& args) {
    return args.value("suspend-file", JoinPath(DataDir(), "interrupted.dvq"));
}

// The Project settings of get's --span, --translate, --adjust-extension and --render.
struct GetChoices {
    int level = -1;   // -1: the template's
    int servers = 1;  // RSrvsBx: 1 the start server, 3 its domain, 0 all
    bool noTranslation = false;
    int translation = 1;  // LTMethod: 0 offline, 1 online
    bool adjustExtension = true;
    bool renderScripts = false;
};

// Fills c from get's options; the first error wins, with 2 after a message. The --folder and
// --output-dir checks sit here so that every usage error comes out before the session starts.
int getChoices(const CliArgs& args, GetChoices& c) {
    // The level stays -1, the template's, when -l is absent; typing -1 is refused by the lower
    // bound 0.
    if (args.has("level") && !parseNumber(args.value("level"), 0, 1999999, c.level)) {
        std::fprintf(stderr, "quarrow-cli: -l needs a level, a whole number from 0\n");
        return 2;
    }
    // Without --span the copy stays on the start server (1); any word other than the three is a
    // usage error.
    const std::string span = args.value("span", "server");
    if (span == "server") c.servers = 1;
    else if (span == "domain") c.servers = 3;
    else if (span == "all") c.servers = 0;
    else {
        std::fprintf(stderr, "quarrow-cli: --span takes server, domain or all, not '%s'\n", span.c_str());
        return 2;
    }
    // A copy made once at a terminal keeps the addresses of what it did not store.
    const std::string translate = args.value("translate", "online");
    // offline and online only choose LTMethod; none leaves translation at 1 and sets the flag
    // RunGet copies to LTranslate.
    if (translate == "offline" || translate == "online") c.translation = translate == "online" ? 1 : 0;
    else if (translate == "none") c.noTranslation = true;
    else {
        std::fprintf(stderr, "quarrow-cli: --translate takes offline, online or none, not '%s'\n", translate.c_str());
        return 2;
    }
    // Both given is refused rather than letting one win; neither given keeps the extension
    // adjustment on.
    if (args.has("adjust-extension") && args.has("no-adjust-extension")) {
        std::fprintf(stderr, "quarrow-cli: --adjust-extension and --no-adjust-extension cannot be given together\n");
        return 2;
    }
    c.adjustExtension = !args.has("no-adjust-extension");
    c.renderScripts = args.has("render");
    if (args.has("folder") && args.value("folder").empty()) {
        std::fprintf(stderr, "quarrow-cli: --folder needs a folder name\n");
        return 2;
    }
    if (args.has("output-dir") && args.value("output-dir").empty()) {
        std::fprintf(stderr, "quarrow-cli: -o needs a directory\n");
        return 2;
    }
    return 0;
}

}  // namespace

// Validates everything, opens the session, finds or makes the folder, creates one Project for the
// address with get's choices, starts it and runs the engine until idle. Usage errors return 2;
// problems after the session starts return 1.
int RunGet(const CliArgs& args) {
    // wget's --no-check-certificate takes no value: here it names a host, so
    // "--no-check-certificate https://host/" took the address as the host.
    for (const std::string& host : args.values("no-check-certificate"))
        if (host.find("://") != std::string::npos) {
            std::fprintf(stderr,
                         "quarrow-cli: --no-check-certificate takes the host to trust before the address "
                         "(--no-check-certificate www.example.com https://www.example.com/), not '%s'\n",
                         host.c_str());
            return 2;
        }
    // Exactly one address; a second positional is a usage error, not a second Project.
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "quarrow-cli: get needs exactly one address\n");
        return 2;
    }
    // Every usage error is found before anything is read or written.
    GetChoices choices;
    ProjectChoices fields;
    RunOptions options;
    if (int bad = getChoices(args, choices)) return bad;
    if (int bad = runOptions(args, options)) return bad;
    // The scheme is judged on the address as typed, before CompleteTypedAddress can add anything
    // to it.
    if (int bad = checkScheme(args.positional.front())) return bad;
    // AddressShapeRefusal gives a reason text, empty when the completed address is acceptable in
    // shape.
    if (const std::string why = AddressShapeRefusal(CompleteTypedAddress(args.positional.front())); !why.empty()) {
        std::fprintf(stderr, "quarrow-cli: %s\n", why.c_str());
        return 2;
    }
    // Last, as it may ask for a password.
    if (int bad = ReadProjectChoices(args, fields)) return bad;
    // "Default" is used when --folder is absent; findTopFolder below matches the name in any case.
    const std::string folderName = args.value("folder", "Default");

    ProgramSession session;
    session.Start();
    // From here on a failure is a run failure with status 1.
    if (StopOnDamagedFiles(session)) return 1;

    TDContainer* folder = findTopFolder(session, folderName);
    // A missing folder is created under the name as typed.
    if (!folder) folder = session.AddFolder(folderName);
    if (args.has("output-dir")) {
        const std::string dir = cleanDir(args.value("output-dir"));
        // An empty folder simply takes the new directory; a folder with Projects must already
        // store under that same directory, compared after cleanDir on both sides, since changing
        // it would leave those Projects' files behind.
        if (!holdsProjects(*folder)) {
            folder->Dir = dir;
            AddDownloadDir(dir);
        } else if (cleanDir(FolderDir(folder)) != dir) {
            std::fprintf(stderr,
                         "quarrow-cli: the folder \"%s\" already holds Projects stored under %s; -o %s would cut them "
                         "off from their files (leave out -o, or pick another folder with --folder)\n",
                         folder->Caption.c_str(), FolderDir(folder).c_str(), dir.c_str());
            return 1;
        }
    }

    const std::string address = CompleteTypedAddress(args.positional.front());
    // A level of -1 leaves the template's level; NewProjectIID gives the Project its number before
    // it joins the tree.
    std::unique_ptr<TDClass> created = ProjectForAddress(address, session.NewProjectIID(), choices.level);
    // A user at a terminal expects a copy of one site, not of the web.
    created->RSrvsBx = choices.servers;
    // A copy made at a terminal is read from disk as often as through the
    // local server: its files tell their type by their names.
    created->AdjustExtension = choices.adjustExtension;
    created->RenderScripts = choices.renderScripts;
    // The Project keeps archiving in its later runs, as the window would set it.
    if (options.archive) {
        created->WarcWrite = true;
        created->WarcStem = options.archive->Stem;
        // Rounds the archive's byte limit up to whole megabytes: 1,500,000 bytes gives (1500000 +
        // 1048575) >> 20 = 2. A result of exactly 1024 is stored as 0, and anything larger is
        // capped at 1 << 30 before narrowing to int.
        const int64_t megabytes = (options.archive->MaxSize + (1 << 20) - 1) >> 20;
        created->WarcMaxSize = megabytes == 1024 ? 0 : static_cast<int>(std::min<int64_t>(megabytes, 1 << 30));
        created->WarcCdx = options.archive->Cdx;
    }
    // LTranslate takes the none flag directly; LTMethod keeps the offline or online choice even
    // then.
    created->LTranslate = choices.noTranslation;
    created->LTMethod = choices.translation;
    // Applied last, so any field it sets overrides the assignments above.
    ApplyProjectChoices(fields, *created);
    // The node AddChild returns is the TDClass made above, hence the static_cast.
    auto* project = static_cast<TDClass*>(folder->AddChild(std::move(created)));

    // The host is built after the Project is in the tree, so its constructor hooks it along with
    // every other Project; Start hooks it again.
    EngineHost host(session, options);
    if (!host.Start(*project)) {
        // The one cause, as the window names it (the filters, the local name).
        std::string why = StartAddressRefusal(*project, TSettingsOwner::Template);
        // A generic reason when StartAddressRefusal names no cause.
        if (why.empty()) why = "the address " + address + " cannot be downloaded";
        folder->TakeChild(project);
        std::fprintf(stderr, "quarrow-cli: %s\n", why.c_str());
        return 1;
    }
    // The exit status is the host's: 0, 1, or 130 after an interrupt.
    return host.RunUntilIdle(suspendFileOption(args));
}

// Starts existing Projects named on the command line. Names that match nothing are reported but do
// not stop the run; only a run in which nothing started ends at once with 1.
int RunStart(const CliArgs& args) {
    if (args.positional.empty()) {
        std::fprintf(stderr, "quarrow-cli: start needs Projects: folder/Project, folder/position, folder/all or position\n");
        return 2;
    }
    RunOptions options;
    if (int bad = runOptions(args, options)) return bad;
    ProgramSession session;
    session.Start();
    if (StopOnDamagedFiles(session)) return 1;
    // A positional may name one Project, a position, or a whole folder with folder/all, so one
    // node can expand into several Projects below.
    const TCommandLineStarts starts = ResolveCommandLine(session.tree(), args.positional);
    for (const std::string& name : starts.Unmatched)
        std::fprintf(stderr, "quarrow-cli: \"%s\" names no Project\n", name.c_str());

    EngineHost host(session, options);
    int started = 0;
    for (TDVClass* node : starts.Nodes) {
        for (TDClass* project : ProjectsOfNode(*node)) {
            // A refusal is reported and noted while the others still start; NoteRefusedStart makes
            // the final status 1 even when the rest succeed.
            if (host.Start(*project)) ++started;
            else {
                std::fprintf(stderr, "quarrow-cli: Project %d \"%s\" cannot be started: its address %s is refused\n",
                             project->IID, ShownAddress(project->Caption).c_str(), ShownAddress(project->URL).c_str());
                host.NoteRefusedStart();
            }
        }
    }
    // E.g. two names, one unmatched and one refused: nothing reaches the engine, so the event loop
    // is never entered.
    if (started == 0) {
        std::fprintf(stderr, "quarrow-cli: nothing was started\n");
        return 1;
    }
    return host.RunUntilIdle(suspendFileOption(args));
}

// Reloads a queue saved by an interrupted run and continues it; the Projects it restores are
// followed through their pnRestored notes.
int RunResume(const CliArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "quarrow-cli: resume needs exactly one queue file\n");
        return 2;
    }
    RunOptions options;
    if (int bad = runOptions(args, options)) return bad;
    ProgramSession session;
    session.Start();
    if (StopOnDamagedFiles(session)) return 1;
    EngineHost host(session, options);
    try {
        // Problems inside the file are listed but not fatal; only an exception, such as an
        // unreadable file, ends with 1.
        for (const std::string& problem : host.Resume(args.positional.front()))
            std::fprintf(stderr, "quarrow-cli: %s: %s\n", args.positional.front().c_str(), problem.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarrow-cli: cannot resume %s: %s\n", args.positional.front().c_str(), e.what());
        return 1;
    }
    // The same suspend file default applies, so a resumed run can be interrupted and saved again.
    return host.RunUntilIdle(suspendFileOption(args));
}

}  // namespace quarrow::cli
