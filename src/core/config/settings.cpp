/*
 * Holds the program's global settings and moves them between those globals and the registry. One
 * table, settingValues, pairs each registry name with a reader and a writer, so LoadSettings and
 * SaveSettings walk the same list. LoadSettings then handles the values outside the table,
 * normalizes paths and lengths, and calls ApplySettings, which runs the observers registered
 * through AddSettingsObserver. StartUpSettings sets defaults, opens the key OpenSettingsKey finds,
 * and loads from it. HTTPUser and HTTPPass are stored through the reversible nibble encoding of
 * EncodeHiddenText and DecodeHiddenText.
 */
#include "config/settings.h"
#include "platform/ascii_case.h"
#include "platform/host_list.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text_lines.h"

#include <algorithm>
#include <functional>

namespace quarrow {

TParams Params;
std::string HTTPUser;
std::string HTTPPass;
std::string UAgent = kDefaultUserAgent;
std::vector<std::string> DownloadDirs;

namespace {
std::vector<std::function<void()>>& settingsObservers() {
    // A function-local static is built on first use, so observers can be added from any
    // translation unit's start-up code without depending on the order in which globals are
    // initialized.
    static std::vector<std::function<void()>> observers;
    return observers;
}
}  // namespace

// Observers are kept in registration order and never removed.
void AddSettingsObserver(std::function<void()> observer) { settingsObservers().push_back(std::move(observer)); }

void AddDownloadDir(const std::string& dir) {
    if (dir.empty()) return;
    // DownloadDirs stays sorted and free of duplicates: with {"a", "c"}, adding "b" inserts it
    // between them, and adding "a" again changes nothing. Comparison is byte by byte, so letter
    // case counts.
    auto it = std::lower_bound(DownloadDirs.begin(), DownloadDirs.end(), dir);
    if (it == DownloadDirs.end() || *it != dir) DownloadDirs.insert(it, dir);
}

bool CertificateTrusted(const std::string& host) { return HostListHas(Params.TrustedHosts, host); }

void SetDefaultSettings() {
    // Assigning a fresh TParams resets every field first, so no value from a previous load
    // survives.
    Params = TParams{};
    Params.PathPrefix = DefaultDownloadDir();
    Params.ProxyAddr = kDefaultProxyAddress;
    Params.FTPPrxAddr = kDefaultProxyAddress;
    Params.DefaultDoc = "default.htm";
    HTTPUser.clear();
    HTTPPass.clear();
    UAgent = kDefaultUserAgent;
    DownloadDirs.clear();
    AddDownloadDir(Params.PathPrefix);
}

namespace {

// Cuts a text to at most n characters without splitting a UTF-8 sequence.
std::string cutChars(const std::string& s, size_t n) { return std::string(Utf8Left(s, n)); }

// One registry value of the program settings: how it is read from the key
// and how the setting's current value is written.
struct SettingValue {
    const char* name;
    std::function<void(const RegKey&)> read;
    std::function<void(RegKey&)> write;
};

// The factories capture the name and a pointer to member; the name points at a string literal,
// which lasts the whole run, so the lambdas can keep it.
SettingValue boolValue(const char* name, bool TParams::*field) {
    return {name, [=](const RegKey& k) { Params.*field = k.ReadBool(name); },
            [=](RegKey& k) { k.WriteBool(name, Params.*field); }};
}
SettingValue intValue(const char* name, int32_t TParams::*field) {
    return {name, [=](const RegKey& k) { Params.*field = k.ReadInteger(name); },
            [=](RegKey& k) { k.WriteInteger(name, Params.*field); }};
}
SettingValue stringValue(const char* name, std::string TParams::*field) {
    return {name, [=](const RegKey& k) { Params.*field = k.ReadString(name); },
            [=](RegKey& k) { k.WriteString(name, Params.*field); }};
}
SettingValue hiddenValue(const char* name, std::string* text) {
    return {name,
            [=](const RegKey& k) {
                // Only a value starting with 0x01 is decoded, and any other stored text is taken
                // as it is. The writer always stores the encoded form, so such a value is encoded
                // from the next save on.
                const std::string stored = k.ReadString(name);
                *text = (!stored.empty() && stored[0] == '\x01') ? DecodeHiddenText(stored) : stored;
            },
            [=](RegKey& k) { k.WriteString(name, EncodeHiddenText(*text)); }};
}

// Every program setting except URLPrefix and Retry, in the order of the
// settings table; the load and the save walk the same list.
const std::vector<SettingValue>& settingValues() {
    // Built once, on the first call. The order here is the order in which values are read and
    // written, and in which their problems are reported.
    static const std::vector<SettingValue> values = {
        stringValue("PathPrefix", &TParams::PathPrefix),
        boolValue("UseLog", &TParams::UseLog),
        boolValue("UseProxy", &TParams::UseProxy),
        intValue("ProxyType", &TParams::ProxyType),
        intValue("TimeOut", &TParams::TimeOut),
        stringValue("ProxyAddr", &TParams::ProxyAddr),
        intValue("ProxyPort", &TParams::ProxyPort),
        intValue("FTPProxy", &TParams::FTPProxy),
        stringValue("FTPPrxAddr", &TParams::FTPPrxAddr),
        intValue("FTPPrxPort", &TParams::FTPPrxPort),
        intValue("HTTPCount", &TParams::HTTPCount),
        stringValue("DefaultDoc", &TParams::DefaultDoc),
        intValue("OnDrop", &TParams::OnDrop),
        boolValue("AcceptDrop", &TParams::AcceptDrop),
        boolValue("SysTray", &TParams::SysTray),
        hiddenValue("HTTPUser", &HTTPUser),
        hiddenValue("HTTPPass", &HTTPPass),
        {"UAgent", [](const RegKey& k) { UAgent = k.ReadString("UAgent"); },
         [](RegKey& k) { k.WriteString("UAgent", UAgent); }},
        intValue("Pause", &TParams::Pause),
        intValue("HTTPPort", &TParams::HTTPPort),
        boolValue("HTTPStart", &TParams::HTTPStart),
        boolValue("FConnect", &TParams::FConnect),
        boolValue("FProgress", &TParams::FProgress),
        boolValue("FDisconnect", &TParams::FDisconnect),
        boolValue("FDetails", &TParams::FDetails),
        boolValue("TrackLog", &TParams::TrackLog),
        boolValue("LogClear", &TParams::LogClear),
        intValue("LogLimit", &TParams::LogLimit),
        stringValue("EntryName", &TParams::EntryName),
        boolValue("AConnect", &TParams::AConnect),
        boolValue("ADisconn", &TParams::ADisconn),
        intValue("ADiscTime", &TParams::ADiscTime),
        intValue("Retries", &TParams::Retries),
        intValue("ConnRetries", &TParams::ConnRetries),
        boolValue("LowMemory", &TParams::LowMemory),
        intValue("DiskSpace", &TParams::DiskSpace),
        {"DDs",
         [](const RegKey& k) {
             // The stored list replaces the one SetDefaultSettings built; LoadSettings adds
             // PathPrefix back afterwards.
             DownloadDirs.clear();
             for (const std::string& line : SplitLines(k.ReadString("DDs"))) AddDownloadDir(line);
         },
         [](RegKey& k) { k.WriteString("DDs", JoinLines(DownloadDirs)); }},
        boolValue("IECookies", &TParams::IECookies),
        boolValue("FTPPasv", &TParams::FTPPasv),
        stringValue("LoginURL", &TParams::LoginURL),
        stringValue("AuthURL", &TParams::AuthURL),
        stringValue("TrustedHosts", &TParams::TrustedHosts),
        boolValue("KeepAlive", &TParams::KeepAlive),
        intValue("TransferDeadline", &TParams::TransferDeadline),
        intValue("UnsizedLimit", &TParams::UnsizedLimit),
        intValue("RenderHelpers", &TParams::RenderHelpers),
        intValue("RenderDeadline", &TParams::RenderDeadline),
        intValue("LimitRate", &TParams::LimitRate),
    };
    return values;
}


}  // namespace

std::string EncodeHiddenText(const std::string& text) {
    // Each byte becomes two letters, low nibble first, each written as "A" plus 0 to 15, after a
    // leading 0x01. Example: "A" (0x41) gives 0x01, "B", "E"; the result is 1 + 2n characters
    // long.
    std::string out(1, '\x01');
    out.reserve(1 + text.size() * 2);
    for (unsigned char b : text) {
        out += static_cast<char>('A' + (b & 0x0F));
        out += static_cast<char>('A' + (b >> 4));
    }
    return out;
}

std::string DecodeHiddenText(const std::string& stored) {
    std::string out;
    size_t i = 0;
    while (i < stored.size()) {
        const unsigned char c = static_cast<unsigned char>(stored[i]);
        if (c <= 64) {  // the leading 0x01 marker, or anything else below "A"
            ++i;
            continue;
        }
        if (i + 1 >= stored.size()) break;  // a final unpaired character is ignored
        // Continuing the example, "B" and "E" give low 1 and high 4, so 1 + 16 × 4 = 65, which is
        // "A". Letters past "P" give nibbles above 15, and the mask keeps the result within a
        // byte.
        const int low = c - 65;
        const int high = static_cast<unsigned char>(stored[i + 1]) - 65;
        out += static_cast<char>((low + 16 * high) & 0xFF);
        i += 2;
    }
    return out;
}

RegKey OpenSettingsKey(Registry& reg) {
    // Keys are tried newest first and opened without being created, and the key returned is the
    // first that exists. Only when none exists is the current key created.
    if (auto key = reg.OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, false)) return *key;
    if (auto key = reg.OpenKey(RegRoot::CurrentUser, kOlderSettingsKeyPath, false)) return *key;
    if (auto key = reg.OpenKey(RegRoot::LocalMachine, kOldestSettingsKeyPath, false)) return *key;
    return *reg.OpenKey(RegRoot::CurrentUser, kSettingsKeyPath, true);
}

void LoadSettings(RegKey& key, std::vector<std::string>* problems) {
    for (const SettingValue& value : settingValues()) {
        try {
            // A missing value gets the current setting written, so afterwards the key holds every
            // name in the table.
            if (key.ValueExists(value.name)) value.read(key);
            else value.write(key);
        } catch (const ERegistryException& e) {
            // One damaged value must not reset every setting after it: keep
            // this one's default and read on.
            if (problems) problems->push_back(e.what());
        }
    }
    if (key.ValueExists("URLPrefix")) {
        try {
            // URLPrefix is read only when present and is stored lowercased. It is not in the
            // table, so neither the load nor the save writes it.
            Params.URLPrefix = ToLowerAscii(key.ReadString("URLPrefix"));
        } catch (const ERegistryException& e) {
            if (problems) problems->push_back(e.what());
        }
    }

    // The fix-ups run after all reads, so they apply to stored and default values alike. An empty
    // PathPrefix falls back to the default folder, the path always ends in a slash, and the texts
    // are cut to their limits in characters, not bytes.
    if (Params.PathPrefix.empty()) Params.PathPrefix = DefaultDownloadDir();
    Params.PathPrefix = WithTrailingSlash(Params.PathPrefix);
    Params.ProxyAddr = cutChars(Params.ProxyAddr, kMaxProxyAddrLength);
    Params.FTPPrxAddr = cutChars(Params.FTPPrxAddr, kMaxProxyAddrLength);
    Params.DefaultDoc = cutChars(Params.DefaultDoc, kMaxDefaultDocLength);
    if (Params.DefaultDoc.empty()) Params.DefaultDoc = "default.htm";
    // A limit of 0 is taken as unset and becomes 5000.
    if (Params.LogLimit == 0) Params.LogLimit = 5000;
    if (key.ValueExists("Retry")) {
        try {
            // The old "Retry" flag maps onto Retries, true to 0 and false to 1, and overrides the
            // Retries value read from the table.
            Params.Retries = key.ReadBool("Retry") ? 0 : 1;
        } catch (const ERegistryException& e) {
            if (problems) problems->push_back(e.what());
        }
        // The value is deleted even when reading it failed, so a later load does not convert it
        // again.
        key.DeleteValue("Retry");
    }
    // PathPrefix is added after its trailing slash is put on, so the list holds the same spelling.
    AddDownloadDir(Params.PathPrefix);
    if (Params.UseProxy && Params.ProxyType == 0) Params.ProxyType = 1;
    // Observers run after every fix-up, so they see only the final values.
    ApplySettings();
}

void SaveSettings(RegKey& key) {
    // URLPrefix and Retry are outside the table, so they are not written.
    for (const SettingValue& value : settingValues()) value.write(key);
}

RegKey StartUpSettings(Registry& reg, std::vector<std::string>* problems) {
    SetDefaultSettings();
    UAgent = kDefaultUserAgent;
    RegKey key = OpenSettingsKey(reg);
    LoadSettings(key, problems);
    // A stored agent that begins with "quarrow", in any letter case, is replaced by the default
    // after loading.
    if (StartsWithNoCase(UAgent, "quarrow")) UAgent = kDefaultUserAgent;
    return key;
}

void ApplySettings() {
    // Observers run in registration order, on the calling thread.
    for (const auto& observer : settingsObservers()) observer();
}

}  // namespace quarrow
