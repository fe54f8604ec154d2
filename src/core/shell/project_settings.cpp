/*
 * Builds the table of named Project settings that text front ends read and write. Each key pairs a
 * value hint and help text with a getter that renders TDClass fields as text and a setter that
 * parses text back into them, returning an empty string on success or a reason on refusal. The
 * helper makers (switch, choice, limit, list, category) produce keys of recurring shapes, makeKeys
 * lists them in a fixed order, and ProjectSettingKeys builds that list once on first use.
 * ApplyProjectSettings joins repeated keys, applies each assignment in turn to a copy of the
 * Project and copies it back only when nothing was refused.
 */
#include "shell/project_settings.h"

#include "platform/ascii_case.h"
#include "projects/project.h"
#include "projects/project_ranges.h"
#include "shell/setting_values.h"
#include "shell/start_address_check.h"
#include "shell/typed_address.h"

#include <algorithm>
#include <cstdio>

namespace quarrow {

namespace {

// Puts separator between names, never before the first, so an empty list gives an empty string and
// {"a", "b"} with "|" gives "a|b".
std::string joined(const std::vector<std::string_view>& names, const char* separator) {
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty()) text += separator;
        text += name;
    }
    return text;
}

// A key whose value is an on/off switch.
ProjectSettingKey switchKey(std::string name, std::string help, bool TDClass::*field) {
    // The getter shows the bool through SwitchText; the setter trusts ReadSwitch's result and
    // refuses with one fixed reason when the text is not a switch.
    return {std::move(name), "on|off", std::move(help), [field](const TDClass& p) { return SwitchText(p.*field); },
            [field](TDClass& p, std::string_view v) -> std::string {
                if (!ReadSwitch(v, p.*field)) return "takes on or off";
                return {};
            }};
}

// A key that picks one of names. get and put read and write the stored
// number; values maps a name's position to it (by default the position).
ProjectSettingKey choiceKey(std::string name, std::string help, std::vector<std::string_view> names,
                            std::function<int(const TDClass&)> get, std::function<void(TDClass&, int)> put,
                            std::vector<int> values = {}) {
    // Without explicit values each name stands for its own position, so names a, b, c store 0, 1,
    // 2.
    if (values.empty())
        for (int i = 0; i < static_cast<int>(names.size()); ++i) values.push_back(i);
    // The value hint is the names joined by |; names, values and the accessors are captured by
    // value, so the key does not depend on the caller's arguments living on.
    return {std::move(name), joined(names, "|"), std::move(help),
            [names, values, get](const TDClass& p) {
                // A stored number that matches no entry is shown as the first name rather than
                // left blank.
                const int stored = get(p);
                for (std::size_t i = 0; i < values.size(); ++i)
                    if (values[i] == stored) return std::string(names[i]);
                return std::string(names.front());
            },
            [names, values, put](TDClass& p, std::string_view v) -> std::string {
                // ChoiceIndex gives the position of v among names, or a negative number when none
                // matches; the position is mapped through values before storing, so span's
                // "domain" at position 1 stores 3.
                const int i = ChoiceIndex(v, names);
                if (i < 0) return "takes " + joined(names, ", ");
                put(p, values[static_cast<std::size_t>(i)]);
                return {};
            }};
}

// The same for a number of the Project itself.
ProjectSettingKey choiceKey(std::string name, std::string help, std::vector<std::string_view> names,
                            int TDClass::*field, std::vector<int> values = {}) {
    // Wraps a plain int member in get and put lambdas so both overloads share one implementation.
    return choiceKey(
        std::move(name), std::move(help), std::move(names), [field](const TDClass& p) { return p.*field; },
        [field](TDClass& p, int value) { p.*field = value; }, std::move(values));
}

// A limit that is either off or a number: flag and number are two fields.
ProjectSettingKey limitKey(std::string name, std::string values, std::string help, bool TDClass::*flag,
                           int TDClass::*number, int max, bool kilobytes) {
    // Two fields make one value: while flag is off the getter prints off whatever number is kept;
    // kilobytes chooses size text and size parsing instead of plain integers.
    return {std::move(name), std::move(values), std::move(help),
            [=](const TDClass& p) {
                if (!(p.*flag)) return std::string("off");
                return kilobytes ? KilobytesText(p.*number) : std::to_string(p.*number);
            },
            [=](TDClass& p, std::string_view v) -> std::string {
                // off clears only the flag, so the number stays stored beneath it.
                if (EqualsNoCase(Trimmed(v), "off")) {
                    p.*flag = false;
                    return {};
                }
                // Either reader gets the same upper bound max; the flag is switched on only after
                // the number was taken.
                const bool taken = kilobytes ? ReadKilobytes(v, max, p.*number) : ReadNumber(v, 0, max, p.*number);
                if (!taken)
                    return kilobytes ? "takes off or a size up to " + std::to_string(max) + "k (such as 500k or 20m)"
                                     : "takes off or a number from 0 to " + std::to_string(max);
                p.*flag = true;
                return {};
            }};
}

// A keyword list of the URL filters, whose entries may be switched off.
ProjectSettingKey listKey(std::string name, std::string help, std::vector<std::string> TDClass::*field) {
    // Checked keyword lists go through CheckedListText and ReadCheckedList; this setter never
    // refuses a value.
    return {std::move(name), "LIST", std::move(help), [field](const TDClass& p) { return CheckedListText(p.*field); },
            [field](TDClass& p, std::string_view v) -> std::string {
                p.*field = ReadCheckedList(v);
                return {};
            }};
}

// Lev holds the "no limit" state by being raised by kLevelLimitOff; this strips that offset, so
// Lev = kLevelLimitOff + 3 gives 3 and a plain Lev of 3 gives 3 too.
int levelNumber(const TDClass& p) { return p.Lev >= kLevelLimitOff ? p.Lev - kLevelLimitOff : p.Lev; }

std::string timeText(int hour, int minute) {
    char text[8];
    // Hour and minute are reduced modulo 24 and 60 to keep the HH:MM shape; 9 and 5 give "09:05".
    std::snprintf(text, sizeof text, "%02d:%02d", hour % 24, minute % 60);
    return text;
}

// Blanks inside collapsed to one, none at the ends.
std::string simplified(std::string_view text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // blank is set only once something was written, so leading blanks are dropped; the
            // space is emitted only before the next non-blank, so trailing blanks are dropped: "
            // a \t b  " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The positions must match the bits tested in protocolsText and set in setProtocols.
constexpr const char* kProtocolNames[3] = {"http", "ftp", "file"};  // bits 0, 1, 2 of RProt

std::string protocolsText(const TDClass& p) {
    // RProtBx chooses the mode: 0 all, 1 the start address's protocol only, any other value the
    // set of RProt bits.
    if (p.RProtBx == 0) return "all";
    if (p.RProtBx == 1) return "start";
    std::string text;
    // Only the three lowest bits are read, so RProt 5 prints "http, file" and a set with none of
    // them prints none.
    for (int bit = 0; bit < 3; ++bit) {
        if (!((p.RProt >> bit) & 1)) continue;
        if (!text.empty()) text += ", ";
        text += kProtocolNames[bit];
    }
    return text.empty() ? "none" : text;
}

std::string setProtocols(TDClass& p, std::string_view v) {
    // Lowercased first, so All or START are taken as well.
    const std::string t = ToLowerAscii(Trimmed(v));
    if (t == "all" || t == "start") {
        p.RProtBx = t == "all" ? 0 : 1;
        return {};
    }
    int bits = 0;
    // none leaves bits at zero and skips the list.
    if (t != "none") {
        std::size_t start = 0;
        // start <= size lets the piece after the last comma be checked even when empty; an empty
        // piece matches no name, so "http," and an empty value are refused.
        while (start <= t.size()) {
            std::size_t comma = t.find(',', start);
            if (comma == std::string::npos) comma = t.size();
            const std::string name = Trimmed(std::string_view(t).substr(start, comma - start));
            int bit = -1;
            for (int b = 0; b < 3; ++b)
                if (name == kProtocolNames[b] || (b == 0 && name == "https")) bit = b;
            if (bit < 0) return "takes all, start, none or a list of http, ftp and file";
            bits |= 1 << bit;
            start = comma + 1;
        }
    }
    // Reached only when every piece was taken, so a refused value leaves RProtBx and RProt
    // unchanged.
    p.RProtBx = 2;
    p.RProt = bits;
    return {};
}

// The keys of one file-type category ("video", "video.max-size", ...).
void addCategoryKeys(std::vector<ProjectSettingKey>& keys, int category, const char* name, const char* caption) {
    // category indexes FileTypes, and name prefixes every key made here, as in video and
    // video.max-size.
    const auto c = static_cast<std::size_t>(category);
    const std::string n = name;
    const std::string what = std::string("files of the ") + caption + " category";
    // The on/off key shows and stores the negation of Exclude.
    keys.push_back({n, "on|off", "Whether " + what + " are downloaded.",
                    [c](const TDClass& p) { return SwitchText(!p.FileTypes[c].Exclude); },
                    [c](TDClass& p, std::string_view v) -> std::string {
                        bool on = false;
                        if (!ReadSwitch(v, on)) return "takes on or off";
                        p.FileTypes[c].Exclude = !on;
                        return {};
                    }});
    // The ftOther category gets no extension list or only-listed switch; it still gets the size
    // bounds and from.
    if (category != ftOther) {
        keys.push_back({n + ".extensions", "LIST", "The extensions that make " + what + ".",
                        [c](const TDClass& p) { return CheckedTextText(p.FileTypes[c].Exts); },
                        [c](TDClass& p, std::string_view v) -> std::string {
                            p.FileTypes[c].Exts = ReadCheckedText(v);
                            return {};
                        }});
        keys.push_back({n + ".only-listed", "on|off",
                        "on: only the extensions switched on in the list are loaded; off: all of them.",
                        [c](const TDClass& p) { return SwitchText(p.FileTypes[c].OnlySelected); },
                        [c](TDClass& p, std::string_view v) -> std::string {
                            if (!ReadSwitch(v, p.FileTypes[c].OnlySelected)) return "takes on or off";
                            return {};
                        }});
    }
    // One loop makes both size bounds; minimum chooses between MinOn/MinKB and MaxOn/MaxKB.
    for (const bool minimum : {true, false}) {
        keys.push_back(
            {n + (minimum ? ".min-size" : ".max-size"), "SIZE|off",
             std::string(minimum ? "Smaller" : "Larger") + " " + what + " are not loaded.",
             [c, minimum](const TDClass& p) {
                 const TFTRec& r = p.FileTypes[c];
                 // A bound shows as on only while the category's SizeFilter is on too, so a stored
                 // MinOn under a cleared SizeFilter prints off.
                 const bool on = r.SizeFilter && (minimum ? r.MinOn : r.MaxOn);
                 return on ? KilobytesText(minimum ? r.MinKB : r.MaxKB) : std::string("off");
             },
             [c, minimum](TDClass& p, std::string_view v) -> std::string {
                 TFTRec& r = p.FileTypes[c];
                 bool& on = minimum ? r.MinOn : r.MaxOn;
                 if (EqualsNoCase(Trimmed(v), "off")) {
                     on = false;
                 } else {
                     // Sizes are bounded by kMaxFileTypeSizeKB; on a refusal the bound's on state
                     // is left as it was.
                     if (!ReadKilobytes(v, kMaxFileTypeSizeKB, minimum ? r.MinKB : r.MaxKB))
                         return "takes off or a size (such as 500k or 50m)";
                     on = true;
                 }
                 // "Load only the selected file sizes" while a bound is on.
                 r.SizeFilter = (r.SizeFilter && (r.MinOn || r.MaxOn)) || on;
                 return {};
             }});
    }
    // The four location names store 0 to 3 in Location by position.
    keys.push_back(choiceKey(
        n + ".from",
        "Where " + what + " are loaded from: as the URL filters say, only the start server, only the start "
        "directory, or any site.",
        {"filters", "start-server", "start-directory", "any"},
        [c](const TDClass& p) { return p.FileTypes[c].Location; },
        [c](TDClass& p, int location) { p.FileTypes[c].Location = location; }));
}

std::vector<ProjectSettingKey> makeKeys() {
    std::vector<ProjectSettingKey> keys;
    // Every setter below trims or checks its text and returns a reason when it refuses; an empty
    // string means the value was stored.
    keys.push_back({"name", "TEXT", "The Project's name in the tree.", [](const TDClass& p) { return p.Caption; },
                    [](TDClass& p, std::string_view v) -> std::string {
                        // The name is trimmed and refused when nothing is left, so this key never
                        // gives a Project a blank caption.
                        const std::string name = Trimmed(v);
                        if (name.empty()) return "takes a name that is not empty";
                        p.Caption = name;
                        return {};
                    }});
    keys.push_back({"url", "URL", "The start address.", [](const TDClass& p) { return p.URL; },
                    [](TDClass& p, std::string_view v) -> std::string {
                        const std::string address = Trimmed(v);
                        if (address.empty()) return "takes an address";
                        // The shape check runs on the address as CompleteTypedAddress completes
                        // it, but the trimmed text as typed is what is stored.
                        if (std::string why = AddressShapeRefusal(CompleteTypedAddress(address)); !why.empty())
                            return "cannot take " + address + ": " + why;
                        p.URL = address;
                        return {};
                    }});
    keys.push_back({"level", "N|inf", "How many links deep from the start page (0 to 999), or inf for no limit.",
                    [](const TDClass& p) {
                        // Any Lev at or above kLevelLimitOff prints inf.
                        return p.Lev >= kLevelLimitOff ? std::string("inf") : std::to_string(p.Lev);
                    },
                    [](TDClass& p, std::string_view v) -> std::string {
                        const std::string t = ToLowerAscii(Trimmed(v));
                        if (t == "inf" || t == "off") {
                            // The offset is added only when absent, so giving inf twice does not
                            // add it twice and the level beneath stays readable through
                            // levelNumber.
                            if (p.Lev < kLevelLimitOff) p.Lev += kLevelLimitOff;
                            return {};
                        }
                        int level = 0;
                        if (!ReadNumber(t, 0, kMaxLevel, level))
                            return "takes inf or a number from 0 to " + std::to_string(kMaxLevel);
                        // A number replaces Lev outright, which also drops the offset and so
                        // switches the limit back on.
                        p.Lev = level;
                        // The level of "skip existing files" never exceeds the level.
                        p.FM3Lev = std::min(p.FM3Lev, level);
                        return {};
                    }});
    // FMGroup stores the position: timestamping 0, all 1, no-clobber 2, skip-above-level 3.
    keys.push_back(choiceKey("existing-files",
                             "Files stored by an earlier run: fetched again only when modified (timestamping), "
                             "always (all), never (no-clobber), or never above existing-files-level.",
                             {"timestamping", "all", "no-clobber", "skip-above-level"}, &TDClass::FMGroup));
    keys.push_back({"existing-files-level", "N",
                    "With existing-files = skip-above-level: the level above which stored files are skipped (up "
                    "to the level).",
                    [](const TDClass& p) { return std::to_string(p.FM3Lev); },
                    [](TDClass& p, std::string_view v) -> std::string {
                        // The upper bound is the current level number through levelNumber, so an
                        // inf limit still bounds by the level kept beneath the offset; assignments
                        // apply in order, so a level given earlier in the same call sets this
                        // bound.
                        if (!ReadNumber(v, 0, levelNumber(p), p.FM3Lev))
                            return "takes a number from 0 to the level, " + std::to_string(levelNumber(p));
                        return {};
                    }});
    // quota reads sizes in kilobytes up to kMaxTotalSizeKB; max-files reads plain counts up to
    // kMaxFileCount.
    keys.push_back(limitKey("quota", "SIZE|off", "Stop the run once its files exceed this total size.",
                            &TDClass::LimBTSize, &TDClass::LimTSize, kMaxTotalSizeKB, true));
    keys.push_back(limitKey("max-files", "N|off", "Stop the run once it has loaded this many files.",
                            &TDClass::LimBNumber, &TDClass::LimNumber, kMaxFileCount, false));
    keys.push_back(switchKey("scripts", "Find links in scripts.", &TDClass::EnableScript));
    keys.push_back(switchKey("java-classes", "Find links in Java classes.", &TDClass::EnableJava));
    keys.push_back({"translate", "offline|online|none",
                    "How links in stored pages are rewritten: to the local copy (offline), to the local copy "
                    "where a file was stored and to its address where not (online), or not at all (none).",
                    [](const TDClass& p) {
                        // A set LTranslate means no rewriting; otherwise LTMethod 1 is online and
                        // any other value offline.
                        return std::string(p.LTranslate ? "none" : p.LTMethod == 1 ? "online" : "offline");
                    },
                    [](TDClass& p, std::string_view v) -> std::string {
                        const int i = ChoiceIndex(v, {"offline", "online", "none"});
                        if (i < 0) return "takes offline, online or none";
                        // none sets LTranslate but keeps LTMethod, so the earlier method stays
                        // stored beneath it; offline or online clear LTranslate and store 0 or 1.
                        p.LTranslate = i == 2;
                        if (i < 2) p.LTMethod = i;
                        return {};
                    }});
    keys.push_back(switchKey("adjust-extension", "Add the type's extension to stored file names that lack it.",
                             &TDClass::AdjustExtension));
    keys.push_back(switchKey("render", "Run the pages' scripts in the browser engine and store the result.",
                             &TDClass::RenderScripts));
    keys.push_back({"protocols", "all|start|LIST",
                    "Which addresses are loaded: all, only the start address's protocol, or those listed (http, "
                    "ftp, file; none for nothing).",
                    protocolsText, setProtocols});
    // span's names map through {0, 3, 1, 2}: all 0, domain 3, server 1, custom 2 in RSrvsBx.
    keys.push_back(choiceKey("span",
                             "Which servers are loaded from: all, the start server's domain, the start server, or "
                             "those the domains and exclude-domains lists allow (custom).",
                             {"all", "domain", "server", "custom"}, &TDClass::RSrvsBx, {0, 3, 1, 2}));
    keys.push_back(listKey("domains", "With span = custom: the server keywords loaded from.", &TDClass::RSrvsIn));
    keys.push_back(
        listKey("exclude-domains", "With span = custom: the server keywords not loaded from.", &TDClass::RSrvsEx));
    keys.push_back(choiceKey("directories",
                             "Which directories are loaded from: all, the start directory and below (no-parent), "
                             "or those the directory lists allow (custom).",
                             {"all", "no-parent", "custom"}, &TDClass::RPathBx));
    keys.push_back(listKey("include-directories", "With directories = custom: the directory keywords loaded.",
                           &TDClass::RPathIn));
    keys.push_back(listKey("exclude-directories", "With directories = custom: the directory keywords not loaded.",
                           &TDClass::RPathEx));
    keys.push_back(choiceKey("file-names",
                             "Which file names are loaded: all, only the start file's name, or those the file "
                             "name lists allow (custom).",
                             {"all", "start", "custom"}, &TDClass::RFileBx));
    keys.push_back(listKey("include-file-names", "With file-names = custom: the file name keywords loaded.",
                           &TDClass::RFileIn));
    keys.push_back(listKey("exclude-file-names", "With file-names = custom: the file name keywords not loaded.",
                           &TDClass::RFileEx));
    keys.push_back({"session-exclude", "LIST",
                    "While the Project has a login session, addresses holding one of these words are not followed.",
                    [](const TDClass& p) {
                        std::string text;
                        // Words are shown joined by a comma and a space, the same separator the
                        // setter splits on.
                        for (const std::string& word : p.SessionEx) text += (text.empty() ? "" : ", ") + word;
                        return text;
                    },
                    [](TDClass& p, std::string_view v) -> std::string {
                        // The list is cleared first and rebuilt from the comma-separated words,
                        // skipping blank pieces, so an empty value empties it and nothing is ever
                        // refused.
                        p.SessionEx.clear();
                        std::size_t start = 0;
                        while (start <= v.size()) {
                            std::size_t comma = v.find(',', start);
                            if (comma == std::string_view::npos) comma = v.size();
                            if (std::string word = Trimmed(v.substr(start, comma - start)); !word.empty())
                                p.SessionEx.push_back(word);
                            start = comma + 1;
                        }
                        return {};
                    }});
    // The row index is passed on as the FileTypes index, so rows must stay in the order of the
    // category numbers.
    static constexpr const char* kCategories[ftCount][2] = {
        {"text", "Text"},         {"images", "Images"},   {"video", "Video"},  {"audio", "Audio"},
        {"archive", "Archive"}, {"user-defined", "User Defined"}, {"other", "Other"}};
    for (int c = 0; c < ftCount; ++c) addCategoryKeys(keys, c, kCategories[c][0], kCategories[c][1]);
    // When stores the position, from manual 0 to interval 5.
    keys.push_back(choiceKey("schedule", "When the Project is downloaded by the scheduler.",
                             {"manual", "daily", "weekly", "monthly", "yearly", "interval"}, &TDClass::When));
    keys.push_back({"schedule-time", "HH:MM", "The time of day of a scheduled download; with interval, the time between.",
                    [](const TDClass& p) { return timeText(p.Hour, p.Minute); },
                    [](TDClass& p, std::string_view v) -> std::string {
                        const std::string t = Trimmed(v);
                        const std::size_t colon = t.find(':');
                        int hour = 0, minute = 0;
                        // Both parts must be present around the first colon and in range; a text
                        // without a colon, or 24:00, is refused and Hour and Minute stay as they
                        // were.
                        if (colon == std::string::npos || !ReadNumber(t.substr(0, colon), 0, 23, hour) ||
                            !ReadNumber(t.substr(colon + 1), 0, 59, minute))
                            return "takes a time from 00:00 to 23:59";
                        p.Hour = hour;
                        p.Minute = minute;
                        return {};
                    }});
    keys.push_back(choiceKey("schedule-weekday", "The day of a weekly download.",
                             {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"},
                             &TDClass::Weekday));
    keys.push_back({"schedule-day", "N", "The day of the month of a monthly or yearly download (1 to 31).",
                    [](const TDClass& p) { return std::to_string(p.Day + 1); },
                    [](TDClass& p, std::string_view v) -> std::string {
                        int day = 0;
                        if (!ReadNumber(v, 1, 31, day)) return "takes a day from 1 to 31";
                        p.Day = day - 1;
                        return {};
                    }});
    keys.push_back(choiceKey("schedule-month", "The month of a yearly download.",
                             {"january", "february", "march", "april", "may", "june", "july", "august", "september",
                              "october", "november", "december"},
                             &TDClass::Month));
    keys.push_back(switchKey("schedule-once", "Download at the scheduled time only once.", &TDClass::Once));
    keys.push_back(choiceKey("protected-sites",
                             "What a site that asks for a password gets: the user and password below (login), a "
                             "question to the user (ask), nothing while the download goes on (skip), or the end "
                             "of the download (stop).",
                             {"login", "ask", "skip", "stop"}, &TDClass::pswMethod));
    keys.push_back({"user", "USER", "The user name for protected sites.", [](const TDClass& p) { return p.User; },
                    [](TDClass& p, std::string_view v) -> std::string {
                        // The user name is stored as given, untrimmed, so blanks around it are
                        // kept.
                        p.User = std::string(v);
                        return {};
                    }});
    keys.push_back({"password", "PASS", "The password for protected sites; shown only as (set).",
                    [](const TDClass& p) { return p.Psw.empty() ? std::string() : std::string("(set)"); },
                    [](TDClass& p, std::string_view v) -> std::string {
                        p.Psw = std::string(v);
                        return {};
                    }});
    keys.push_back(switchKey("robots",
                             "Read each server's robots.txt first and leave out what it keeps from Quarrow.",
                             &TDClass::Robots));
    keys.push_back({"user-agent", "TEXT", "The User-Agent line of this Project's requests (empty: the program's).",
                    [](const TDClass& p) { return p.UserAgent; },
                    [](TDClass& p, std::string_view v) -> std::string {
                        // Checked before trimming, so even a trailing line break is refused; an
                        // accepted value is stored trimmed.
                        if (v.find_first_of("\r\n") != std::string_view::npos) return "must not hold a line break";
                        p.UserAgent = Trimmed(v);
                        return {};
                    }});
    // Built apart from the list so that Repeated can be set on it before it is added.
    ProjectSettingKey header{
        "header", "NAME: VALUE",
        "A line every http request of this Project carries, in place of a line of that name; give header= once "
        "per line (header= alone: none).",
        [](const TDClass& p) {
            std::string text;
            // The stored lines are shown one per line.
            for (const std::string& line : p.Headers) text += (text.empty() ? "" : "\n") + line;
            return text;
        },
        [](TDClass& p, std::string_view v) -> std::string {
            std::vector<std::string> lines;
            std::size_t start = 0;
            // Repeated header= values arrive joined by newlines; each line is trimmed and blank
            // ones are skipped, so header= alone leaves no lines.
            while (start <= v.size()) {
                std::size_t end = v.find('\n', start);
                if (end == std::string_view::npos) end = v.size();
                const std::string line = Trimmed(v.substr(start, end - start));
                start = end + 1;
                if (line.empty()) continue;
                // A carriage return still inside a trimmed line refuses the whole value.
                if (line.find('\r') != std::string::npos) return "must not hold a line break";
                const std::size_t colon = line.find(':');
                // The part before the first colon must be non-empty and made of visible ASCII
                // without spaces: "X-A: 1" passes, "A B: 1" and ": 1" fail.
                const bool named = colon != std::string::npos && colon > 0 &&
                                   std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                                               [](char c) { return c > ' ' && c < 0x7f; });
                if (!named) return "takes a line \"Name: value\"";
                lines.push_back(line);
            }
            // Headers is replaced only after every line passed.
            p.Headers = std::move(lines);
            return {};
        }};
    // Repeated makes ApplyProjectSettings join every header= assignment into one newline-separated
    // value.
    header.Repeated = true;
    keys.push_back(std::move(header));
    keys.push_back({"no-check-certificate", "HOSTS",
                    "https hosts whose certificates this Project's downloads take without checking them.",
                    [](const TDClass& p) { return p.TrustedHosts; },
                    [](TDClass& p, std::string_view v) -> std::string {
                        // The host list is stored with inner blanks collapsed and none at the
                        // ends.
                        p.TrustedHosts = simplified(v);
                        return {};
                    }});
    return keys;
}

}  // namespace

const std::vector<ProjectSettingKey>& ProjectSettingKeys() {
    // Built on the first call; a function-local static is initialised once even with concurrent
    // callers.
    static const std::vector<ProjectSettingKey> keys = makeKeys();
    return keys;
}

const ProjectSettingKey* FindProjectSettingKey(std::string_view name) {
    // Linear search in table order; the given name is trimmed and compared without case, so " URL
    // " finds url, and nullptr means no key matched.
    for (const ProjectSettingKey& key : ProjectSettingKeys())
        if (EqualsNoCase(key.Name, Trimmed(name))) return &key;
    return nullptr;
}

std::string ProjectSettingKeyNames() {
    std::string names;
    // The names in table order, joined by a comma and a space.
    for (const ProjectSettingKey& key : ProjectSettingKeys()) names += (names.empty() ? "" : ", ") + key.Name;
    return names;
}

std::vector<std::string> ApplyProjectSettings(TDClass& project, const std::vector<SettingAssignment>& assignments) {
    // Changed on a copy, taken over only when every value was taken.
    TDClass edited;
    // edited starts as a full copy of the Project through Assign.
    edited.Assign(project);
    // A repeated key's values, taken together where it first appears.
    std::vector<SettingAssignment> joined;
    // Unknown and non-repeated keys keep their place; a repeated key's later values are appended
    // with a newline to its first assignment, so header=A, name=x, header=B becomes header="A\nB"
    // then name=x.
    for (const SettingAssignment& a : assignments) {
        const ProjectSettingKey* key = FindProjectSettingKey(a.Key);
        if (!key || !key->Repeated) {
            joined.push_back(a);
            continue;
        }
        // Matched by the key found rather than by its text, so names differing in case or blanks
        // still join.
        const auto first = std::find_if(joined.begin(), joined.end(), [&](const SettingAssignment& j) {
            return FindProjectSettingKey(j.Key) == key;
        });
        if (first == joined.end()) joined.push_back(a);
        else first->Value += "\n" + a.Value;
    }
    std::vector<std::string> problems;
    for (const SettingAssignment& a : joined) {
        const ProjectSettingKey* key = FindProjectSettingKey(a.Key);
        // An unknown key is reported and the rest are still tried, but the Project is then left
        // unchanged.
        if (!key) {
            problems.push_back("unknown key '" + a.Key + "'");
            continue;
        }
        TDClass before;
        // A snapshot before each setter: a refusal restores it, so a setter that changed fields
        // before refusing leaves no trace and later keys see the state before it.
        before.Assign(edited);
        if (std::string why = key->Set(edited, a.Value); !why.empty()) {
            edited.Assign(before);
            std::string given = a.Value;  // a repeated key's values, each quoted
            // Each newline becomes "', '" and the search resumes four characters on, past the
            // inserted text, so "A\nB" is reported as 'A', 'B'.
            for (std::size_t at = given.find('\n'); at != std::string::npos; at = given.find('\n', at + 4))
                given.replace(at, 1, "', '");
            problems.push_back(key->Name + " " + why + ", not '" + given + "'");
        }
    }
    // All or nothing: the Project takes the edits only when no key was unknown or refused.
    if (problems.empty()) project.Assign(edited);
    return problems;
}

}  // namespace quarrow
