/*
 * Turns wget-like download options into a ProjectChoices and then writes those choices into a
 * Project's settings. ReadProjectChoices checks each option and converts its list entries into the
 * keywords of the Project's server, folder and file filters, anchored with "^" and "$". It stops
 * with status 2 after a message on the first bad value. ApplyProjectChoices then rewrites the
 * filters, the per-category extension lists and states, the limits and the identity of a TDClass
 * from the filled choices. ParseByteCount turns size texts such as "50m" into bytes for the size
 * options.
 */
#include "cli/project_options.h"

#include "engine/urls/keyword_list.h"
#include "engine/urls/url_filter.h"
#include "net/http_request.h"
#include "platform/ascii_case.h"
#include "platform/text_lines.h"
#include "projects/project.h"
#include "projects/project_ranges.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <tuple>

namespace quarrow::cli {

namespace {

// Returns 2, the status of a wrong command line, so a caller can return usage(...) directly.
int usage(const std::string& message) {
    std::fprintf(stderr, "quarrow-cli: %s\n", message.c_str());
    return 2;
}

// The three-byte string holds a NUL as well, so an embedded NUL counts as a line break too. A
// plain "\r\n\0" literal would stop at the NUL.
bool hasLineBreak(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// The entries of every use of a comma-separated option, blanks around them dropped.
std::vector<std::string> listEntries(const CliArgs& args, const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& value : args.values(name)) {
        size_t at = 0;
        // The <= also handles the part after a trailing comma; empty parts are dropped, so "a,,b"
        // gives a and b, and an empty value gives nothing.
        while (at <= value.size()) {
            size_t end = value.find(',', at);
            if (end == std::string::npos) end = value.size();
            std::string entry = value.substr(at, end - at);
            entry.erase(0, entry.find_first_not_of(" \t"));
            // For an all-blank entry the first erase empties it; find_last_not_of then returns
            // npos, and npos + 1 wraps to 0, so the entry stays empty and is dropped.
            entry.erase(entry.find_last_not_of(" \t") + 1);
            if (!entry.empty()) out.push_back(entry);
            at = end + 1;
        }
    }
    return out;
}

// "jpg", ".jpg" or "*.jpg": the extension "jpg"; empty when the entry is
// no bare extension.
std::string extensionOf(const std::string& entry) {
    std::string ext = entry;
    // "*.jpg" and ".jpg" both become "jpg". An entry such as "img*" fails the character check
    // below and is read as a name pattern instead.
    if (ext.starts_with("*.")) ext.erase(0, 2);
    else if (ext.starts_with(".")) ext.erase(0, 1);
    if (ext.empty()) return {};
    for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return {};
    return ToLowerAscii(ext);
}

// A name pattern as a keyword of the filters: "*" at the start lets the
// rest stand anywhere before, at the end anywhere after; without them the
// entry is a suffix (as wget reads it). False for a "*" or "?" elsewhere.
bool nameKeyword(std::string entry, std::string& keyword) {
    const bool freeStart = entry.starts_with("*");
    // The size check makes a lone "*" count only as a free start; that leaves the entry empty, and
    // it is rejected.
    const bool freeEnd = entry.size() > 1 && entry.ends_with("*");
    if (freeStart) entry.erase(0, 1);
    if (freeEnd) entry.pop_back();
    if (entry.empty() || entry.find_first_of("*?") != std::string::npos) return false;
    const bool suffix = !freeStart && !freeEnd;
    // "thumb" and "*thumb" give "thumb$", "img*" gives "^img", and "*thumb*" gives "thumb" with no
    // anchor at all.
    keyword = (freeEnd && !freeStart ? "^" : "") + ToLowerAscii(entry) + (suffix || (freeStart && !freeEnd) ? "$" : "");
    return true;
}

// A folder entry as a keyword of the directory filter: "/docs" is the
// folder /docs/ and what lies below it, "docs" a folder of that name
// anywhere. The filter's paths end in "/".
bool folderKeyword(std::string entry, std::string& keyword) {
    const bool freeStart = entry.starts_with("*");
    if (freeStart) entry.erase(0, 1);
    if (entry.ends_with("*")) entry.pop_back();
    if (entry.empty() || entry.find_first_of("*?") != std::string::npos) return false;
    const bool rooted = entry.front() == '/' && !freeStart;
    if (entry.front() != '/') entry.insert(entry.begin(), '/');
    if (entry.back() != '/') entry += '/';
    keyword = (rooted ? "^" : "") + ToLowerAscii(entry);
    return true;
}

bool domainName(const std::string& entry, std::string& name) {
    name = ToLowerAscii(entry);
    // The name is lowered first, and a leading dot is dropped, so ".Example.com" and "example.com"
    // give the same name.
    if (name.starts_with(".")) name.erase(0, 1);
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')) return false;
    return true;
}

// The server keywords of a domain: the domain itself and every host in it,
// with or without a port (the filter's host carries the port).
void addDomainKeywords(const std::string& domain, std::vector<std::string>& list) {
    // For example.com this adds "^example.com$", "^example.com:", ".example.com$" and
    // ".example.com:", which match the domain and its hosts with or without a port.
    for (const std::string& form : {"^" + domain, "." + domain}) {
        list.push_back(form + "$");
        list.push_back(form + ":");
    }
}

// Reads --ask-password's password: from the terminal without echo, else a
// line of standard input.
bool askPassword(const std::string& user, std::string& password) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "Password for %s: ", user.c_str());
        std::fflush(stderr);
        // If the terminal settings cannot be read, it gives up before changing anything. The
        // prompt goes to stderr, leaving stdout to the command's output.
        if (::tcgetattr(STDIN_FILENO, &saved) != 0) return false;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool read = static_cast<bool>(std::getline(std::cin, password));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    // Drops a carriage return left by a CRLF line piped in.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return read;
}

// Returns 0 when the option is absent, leaving kb unchanged, and also on success. Otherwise it
// returns 2 after a message.
int readSize(const CliArgs& args, const std::string& name, int64_t& kb, bool zeroMeansNone) {
    if (!args.has(name)) return 0;
    const std::string text = args.value(name);
    int64_t bytes = 0;
    // Only quota passes zeroMeansNone, so "--quota 0" or "inf" means no limit (kb 0), while
    // "--max-size 0" fails the bytes <= 0 check below.
    if (zeroMeansNone && (EqualsNoCase(text, "inf") || EqualsNoCase(text, "0"))) {
        kb = 0;
        return 0;
    }
    if (!ParseByteCount(text, bytes) || bytes <= 0)
        return usage("--" + name + " needs a size such as 500k, 50m or 2g (bytes, k, m or g), not '" + text + "'");
    // The Project keeps kilobytes: a part of one counts as a whole one.
    kb = (bytes + 1023) / 1024;
    // The check is made after rounding up to kilobytes: 1500 bytes gives 2, and "500k" gives
    // exactly 500.
    if (kb > kMaxTotalSizeKB)
        return usage("--" + name + " takes at most " + std::to_string(kMaxTotalSizeKB) + "k, not '" + text + "'");
    return 0;
}

// The extension lines of a category without its state line, and the states.
struct ExtensionList {
    std::vector<std::string> exts;
    std::string states;
};

// Blank lines are skipped, but the index still counts them, so EntryEnabled reads each entry's own
// position in the state line. Extensions are lowered to match the lowered option entries.
ExtensionList extensionList(const TFTRec& rec) {
    std::vector<std::string> lines = SplitLines(rec.Exts);
    ExtensionList out;
    const std::string state(StateLineOf(lines));
    const size_t count = EntryCount(lines);
    for (size_t i = 0; i < count; ++i) {
        if (lines[i].empty()) continue;
        out.exts.push_back(ToLowerAscii(lines[i]));
        out.states += EntryEnabled(state, i) ? 'x' : 'o';
    }
    return out;
}

std::string extensionText(const ExtensionList& list) {
    std::string text;
    for (const std::string& ext : list.exts) text += ext + "\r\n";
    // Writes each extension followed by CRLF, then a space and one 'x' or 'o' per entry. An empty
    // list gives empty text.
    return list.exts.empty() ? std::string() : text + " " + list.states;
}

// -A and -R on the categories: an accept list keeps a category's listed
// extensions and unchecks the rest (a category with none of them is left out;
// with Text left out, pages are still read for their links); a reject list
// unchecks its extensions. Extensions no category lists join User Defined.
void applyExtensions(const ProjectChoices& c, TDClass& p) {
    // Without -A or -R the categories are left untouched.
    if (c.acceptExts.empty() && c.rejectExts.empty()) return;
    const std::set<std::string> accept(c.acceptExts.begin(), c.acceptExts.end());
    const std::set<std::string> reject(c.rejectExts.begin(), c.rejectExts.end());
    std::set<std::string> listed;
    std::vector<ExtensionList> lists;
    // One list per category from ftText through ftUDef. Later code indexes lists by category
    // number.
    for (int cat = ftText; cat <= ftUDef; ++cat) lists.push_back(extensionList(p.FileTypes[cat]));
    for (const ExtensionList& list : lists) listed.insert(list.exts.begin(), list.exts.end());
    for (const std::string& ext : c.acceptExts)
        if (listed.insert(ext).second) {
            lists[ftUDef].exts.push_back(ext);
            lists[ftUDef].states += 'x';
        }
    for (const std::string& ext : c.rejectExts)
        if (listed.insert(ext).second) {
            lists[ftUDef].exts.push_back(ext);
            lists[ftUDef].states += 'o';
        }
    for (int cat = ftText; cat <= ftUDef; ++cat) {
        ExtensionList& list = lists[static_cast<size_t>(cat)];
        TFTRec& rec = p.FileTypes[cat];
        bool anyAccepted = false, changed = false;
        for (size_t i = 0; i < list.exts.size(); ++i) {
            char state = list.states[i];
            // With an accept list, an entry stays checked only if it is listed there. A reject
            // always unchecks, even over an accept.
            if (!accept.empty()) state = accept.count(list.exts[i]) ? 'x' : 'o';
            if (reject.count(list.exts[i])) state = 'o';
            anyAccepted = anyAccepted || state == 'x';
            // changed marks any unchecked entry after the pass, including one that was unchecked
            // before.
            changed = changed || state != 'x';
            list.states[i] = state;
        }
        rec.Exts = extensionText(list);
        // A category left with no checked entry is excluded as a whole. Otherwise it is included,
        // and any unchecked entry sets OnlySelected; this code never clears OnlySelected.
        if (!accept.empty() && !anyAccepted) {
            rec.Exclude = true;
        } else {
            rec.Exclude = false;
            if (changed) rec.OnlySelected = true;
        }
    }
    // With an accept list, names of no listed type are left out too.
    if (!accept.empty()) p.FileTypes[ftOther].Exclude = true;
}

}  // namespace

// "500k" gives 512000, "1.5m" gives 1572864, and "0.1k" gives ceil(102.4) = 103. A leading sign or
// blank is refused even though strtod would take it, "inf" and "nan" fail isfinite, and the unit
// may be upper case. A suffix such as "kb" is refused.
bool ParseByteCount(const std::string& text, int64_t& bytes) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(number) || number < 0 || text[0] == '-' || text[0] == '+' ||
        text[0] == ' ')
        return false;
    const std::string unit = ToLowerAscii(std::string(end));
    double factor = 1;
    if (unit == "k") factor = 1024;
    else if (unit == "m") factor = 1024.0 * 1024;
    else if (unit == "g") factor = 1024.0 * 1024 * 1024;
    else if (!unit.empty()) return false;
    const double value = std::ceil(number * factor);
    // The cap stays under 2^53 (about 9.007e15), so the rounded double is exact and fits in
    // int64_t.
    if (value > 9.0e15) return false;
    bytes = static_cast<int64_t>(value);
    return true;
}

int ReadProjectChoices(const CliArgs& args, ProjectChoices& out) {
    // The accept pass fills acceptExts and acceptNames, and the reject pass fills the reject
    // lists. Each entry is tried first as a bare extension, then as a name pattern.
    for (const auto& [name, exts, names] :
         {std::tuple{"accept", &out.acceptExts, &out.acceptNames}, std::tuple{"reject", &out.rejectExts, &out.rejectNames}}) {
        if (!args.has(name)) continue;
        const std::vector<std::string> entries = listEntries(args, name);
        // This catches an option given with only commas or blanks.
        if (entries.empty()) return usage(std::string("--") + name + " needs a list of suffixes or names, such as jpg,png");
        for (const std::string& entry : entries) {
            if (std::string ext = extensionOf(entry); !ext.empty()) {
                exts->push_back(ext);
                continue;
            }
            std::string keyword;
            if (!nameKeyword(entry, keyword))
                return usage(std::string("--") + name + " takes suffixes (jpg, *.pdf) and names with a \"*\" at their "
                                                        "start or end (img*, *thumb*), not '" + entry + "'");
            names->push_back(keyword);
        }
    }
    for (const auto& [name, list] : {std::pair{"include-directories", &out.includeDirs},
                                     std::pair{"exclude-directories", &out.excludeDirs}}) {
        if (!args.has(name)) continue;
        const std::vector<std::string> entries = listEntries(args, name);
        // This catches an option given with only commas or blanks.
        if (entries.empty()) return usage(std::string("--") + name + " needs a list of folders, such as /docs,/images");
        for (const std::string& entry : entries) {
            std::string keyword;
            if (!folderKeyword(entry, keyword))
                return usage(std::string("--") + name + " takes folders (/docs, images) with a \"*\" at most at their "
                                                        "start or end, not '" + entry + "'");
            list->push_back(keyword);
        }
    }
    out.noParent = args.has("no-parent");
    // --no-parent makes ApplyProjectChoices set the folder include list itself, so an -I list
    // would be replaced.
    if (out.noParent && args.has("include-directories"))
        return usage("--no-parent and -I cannot be given together: list in -I only folders below the start address's");
    for (const auto& [name, list] : {std::pair{"domains", &out.domains}, std::pair{"exclude-domains", &out.excludeDomains}}) {
        if (!args.has(name)) continue;
        const std::vector<std::string> entries = listEntries(args, name);
        if (entries.empty()) return usage(std::string("--") + name + " needs a list of domains, such as example.com");
        for (const std::string& entry : entries) {
            std::string domain;
            if (!domainName(entry, domain))
                return usage(std::string("--") + name + " takes domain names (example.com), not '" + entry + "'");
            list->push_back(domain);
        }
    }
    if (int bad = readSize(args, "max-size", out.maxSizeKB, false)) return bad;
    // Quota alone accepts 0 or "inf" for no limit.
    if (int bad = readSize(args, "quota", out.quotaKB, true)) return bad;
    if (args.has("max-files")) {
        char* end = nullptr;
        const std::string text = args.value("max-files");
        const long n = std::strtol(text.c_str(), &end, 10);
        // Empty text, trailing characters as in "10x", a count below 1 and a count above
        // kMaxFileCount are all refused.
        if (text.empty() || *end != '\0' || n < 1 || n > kMaxFileCount)
            return usage("--max-files needs a number of files from 1, not '" + text + "'");
        out.maxFiles = static_cast<int>(n);
    }
    if (args.has("timestamping") && args.has("no-clobber"))
        return usage("-N (--timestamping) and --no-clobber cannot be given together");
    // The two options exclude each other, so fmGroup is set at most once, to 0 or 2.
    if (args.has("timestamping")) out.fmGroup = 0;
    if (args.has("no-clobber")) out.fmGroup = 2;

    if ((args.has("password") || args.has("ask-password")) && !args.has("user"))
        return usage(std::string(args.has("password") ? "--password" : "--ask-password") + " goes with --user USER");
    if (args.has("password") && args.has("ask-password"))
        return usage("--password and --ask-password cannot be given together");
    if (args.has("user")) {
        out.hasUser = true;
        out.user = args.value("user");
        if (out.user.empty() || hasLineBreak(out.user)) return usage("--user needs a user name on one line");
        out.password = args.value("password");
        if (hasLineBreak(out.password)) return usage("--password must not hold a line break");
        // The password read here replaces any value taken from --password.
        if (args.has("ask-password") && !askPassword(out.user, out.password))
            return usage("--ask-password: no password could be read");
    }
    if (args.has("user-agent")) {
        out.hasUserAgent = true;
        out.userAgent = args.value("user-agent");
        if (hasLineBreak(out.userAgent)) return usage("--user-agent must not hold a line break");
    }
    for (const std::string& line : args.values("header")) {
        if (hasLineBreak(line)) return usage("--header must not hold a line break (give --header once per line)");
        // Each --header gives one line, and HeaderLineName must find a name in it.
        if (HeaderLineName(line).empty())
            return usage("--header needs a line \"Name: value\", not '" + line + "'");
        out.headers.push_back(line);
    }
    for (const std::string& host : args.values("no-check-certificate")) {
        std::string name;
        // A host with a port such as "host:8443" fails domainName because of the colon. It is
        // still taken when it has a colon and no blank, slash, comma or semicolon.
        if (!domainName(host, name) && !(host.find(':') != std::string::npos && host.find_first_of(" /,;") == std::string::npos))
            return usage("--no-check-certificate needs a host name (www.example.com), not '" + host + "'");
        out.trustedHosts.push_back(ToLowerAscii(host));
    }
    if (args.has("robots")) {
        const std::string value = ToLowerAscii(args.value("robots"));
        if (value != "on" && value != "off") return usage("--robots takes on or off, not '" + args.value("robots") + "'");
        // Stored as 1 for on and 0 for off.
        out.robots = value == "on" ? 1 : 0;
    }
    return 0;
}

void ApplyProjectChoices(const ProjectChoices& c, TDClass& p) {
    // The start address is lowered and split; its Host, port included, and its Path are the base
    // for the span and --no-parent.
    const TUrlParts start = SplitUrl(ToLowerAscii(p.URL));
    // Servers: -D names them; --exclude-domains takes some out of what the
    // span (or -D) allows, so the span becomes an include list beside it.
    if (!c.domains.empty() || !c.excludeDomains.empty()) {
        std::vector<std::string> include;
        if (!c.domains.empty()) {
            for (const std::string& d : c.domains) addDomainKeywords(d, include);
        } else if (p.RSrvsBx == 1) {
            include.push_back("^" + start.Host + "$");
        } else if (p.RSrvsBx == 3) {
            const std::string host = start.Host.substr(0, start.Host.find(':'));
            const size_t dot = host.find('.');
            addDomainKeywords(dot == std::string::npos ? host : host.substr(dot + 1), include);
        }
        std::vector<std::string> exclude;
        for (const std::string& d : c.excludeDomains) addDomainKeywords(d, exclude);
        // The server filter is set to 2 with both lists, replacing any lists the Project had.
        p.RSrvsBx = 2;
        p.RSrvsIn = include;
        p.RSrvsEx = exclude;
    }
    // Folders.
    if (!c.includeDirs.empty() || !c.excludeDirs.empty()) {
        p.RPathBx = 2;
        p.RPathIn = c.includeDirs;
        p.RPathEx = c.excludeDirs;
        // ReadProjectChoices refuses -I with --no-parent, so here the include list is just the
        // start address's folder, anchored, beside any -X folders.
        if (c.noParent) p.RPathIn = {"^" + start.Path};
    } else if (c.noParent) {
        // Without folder lists, --no-parent only sets the folder filter to 1.
        p.RPathBx = 1;
    }
    // File names and types.
    if (!c.acceptNames.empty() || !c.rejectNames.empty()) {
        p.RFileBx = 2;
        p.RFileIn = c.acceptNames;
        p.RFileEx = c.rejectNames;
    }
    applyExtensions(c, p);
    // Limits: every category's largest size (the Project's own per-file limit
    // is switched off at each start).
    if (c.maxSizeKB > 0) {
        // Each category gets the same largest size, in kilobytes.
        for (TFTRec& rec : p.FileTypes) {
            rec.SizeFilter = true;
            rec.MaxOn = true;
            rec.MaxKB = static_cast<int>(c.maxSizeKB);
        }
    }
    if (c.quotaKB >= 0) {
        // A quota of 0 turns the total size limit off; a positive one turns it on with that size.
        p.LimBTSize = c.quotaKB > 0;
        if (c.quotaKB > 0) p.LimTSize = static_cast<int>(c.quotaKB);
    }
    if (c.maxFiles > 0) {
        p.LimBNumber = true;
        p.LimNumber = c.maxFiles;
    }
    if (c.fmGroup >= 0) p.FMGroup = c.fmGroup;
    // Identity.
    if (c.hasUser) {
        p.User = c.user;
        p.Psw = c.password;
        p.pswMethod = 0;
    }
    if (c.hasUserAgent) p.UserAgent = c.userAgent;
    if (!c.headers.empty()) p.Headers = c.headers;
    // Hosts are added after any the Project already trusts, separated by spaces.
    for (const std::string& host : c.trustedHosts) p.TrustedHosts += (p.TrustedHosts.empty() ? "" : " ") + host;
    if (c.robots >= 0) p.Robots = c.robots == 1;
}

}  // namespace quarrow::cli
