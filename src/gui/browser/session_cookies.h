#pragma once
// The browser's cookies in the cookies.txt form of the core's jar, and which
// of them become a Project's session: those its start host would be sent
// (its own, and a parent domain's that includes subdomains), and those of
// the other servers the Project's server filter names (its domain, or the
// include keywords of a custom filter). "Load files from all servers" adds
// none: the login profile holds the logins of other Projects too, and they
// are not this Project's to send.
#include "net/cookie_jar.h"

#include <QList>
#include <QNetworkCookie>

namespace quarrow {
class TDClass;
}

namespace quarrow::gui {

// The cookies as a jar; a cookie the file form cannot hold (no domain, a
// tab or line end in it) is left out.
TCookieJar ToCookieJar(const QList<QNetworkCookie>& cookies);
// The jar's cookies as the browser gives them: a domain cookie's domain
// with its leading dot, a host's without.
QList<QNetworkCookie> ToNetworkCookies(const TCookieJar& jar);

TCookieJar SessionCookiesFor(const TDClass& project, const QList<QNetworkCookie>& cookies);

}  // namespace quarrow::gui
