#include "render/proxy_option.h"

#include <QUrl>

namespace quarrow::render {

std::optional<QNetworkProxy> ParseProxyOption(const QString& address, QString* error) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0) {
        *error = "a proxy is scheme://host:port";
        return std::nullopt;
    }
    QNetworkProxy proxy;
    if (scheme == "http") {
        proxy.setType(QNetworkProxy::HttpProxy);
    } else if (scheme == "socks5") {
        // The engine's SOCKS client knows no login: a proxy that wants one
        // would refuse every page, better said at once.
        if (!url.userName().isEmpty()) {
            *error = "the browser engine cannot log in to a SOCKS5 proxy";
            return std::nullopt;
        }
        proxy.setType(QNetworkProxy::Socks5Proxy);
    } else {
        *error = "a proxy is http:// or socks5://";
        return std::nullopt;
    }
    proxy.setHostName(url.host());
    proxy.setPort(quint16(url.port()));
    proxy.setUser(url.userName());
    proxy.setPassword(url.password());
    return proxy;
}

}  // namespace quarrow::render
