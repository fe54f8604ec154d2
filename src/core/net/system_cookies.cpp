#include "net/system_cookies.h"

#include "net/cookie_jar.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QFile>

#include <optional>
#include <sys/stat.h>

namespace quarrow {

namespace {

struct FileStamp {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct Store {
    std::string path;
    TCookieJar jar;
    FileStamp stamp;
};

std::optional<Store> g_store;

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

int64_t nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Reads the jar file; false when it exists but cannot be read.
bool load(Store& s) {
    s.stamp = stampOf(s.path);
    if (!s.stamp.exists) {
        s.jar.Clear();
        return true;
    }
    QFile f(QString::fromStdString(s.path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    s.jar.Parse(f.readAll().toStdString());
    return true;
}

void refresh(Store& s) {
    if (stampOf(s.path) != s.stamp) load(s);
}

}  // namespace

std::string SystemCookieFile() { return JoinPath(ConfigDir(), kCookieFileName); }

bool EnableSystemCookies(bool on) {
    g_store.reset();
    if (!on) return false;
    Store s;
    s.path = SystemCookieFile();
    if (ConfigDir().empty() || !load(s)) return false;
    g_store = std::move(s);
    return true;
}

bool SystemCookiesEnabled() { return g_store.has_value(); }

std::string SystemCookiesFor(const std::string& host, const std::string& path) {
    if (!g_store) return {};
    refresh(*g_store);
    return g_store->jar.CookiesFor(host, path, nowSeconds());
}

void StoreSystemCookie(const std::string& host, const std::string& path, const std::string& value) {
    if (!g_store) return;
    refresh(*g_store);
    const int64_t now = nowSeconds();
    if (!g_store->jar.SetCookie(host, path, value, now)) return;
    if (WriteFileAtomically(g_store->path, g_store->jar.Serialize(now), 0600)) g_store->stamp = stampOf(g_store->path);
}

}  // namespace quarrow
