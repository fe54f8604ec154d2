#pragma once
// Cookies as the protocol carries them: handed in as records
// {"name", "value", "domain", "hostOnly", "path", "secure", "httpOnly",
// "expires"}, handed back as {"host", "setCookie"} with a Set-Cookie header
// value, the way a server would have sent the change.
#include <QJsonObject>
#include <QNetworkCookie>
#include <QUrl>

#include <optional>

class QWebEngineCookieStore;

namespace quarrow::render {

// The cookie of one record; nullopt without a name or a domain. A host-only
// cookie keeps its domain without a dot, a domain cookie with one, as the
// browser engine's store names them.
std::optional<QNetworkCookie> CookieFromRecord(const QJsonObject& record);

// Hands the cookie to the store (which takes it later, on its own thread).
// A host-only cookie goes without a Domain attribute, from an address of
// its host: https for a secure cookie, http otherwise.
void PutIntoStore(QWebEngineCookieStore* store, const QNetworkCookie& cookie);

// {"host", "setCookie"} for a cookie added or changed, or (removed) for a
// Set-Cookie that takes it away.
QJsonObject SetCookieRecord(const QNetworkCookie& cookie, bool removed);

// Same cookie, same value, same attributes.
bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b);

}  // namespace quarrow::render
