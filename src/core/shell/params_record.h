#pragma once
// The settings record in the fixed layout handed by value to plug-in
// libraries: the field order of the settings table, string references as
// pointers to text owned by the program, short strings as a length byte
// followed by room for the longest text. The layout is a binary interface,
// so every offset is checked below.

#include "config/settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarrow {

template <size_t N>
struct ShortString {
    uint8_t Length = 0;
    char Chars[N] = {};
    void Assign(const std::string& s) {
        Length = static_cast<uint8_t>(s.size() < N ? s.size() : N);
        for (size_t i = 0; i < N; ++i) Chars[i] = i < Length ? s[i] : '\0';
    }
    std::string Str() const { return std::string(Chars, Length); }
};

struct TParamsRecord {
    const char* PathPrefix;
    const char* URLPrefix;
    bool UseProxy;
    int32_t ProxyType;
    int32_t TimeOut;
    ShortString<50> ProxyAddr;
    int32_t ProxyPort;
    int32_t FTPProxy;
    ShortString<50> FTPPrxAddr;
    int32_t FTPPrxPort;
    int32_t HTTPCount;
    ShortString<30> DefaultDoc;
    int32_t OnDrop;
    bool AcceptDrop;
    bool SysTray;
    int32_t Pause;
    bool HTTPStart;
    int32_t HTTPPort;
    bool FConnect, FProgress, FDisconnect, FDetails;
    bool LogClear;
    int32_t LogLimit;
    const char* EntryName;
    bool AConnect, ADisconn;
    int32_t ADiscTime;
    int32_t Retries;
    bool UseLog, TrackLog;
    int32_t ConnRetries;
    bool LowMemory;
    int32_t DiskSpace;
    const char* DDs;  // the download directories, one per line, CR LF between lines
    bool IECookies, FTPPasv;
};

// Fills a record from the program's settings. The text pointers refer to
// storage that stays valid until the next call.
TParamsRecord MakeParamsRecord();

// The layout with this platform's pointer size: pointers take their natural
// size and alignment, everything else keeps the order and widths of the table.
constexpr size_t kPtr = sizeof(void*);
static_assert(offsetof(TParamsRecord, PathPrefix) == 0);
static_assert(offsetof(TParamsRecord, URLPrefix) == kPtr);
static_assert(offsetof(TParamsRecord, UseProxy) == 2 * kPtr);
static_assert(offsetof(TParamsRecord, ProxyType) == 2 * kPtr + 4);
static_assert(offsetof(TParamsRecord, TimeOut) == 2 * kPtr + 8);
static_assert(offsetof(TParamsRecord, ProxyAddr) == 2 * kPtr + 12);
static_assert(offsetof(TParamsRecord, ProxyPort) == 2 * kPtr + 64);
static_assert(offsetof(TParamsRecord, FTPProxy) == 2 * kPtr + 68);
static_assert(offsetof(TParamsRecord, FTPPrxAddr) == 2 * kPtr + 72);
static_assert(offsetof(TParamsRecord, FTPPrxPort) == 2 * kPtr + 124);
static_assert(offsetof(TParamsRecord, HTTPCount) == 2 * kPtr + 128);
static_assert(offsetof(TParamsRecord, DefaultDoc) == 2 * kPtr + 132);
static_assert(offsetof(TParamsRecord, OnDrop) == 2 * kPtr + 164);
static_assert(offsetof(TParamsRecord, AcceptDrop) == 2 * kPtr + 168);
static_assert(offsetof(TParamsRecord, SysTray) == 2 * kPtr + 169);
static_assert(offsetof(TParamsRecord, Pause) == 2 * kPtr + 172);
static_assert(offsetof(TParamsRecord, HTTPStart) == 2 * kPtr + 176);
static_assert(offsetof(TParamsRecord, HTTPPort) == 2 * kPtr + 180);
static_assert(offsetof(TParamsRecord, FConnect) == 2 * kPtr + 184);
static_assert(offsetof(TParamsRecord, LogClear) == 2 * kPtr + 188);
static_assert(offsetof(TParamsRecord, LogLimit) == 2 * kPtr + 192);
static_assert(offsetof(TParamsRecord, EntryName) % kPtr == 0);
static_assert(offsetof(TParamsRecord, AConnect) == offsetof(TParamsRecord, EntryName) + kPtr);
static_assert(offsetof(TParamsRecord, ADiscTime) == offsetof(TParamsRecord, AConnect) + 4);
static_assert(offsetof(TParamsRecord, Retries) == offsetof(TParamsRecord, AConnect) + 8);
static_assert(offsetof(TParamsRecord, UseLog) == offsetof(TParamsRecord, AConnect) + 12);
static_assert(offsetof(TParamsRecord, ConnRetries) == offsetof(TParamsRecord, AConnect) + 16);
static_assert(offsetof(TParamsRecord, LowMemory) == offsetof(TParamsRecord, AConnect) + 20);
static_assert(offsetof(TParamsRecord, DiskSpace) == offsetof(TParamsRecord, AConnect) + 24);
static_assert(offsetof(TParamsRecord, DDs) % kPtr == 0);
static_assert(offsetof(TParamsRecord, IECookies) == offsetof(TParamsRecord, DDs) + kPtr);
static_assert(kPtr != 4 || sizeof(TParamsRecord) == 244, "the 32-bit layout is 244 bytes");

}  // namespace quarrow
