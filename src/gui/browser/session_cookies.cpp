/*
 * Converts between Qt network cookies and the core's cookie jar by writing each cookie as one
 * tab-separated line and letting TCookieJar parse the text, and picks the cookies a Project should
 * send. JarOf builds both the full jar and the filtered one, so the filter judges each cookie in
 * the same parsed form the jar ends up holding.
 */
#include "gui/browser/session_cookies.h"

#include "engine/urls/url_filter.h"
#include "platform/ascii_case.h"
#include "projects/project.h"

#include <QDateTime>
#include <QUrl>

#include <functional>

namespace quarrow::gui {

namespace {

// The cookie's line in the file form; empty when the form cannot hold it.
std::string CookieLine(const QNetworkCookie& from) {
    std::string domain = ToLowerAscii(from.domain().toStdString());
    // A leading dot marks a domain cookie: ".Example.com" becomes domain "example.com" with the
    // subdomain flag TRUE.
    const bool subdomains = !domain.empty() && domain.front() == '.';
    if (subdomains) domain.erase(0, 1);
    if (domain.empty() || from.name().isEmpty()) return {};
    for (const QByteArray& field : {from.name(), from.value(), from.path().toUtf8()})
        if (field.contains('\t') || field.contains('\n') || field.contains('\r')) return {};
    // A session cookie is written with expiry 0, which ToNetworkCookies reads back as no expiry,
    // so it stays a session cookie.
    const int64_t expires = from.isSessionCookie() ? 0 : from.expirationDate().toSecsSinceEpoch();
    return std::string(from.isHttpOnly() ? "#HttpOnly_" : "") + (subdomains ? "." : "") + domain + '\t' +
           (subdomains ? "TRUE" : "FALSE") + '\t' + (from.path().isEmpty() ? "/" : from.path().toStdString()) + '\t' +
           (from.isSecure() ? "TRUE" : "FALSE") + '\t' + std::to_string(expires) + '\t' + from.name().toStdString() +
           '\t' + from.value().toStdString() + '\n';
}

TCookieJar JarOf(const QList<QNetworkCookie>& cookies, const std::function<bool(const TCookie&)>& wanted) {
    std::string text;
    for (const QNetworkCookie& from : cookies) {
        const std::string line = CookieLine(from);
        if (line.empty()) continue;
        if (wanted) {
            TCookieJar one;
            one.Parse(line);
            // Each line is parsed on its own so the filter sees a TCookie; a line the jar does not
            // accept is dropped.
            if (one.Cookies().empty() || !wanted(one.Cookies().front())) continue;
        }
        text += line;
    }
    TCookieJar jar;
    jar.Parse(text);
    return jar;
}

bool SentToHost(const TCookie& cookie, const std::string& host) {
    if (host == cookie.Domain) return true;
    return cookie.IncludeSubdomains && host.size() > cookie.Domain.size() &&
           host.compare(host.size() - cookie.Domain.size(), std::string::npos, cookie.Domain) == 0 &&
           host[host.size() - cookie.Domain.size() - 1] == '.';
}

bool ServerFilterNames(const TDClass& project, const std::string& domain, const std::string& startHost) {
    // Only RSrvsBx values 3 and 2 let the server filter add cookies; value 2 needs at least one
    // include keyword, so an empty include list adds none.
    switch (project.RSrvsBx) {
    case 3: return SameDomain(domain, startHost);
    case 2:
        return EntryCount(project.RSrvsIn) > 0 && KeywordList(project.RSrvsIn, domain, true) &&
               KeywordList(project.RSrvsEx, domain, false);
    default: return false;
    }
}

}  // namespace

TCookieJar ToCookieJar(const QList<QNetworkCookie>& cookies) { return JarOf(cookies, {}); }

QList<QNetworkCookie> ToNetworkCookies(const TCookieJar& jar) {
    QList<QNetworkCookie> out;
    for (const TCookie& c : jar.Cookies()) {
        QNetworkCookie cookie(QByteArray::fromStdString(c.Name), QByteArray::fromStdString(c.Value));
        cookie.setDomain(QString::fromStdString((c.IncludeSubdomains ? "." : "") + c.Domain));
        cookie.setPath(QString::fromStdString(c.Path));
        cookie.setSecure(c.Secure);
        cookie.setHttpOnly(c.HttpOnly);
        if (c.Expires != 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(c.Expires, Qt::UTC));
        out.append(cookie);
    }
    return out;
}

TCookieJar SessionCookiesFor(const TDClass& project, const QList<QNetworkCookie>& cookies) {
    // Lowercased to match the lowercased domains CookieLine writes.
    const std::string startHost = ToLowerAscii(QUrl(QString::fromStdString(project.URL)).host().toStdString());
    return JarOf(cookies, [&](const TCookie& cookie) {
        return SentToHost(cookie, startHost) || ServerFilterNames(project, cookie.Domain, startHost);
    });
}

}  // namespace quarrow::gui
