#pragma once
// The program settings: one record read by every subsystem, loaded from and
// saved to the settings key of the registry store.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarrow {

class Registry;
class RegKey;

// Program-wide settings. Field names are the registry value names.
struct TParams {
    std::string PathPrefix;   // default download directory, always ending in "/"
    std::string URLPrefix;    // stripped by the local web server from request paths; lower case, never written
    bool UseProxy = false;    // older form of the proxy switch
    int32_t ProxyType = 0;    // 0 none, 1 HTTP proxy, 2 SOCKS4 proxy
    int32_t TimeOut = 300000; // milliseconds
    std::string ProxyAddr;    // at most 50 characters
    int32_t ProxyPort = 8080;
    int32_t FTPProxy = 0;     // 0 none, 1 HTTP, 2 SOCKS4, 3 "USER User@Site"
    std::string FTPPrxAddr;   // at most 50 characters
    int32_t FTPPrxPort = 8021;
    int32_t HTTPCount = 10;
    std::string DefaultDoc;   // at most 30 characters
    int32_t OnDrop = 0;
    bool AcceptDrop = true;
    bool SysTray = false;
    int32_t Pause = 0;        // seconds before each request
    bool HTTPStart = true;
    int32_t HTTPPort = 800;
    bool FConnect = true;
    bool FProgress = true;
    bool FDisconnect = true;
    bool FDetails = false;
    bool LogClear = false;
    int32_t LogLimit = 5000;
    std::string EntryName;
    bool AConnect = false;
    bool ADisconn = false;
    int32_t ADiscTime = 1;
    int32_t Retries = 0;
    bool UseLog = false;
    bool TrackLog = true;
    int32_t ConnRetries = 0;  // 0: no limit
    bool LowMemory = true;
    int32_t DiskSpace = 5;    // MB
    bool IECookies = false;
    bool FTPPasv = false;
    // The built-in site login: a redirect to LoginURL becomes a POST of the
    // Project's user and password to AuthURL. Empty: the rule never fires.
    std::string LoginURL;
    std::string AuthURL;
    // https hosts whose certificates are taken without verification, named
    // by the user (separated by blanks, commas or semicolons). Empty: none.
    std::string TrustedHosts;
    // http addresses too are fetched over HTTP/1.1 with a kept connection and
    // gzip replies (https always is); off, http requests stay HTTP/1.0.
    bool KeepAlive = false;
    // The most one transfer may take, in seconds, however steadily its bytes
    // come (a server that trickles a byte a second ends here); 0: no deadline.
    int32_t TransferDeadline = 6 * 3600;
    // The largest reply of unknown length, in megabytes, when the Project
    // sets no size limit of its own; 0: no bound.
    int32_t UnsizedLimit = 4096;
    // Projects that run their pages' scripts: how many pages render at once
    // (one browser-engine helper each) and how long one page may take, in
    // seconds, before its helper is ended and the page is stored as served.
    int32_t RenderHelpers = 2;
    int32_t RenderDeadline = 20;
    // The most the whole download engine reads per second, every connection
    // together, in kilobytes (1024 bytes); 0: no ceiling.
    int32_t LimitRate = 0;
};

// Whether host is one of Params.TrustedHosts (letter case aside).
bool CertificateTrusted(const std::string& host);

// The program's one settings record and the strings kept beside it.
extern TParams Params;
extern std::string HTTPUser;  // proxy user name
extern std::string HTTPPass;  // proxy password
extern std::string UAgent;    // user agent sent to servers

// The download directories (the "DDs" value): sorted, without duplicates.
extern std::vector<std::string> DownloadDirs;
void AddDownloadDir(const std::string& dir);

inline constexpr const char* kDefaultUserAgent = "Quarrow/1.1";
inline constexpr const char* kDefaultProxyAddress = "192.168.0.1";
inline constexpr int kMaxProxyAddrLength = 50;
inline constexpr int kMaxDefaultDocLength = 30;
// The longest TransferDeadline a user sets, in hours: the transfer's timer
// counts milliseconds in an int (24 days).
inline constexpr int kMaxTransferDeadlineHours = 596;
// The largest UnsizedLimit a user sets, in megabytes (1 TB).
inline constexpr int kMaxUnsizedLimitMB = 1024 * 1024;
// The largest LimitRate a user sets, in kilobytes per second (1 GB/s).
inline constexpr int kMaxLimitRateKB = 1024 * 1024;

// Gives every setting its default, the user agent included.
void SetDefaultSettings();

// Where the settings key lives, and the two older locations read when the
// program's own key does not exist yet.
inline constexpr const char* kSettingsKeyPath = "\\SOFTWARE\\Mirevon\\Quarrow\\Parameters";
inline constexpr const char* kOlderSettingsKeyPath = "\\SOFTWARE\\Mirevon\\Ambrell\\Parameters";
inline constexpr const char* kOldestSettingsKeyPath = "\\SOFTWARE\\Oxmantle\\Drovane1\\Parameters";

// Opens the key settings are read from: the program's own key, else one of
// the older keys, else the program's own key created.
RegKey OpenSettingsKey(Registry& reg);

// Reads every program setting from the open key; a missing value gets its
// default written into the key. A value of the wrong type keeps its default,
// and its message is added to problems (loading goes on with the next value).
void LoadSettings(RegKey& key, std::vector<std::string>* problems = nullptr);

// Writes every program setting except URLPrefix and Retry.
void SaveSettings(RegKey& key);

// The whole start-up order: defaults, key choice, load, and the user-agent
// replacement. Returns the key that was opened (templates migrate from it).
RegKey StartUpSettings(Registry& reg, std::vector<std::string>* problems = nullptr);

// The proxy user and password are stored as 0x01 followed by two letters
// A..P per byte (low nibble first).
std::string EncodeHiddenText(const std::string& text);
std::string DecodeHiddenText(const std::string& stored);

// Settings that other parts apply when they change (the client count of the
// download engine, the cookie switch): each owner of such a part adds an
// observer once; ApplySettings calls them in the order they were added.
void ApplySettings();
void AddSettingsObserver(std::function<void()> observer);

}  // namespace quarrow
