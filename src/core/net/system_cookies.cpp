/*
 * Keeps one optional global store that mirrors the jar file, plus the Set-Cookie values not yet
 * written to it. Every public call first compares the file's size and modification time with those
 * last seen, reloading on a difference, then works on the in-memory jar. Each store goes into the
 * jar and the pending list at once. Writes are spaced by an elapsed timer and a one-shot timer,
 * and each write reloads first so another program's changes are merged under this run's pending
 * cookies.
 */
#include "net/system_cookies.h"

#include "net/cookie_jar.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <optional>
#include <vector>
#include <sys/stat.h>

namespace quarrow {

namespace {

// Size and nanosecond modification time of the jar file; an equal stamp is taken to mean the file
// has not changed since it was read or written.
struct FileStamp {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// A Set-Cookie not yet written to the file, made again on the file's
// cookies when another program changed it meanwhile.
struct PendingCookie {
    std::string host, path, value;
    int64_t when = 0;
};

struct Store {
    std::string path;
    TCookieJar jar;
    FileStamp stamp;
    std::vector<PendingCookie> pending;
    QElapsedTimer sinceWrite;  // invalid until the first write
    bool writeArmed = false;   // a deferred write waits for the event loop
};

std::optional<Store> g_store;

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

int64_t nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Reads the jar file; false when it exists but cannot be read. The
// session's own cookies and the changes not yet written stay.
bool load(Store& s) {
    s.stamp = stampOf(s.path);
    // s.jar gets a fresh jar so Parse starts empty, whatever the move left behind.
    TCookieJar session = std::move(s.jar);
    s.jar = TCookieJar();
    if (s.stamp.exists) {
        QFile f(QString::fromStdString(s.path));
        // An unreadable file keeps the session jar and fails; the stamp already matches the file,
        // so refresh will not retry until the file changes again.
        if (!f.open(QIODevice::ReadOnly)) {
            s.jar = std::move(session);
            return false;
        }
        s.jar.Parse(f.readAll().toStdString());
    }
    s.jar.KeepSessionCookies(session);
    // Pending cookies are set again with the time they were received, on top of what the file now
    // holds.
    for (const PendingCookie& p : s.pending) s.jar.SetCookie(p.host, p.path, p.value, p.when);
    return true;
}

void refresh(Store& s) {
    if (stampOf(s.path) != s.stamp) load(s);
}

void write(Store& s) {
    refresh(s);
    // Pending is cleared only after refresh has set it again on any newer file contents.
    s.pending.clear();
    s.sinceWrite.start();
    // The stamp is taken after a successful write, so the next call does not reload the program's
    // own file.
    if (WriteFileAtomically(s.path, s.jar.Serialize(nowSeconds(), false), 0600)) s.stamp = stampOf(s.path);
}

}  // namespace

std::string SystemCookieFile() { return JoinPath(ConfigDir(), kCookieFileName); }

bool EnableSystemCookies(bool on) {
    FlushSystemCookies();
    g_store.reset();
    if (!on) return false;
    Store s;
    s.path = SystemCookieFile();
    if (ConfigDir().empty() || !load(s)) return false;
    g_store = std::move(s);
    return true;
}

bool SystemCookiesEnabled() { return g_store.has_value(); }

std::string SystemCookiesFor(const std::string& host, const std::string& path, bool secure) {
    if (!g_store) return {};
    refresh(*g_store);
    return g_store->jar.CookiesFor(host, path, nowSeconds(), secure);
}

std::vector<TCookie> SystemCookieList() {
    if (!g_store) return {};
    refresh(*g_store);
    const int64_t now = nowSeconds();
    std::vector<TCookie> live;
    for (const TCookie& c : g_store->jar.Cookies())
        if (c.Expires == 0 || c.Expires > now) live.push_back(c);
    return live;
}

void StoreSystemCookie(const std::string& host, const std::string& path, const std::string& value) {
    if (!g_store) return;
    Store& s = *g_store;
    refresh(s);
    const int64_t now = nowSeconds();
    if (!s.jar.SetCookie(host, path, value, now)) return;
    s.pending.push_back({host, path, value, now});
    // Before the first write the timer is invalid, so the full interval counts as elapsed and the
    // first store writes at once. Example: 300 ms after a write, the deferred write is armed for
    // 700 ms.
    const qint64 since = s.sinceWrite.isValid() ? s.sinceWrite.elapsed() : kCookieWriteIntervalMs;
    // Without an application object no event loop can run a deferred write, so the jar is written
    // now.
    if (since >= kCookieWriteIntervalMs || !QCoreApplication::instance()) {
        write(s);
        return;
    }
    // At most one deferred write is queued; later stores only add to its pending list.
    if (s.writeArmed) return;
    s.writeArmed = true;
    QTimer::singleShot(static_cast<int>(kCookieWriteIntervalMs - since), QCoreApplication::instance(), [] {
        if (g_store) g_store->writeArmed = false;
        FlushSystemCookies();
    });
}

void FlushSystemCookies() {
    if (g_store && !g_store->pending.empty()) write(*g_store);
}

}  // namespace quarrow
