/* Writing a Quarrow plug-in.
 *
 * A plug-in is a shared library ("name.so") in the folder "plug-ins" of
 * Quarrow's data directory ($QUARROW_HOME, else ~/.local/share/Quarrow).
 * The window loads every such library at start, in name order, and calls
 * its QWPInit once; it calls QWPDone when the window closes, and unloads
 * the library when the program ends. Both entry points are optional; a
 * library with neither is reported in the log and not kept.
 *
 * Before loading a library into the window, Quarrow loads it once in a
 * short-lived checking process (quarrow-plugin-probe): a library whose
 * loading crashes or hangs there, or that cannot be loaded at all, is
 * reported in the log and skipped. Only loading is checked: the library's
 * constructors run there too, but QWPInit is called in the window alone,
 * and a crash inside QWPInit or QWPDone takes the window with it.
 *
 * Every call comes on the window's user-interface thread. This header is
 * plain C and may be used from C or C++. */
#ifndef QUARROW_PLUGIN_H
#define QUARROW_PLUGIN_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A short text: its length, then room for the longest text. The characters
 * after Length are zero, so a text shorter than the room ends with a zero. */
typedef struct QWPString50 {
    uint8_t Length;
    char Chars[50];
} QWPString50;

typedef struct QWPString30 {
    uint8_t Length;
    char Chars[30];
} QWPString30;

/* A snapshot of the program settings, passed by value. The text pointers
 * refer to zero-terminated UTF-8 owned by the program: copy what you keep
 * beyond QWPInit. Fields keep the order of the settings table; pointers
 * take the platform's size, so the record is 244 bytes on 32-bit systems
 * and 272 on 64-bit ones. The program checks this layout when it is built. */
typedef struct TParams {
    const char* PathPrefix;  /* the folder downloads are stored below */
    const char* URLPrefix;
    bool UseProxy;
    int32_t ProxyType;
    int32_t TimeOut;
    QWPString50 ProxyAddr;
    int32_t ProxyPort;
    int32_t FTPProxy;
    QWPString50 FTPPrxAddr;
    int32_t FTPPrxPort;
    int32_t HTTPCount;       /* simultaneous downloads */
    QWPString30 DefaultDoc;  /* the file name of a folder's page */
    int32_t OnDrop;
    bool AcceptDrop;
    bool SysTray;
    int32_t Pause;
    bool HTTPStart;          /* the local web server starts with the window */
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
    const char* DDs;         /* the download folders, "\r\n" between them */
    bool IECookies, FTPPasv;
} TParams;

#if defined(__GNUC__)
#define QWP_EXPORT __attribute__((visibility("default")))
#else
#define QWP_EXPORT
#endif

/* Called once, right after the library is loaded. application is the
 * program's QCoreApplication, engine its download engine (TQueueManager);
 * neither has a stable interface for plug-ins: treat them as opaque. */
QWP_EXPORT void QWPInit(void* application, void* engine, TParams params);
/* Called once, when the main window is destroyed. */
QWP_EXPORT void QWPDone(void);

typedef void (*QWPInitProc)(void* application, void* engine, TParams params);
typedef void (*QWPDoneProc)(void);

#ifdef __cplusplus
}
#endif

#endif /* QUARROW_PLUGIN_H */
