#pragma once
// The --proxy option: every request of the browser engine goes through one
// proxy, http://[user:password@]host:port or socks5://host:port.
#include <QNetworkProxy>
#include <QString>

#include <optional>

namespace quarrow::render {

// The proxy the address names; nullopt with the reason when it names none
// the engine can use.
std::optional<QNetworkProxy> ParseProxyOption(const QString& address, QString* error);

}  // namespace quarrow::render
