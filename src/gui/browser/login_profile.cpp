/*
 * Sets up the persistent web engine profile used for logins and keeps m_cookies as a mirror of its
 * cookie store. The list is read from cookies.txt at construction, and Save() rewrites it after
 * each Added or Removed call, each of which then emits CookiesChanged. The constructor prepares
 * the engine environment before creating the profile, reads the file before hooking the store's
 * signals, and only then asks the store to load.
 */
#include "gui/browser/login_profile.h"

#include "gui/browser/session_cookies.h"
#include "gui/browser/web_engine_setup.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace quarrow::gui {

namespace {

constexpr const char* kStorageName = "browser-login";
constexpr const char* kCookieList = "cookies.txt";

}  // namespace

QString TLoginProfile::StoragePath() { return QString::fromStdString(JoinPath(DataDir(), kStorageName)); }

TLoginProfile::TLoginProfile(QObject* parent) : QObject(parent) {
    PrepareWebEngine();
    // The folder holds live logins: only the user may read it.
    const QString path = StoragePath();
    QDir().mkpath(path);
    // Applied on every start, so a folder made earlier with wider rights is narrowed too.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_profile = new QWebEngineProfile(kStorageName, this);
    m_profile->setPersistentStoragePath(path);
    m_profile->setCachePath(path + "/cache");
    // A site's login is mostly a cookie without an expiry, which a browser
    // forgets on closing; this one keeps it until the site ends it.
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    // A missing or unreadable file just leaves m_cookies empty.
    QFile list(path + "/" + kCookieList);
    if (list.open(QIODevice::ReadOnly)) {
        TCookieJar jar;
        jar.Parse(list.readAll().toStdString());
        m_cookies = ToNetworkCookies(jar);
    }
    QWebEngineCookieStore* store = m_profile->cookieStore();
    // Connected before loadAllCookies() so that anything the store reports while loading reaches
    // the list.
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &TLoginProfile::Added);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &TLoginProfile::Removed);
    store->loadAllCookies();
}

TLoginProfile::~TLoginProfile() = default;

void TLoginProfile::Added(const QNetworkCookie& cookie) {
    // Matching is by name, domain and path, so a cookie the store reports again replaces the held
    // one instead of being listed twice.
    for (QNetworkCookie& held : m_cookies)
        if (held.hasSameIdentifier(cookie)) {
            held = cookie;
            Save();
            emit CookiesChanged();
            return;
        }
    m_cookies.append(cookie);
    Save();
    emit CookiesChanged();
}

void TLoginProfile::Removed(const QNetworkCookie& cookie) {
    m_cookies.removeIf([&](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
    Save();
    emit CookiesChanged();
}

void TLoginProfile::Save() const {
    const std::string file = (StoragePath() + "/" + kCookieList).toStdString();
    WriteFileAtomically(file, ToCookieJar(m_cookies).Serialize(QDateTime::currentSecsSinceEpoch(), true), 0600);
}

}  // namespace quarrow::gui
