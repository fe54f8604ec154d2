/*
 * Converts cookies between protocol records, the engine's store and Set-Cookie header strings. The
 * leading dot on a domain marks a domain cookie throughout: CookieFromRecord sets it, and
 * PutIntoStore and SetCookieRecord read it.
 */
#include "render/cookie_records.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QWebEngineCookieStore>

namespace quarrow::render {

namespace {

QString HostOf(const QNetworkCookie& cookie) {
    const QString domain = cookie.domain();
    return domain.startsWith('.') ? domain.mid(1) : domain;
}

// The date form of HTTP: "Sun, 06 Nov 1994 08:49:37 GMT".
QString HttpDate(const QDateTime& when) {
    // The C locale keeps day and month names in English whatever the system locale is.
    return QLocale::c().toString(when.toUTC(), "ddd, dd MMM yyyy hh:mm:ss 'GMT'");
}

}  // namespace

std::optional<QNetworkCookie> CookieFromRecord(const QJsonObject& record) {
    const QString name = record.value("name").toString();
    QString domain = record.value("domain").toString().toLower();
    // ".Example.COM" becomes "example.com". If the name or the domain is empty after this, there
    // is no cookie.
    if (domain.startsWith('.')) domain.remove(0, 1);
    if (name.isEmpty() || domain.isEmpty()) return std::nullopt;
    QNetworkCookie cookie(name.toUtf8(), record.value("value").toString().toUtf8());
    // An address has no subdomains: the store keeps such a cookie host-only.
    const bool hostOnly = record.value("hostOnly").toBool() || !QHostAddress(domain).isNull();
    cookie.setDomain(hostOnly ? domain : "." + domain);
    const QString path = record.value("path").toString();
    // A path that is empty or has no leading slash becomes "/".
    cookie.setPath(path.startsWith('/') ? path : QString("/"));
    cookie.setSecure(record.value("secure").toBool());
    cookie.setHttpOnly(record.value("httpOnly").toBool());
    // Seconds since the epoch. A missing, zero or negative value leaves a session cookie.
    const qint64 expires = qint64(record.value("expires").toDouble());
    if (expires > 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(expires, Qt::UTC));
    return cookie;
}

void PutIntoStore(QWebEngineCookieStore* store, const QNetworkCookie& cookie) {
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? "https" : "http");
    origin.setHost(HostOf(cookie));
    origin.setPath(cookie.path().isEmpty() ? QString("/") : cookie.path());
    QNetworkCookie handed = cookie;
    // With an empty domain, the store ties the cookie to the origin's host alone.
    if (!cookie.domain().startsWith('.')) handed.setDomain(QString());
    store->setCookie(handed, origin);
}

QJsonObject SetCookieRecord(const QNetworkCookie& cookie, bool removed) {
    QString line = QString::fromUtf8(cookie.name()) + '=' + (removed ? QString() : QString::fromUtf8(cookie.value()));
    line += "; Path=" + (cookie.path().isEmpty() ? QString("/") : cookie.path());
    // A host-only cookie has no Domain attribute: it goes back to its host alone.
    if (cookie.domain().startsWith('.')) line += "; Domain=" + HostOf(cookie);
    // A removal sends an empty value and an expiry at the epoch ("Thu, 01 Jan 1970 00:00:00 GMT").
    if (removed)
        line += "; Max-Age=0; Expires=" + HttpDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    else if (cookie.expirationDate().isValid())
        line += "; Expires=" + HttpDate(cookie.expirationDate());
    if (cookie.isSecure()) line += "; Secure";
    if (cookie.isHttpOnly()) line += "; HttpOnly";
    return {{"host", HostOf(cookie)}, {"setCookie", line}};
}

bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
    const auto seconds = [](const QNetworkCookie& c) {
        // Session cookies compare as 0, and expiries are compared to the whole second.
        return c.expirationDate().isValid() ? c.expirationDate().toSecsSinceEpoch() : 0;
    };
    return a.hasSameIdentifier(b) && a.value() == b.value() && a.isSecure() == b.isSecure() &&
           a.isHttpOnly() == b.isHttpOnly() && seconds(a) == seconds(b);
}

}  // namespace quarrow::render
