// An example plug-in: writes the settings Quarrow hands it at start, one
// "Name=value" line each, between the lines "QWPInit" and "QWPDone".
//
// It writes to the file named by QUARROW_SETTINGS_LOG (appending), else to
// stderr. The window is rarely started from a terminal, so its stderr is
// usually lost: the file is what a user reads, and what the tests check.
//
// Build it against include/quarrow/plugin.h as a shared library and put the
// .so into the folder "plug-ins" of Quarrow's data directory.
#include <quarrow/plugin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FILE* Open() {
    const char* name = std::getenv("QUARROW_SETTINGS_LOG");
    if (!name || !*name) return stderr;
    FILE* file = std::fopen(name, "a");
    return file ? file : stderr;
}

void Close(FILE* out) {
    if (out != stderr) std::fclose(out);
    else std::fflush(stderr);
}

void Text(FILE* out, const char* name, const char* value) { std::fprintf(out, "%s=%s\n", name, value ? value : ""); }
void Number(FILE* out, const char* name, long value) { std::fprintf(out, "%s=%ld\n", name, value); }
void Flag(FILE* out, const char* name, bool value) { std::fprintf(out, "%s=%s\n", name, value ? "yes" : "no"); }
template <typename Short>
void ShortText(FILE* out, const char* name, const Short& value) {
    std::fprintf(out, "%s=%.*s\n", name, int(value.Length), value.Chars);
}

// The download folders come as one text with "\r\n" between them: one line each.
void Folders(FILE* out, const char* dds) {
    for (const char* at = dds; at && *at;) {
        const char* end = std::strstr(at, "\r\n");
        const int length = end ? int(end - at) : int(std::strlen(at));
        std::fprintf(out, "DDs=%.*s\n", length, at);
        at = end ? end + 2 : at + length;
    }
}

}  // namespace

extern "C" {

QWP_EXPORT void QWPInit(void* /*application*/, void* /*engine*/, TParams p) {
    FILE* out = Open();
    std::fprintf(out, "QWPInit\n");
    Text(out, "PathPrefix", p.PathPrefix);
    Text(out, "URLPrefix", p.URLPrefix);
    Flag(out, "UseProxy", p.UseProxy);
    Number(out, "ProxyType", p.ProxyType);
    Number(out, "TimeOut", p.TimeOut);
    ShortText(out, "ProxyAddr", p.ProxyAddr);
    Number(out, "ProxyPort", p.ProxyPort);
    Number(out, "FTPProxy", p.FTPProxy);
    ShortText(out, "FTPPrxAddr", p.FTPPrxAddr);
    Number(out, "FTPPrxPort", p.FTPPrxPort);
    Number(out, "HTTPCount", p.HTTPCount);
    ShortText(out, "DefaultDoc", p.DefaultDoc);
    Number(out, "OnDrop", p.OnDrop);
    Flag(out, "AcceptDrop", p.AcceptDrop);
    Flag(out, "SysTray", p.SysTray);
    Number(out, "Pause", p.Pause);
    Flag(out, "HTTPStart", p.HTTPStart);
    Number(out, "HTTPPort", p.HTTPPort);
    Flag(out, "FConnect", p.FConnect);
    Flag(out, "FProgress", p.FProgress);
    Flag(out, "FDisconnect", p.FDisconnect);
    Flag(out, "FDetails", p.FDetails);
    Flag(out, "LogClear", p.LogClear);
    Number(out, "LogLimit", p.LogLimit);
    Text(out, "EntryName", p.EntryName);
    Flag(out, "AConnect", p.AConnect);
    Flag(out, "ADisconn", p.ADisconn);
    Number(out, "ADiscTime", p.ADiscTime);
    Number(out, "Retries", p.Retries);
    Flag(out, "UseLog", p.UseLog);
    Flag(out, "TrackLog", p.TrackLog);
    Number(out, "ConnRetries", p.ConnRetries);
    Flag(out, "LowMemory", p.LowMemory);
    Number(out, "DiskSpace", p.DiskSpace);
    Folders(out, p.DDs);
    Flag(out, "IECookies", p.IECookies);
    Flag(out, "FTPPasv", p.FTPPasv);
    Close(out);
}

QWP_EXPORT void QWPDone(void) {
    FILE* out = Open();
    std::fprintf(out, "QWPDone\n");
    Close(out);
}

}  // extern "C"
