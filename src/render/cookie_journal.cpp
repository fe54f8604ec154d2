/*
 * Keeps, for each cookie identity, the last state the store signalled since start(), in the order
 * first seen. changes() turns these states into Set-Cookie records, leaving out handed-in cookies
 * the store added back unchanged. handedInTaken() lets the renderer hold the load until the store
 * has shown the handed-in cookies. start() has to run before each page so that notes from the
 * previous page are dropped.
 */
#include "render/cookie_journal.h"

#include "render/cookie_records.h"

#include <QDateTime>
#include <QWebEngineCookieStore>

#include <algorithm>

namespace quarrow::render {

namespace {

// A cookie is one of the store's by its name, domain and path.
QString Key(const QNetworkCookie& cookie) {
    // The domain keeps its leading dot, so "sid" on ".example.com" and "sid" on "example.com"
    // (host-only) give different keys.
    return QString::fromUtf8(cookie.name()) + '\n' + cookie.domain() + '\n' + cookie.path();
}

}  // namespace

CookieJournal::CookieJournal(QWebEngineCookieStore* store, QObject* parent) : QObject(parent) {
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { note(cookie, false); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { note(cookie, true); });
}

void CookieJournal::start(const QList<QNetworkCookie>& handedIn) {
    m_handedIn = handedIn;
    m_order.clear();
    m_changes.clear();
}

void CookieJournal::note(const QNetworkCookie& cookie, bool removed) {
    const QString key = Key(cookie);
    // Only the first note adds to m_order. A cookie that is added, removed and added again is
    // listed once, at its first place, in its last state.
    if (!m_changes.contains(key)) m_order << key;
    // A changed cookie is taken out and put back: the last word counts.
    m_changes.insert(key, {cookie, removed});
}

bool CookieJournal::handedInTaken() const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return std::all_of(m_handedIn.begin(), m_handedIn.end(), [&](const QNetworkCookie& handed) {
        // One already expired only takes away what the store had.
        if (handed.expirationDate().isValid() && handed.expirationDate() <= now) return true;
        const auto change = m_changes.constFind(Key(handed));
        // A handed-in cookie counts as taken only while its last note is an addition. With no note
        // yet, or a removal after it, the result stays false.
        return change != m_changes.constEnd() && !change->removed;
    });
}

QJsonArray CookieJournal::changes() const {
    QJsonArray records;
    for (const QString& key : m_order) {
        const Change& change = m_changes.value(key);
        // The page left this cookie alone only if the store holds it with the same value and
        // attributes. A removal or an altered value is always reported.
        const bool handedInAsItIs =
            !change.removed && std::any_of(m_handedIn.begin(), m_handedIn.end(), [&](const QNetworkCookie& handed) {
                return SameCookie(handed, change.cookie);
            });
        if (!handedInAsItIs) records.append(SetCookieRecord(change.cookie, change.removed));
    }
    return records;
}

}  // namespace quarrow::render
