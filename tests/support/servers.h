#pragma once
// Real servers for the network tests, each on a port of 127.0.0.1 of its own
// (nginx and the FTP server on [::1] after setIpv6(true)) with a
// configuration of its own in a temporary folder:
//   NginxServer      nginx serving a document root, with Basic-auth and redirect locations
//   FtpServer        pyftpdlib (Debian's python3-pyftpdlib) with a login and/or anonymous access
//   VsftpdServer     vsftpd (Debian's), anonymous and read-only, logging every command
//   HttpProxyServer  tinyproxy, for clients on 127.0.0.1
//   Socks4Server     dante, SOCKS4 from 127.0.0.1 to 127.0.0.1 only
// Usage: configure, then `QVERIFY2(server.start(), qPrintable(server.errorString()));`.
// A server that cannot start makes start() false with the reason and its log.
#include "support/scripted_server.h"
#include "support/server_process.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace quarrow::test {

class NginxServer : public ServerProcess {
public:
    // The folder served as "/"; fill it before or after start().
    QString documentRoot() const { return path("www"); }
    bool writeFile(const QString& relative, const QByteArray& data) const {
        return writeFileUnder(documentRoot(), relative, data);
    }
    // Requests for the location prefix need one of the logins added here
    // (401 and a WWW-Authenticate with the realm otherwise).
    void addBasicAuth(const QString& location, const QString& user, const QString& password,
                      const QString& realm = "Restricted");
    // An exact path answered with `code` and a Location of `target`.
    void addRedirect(const QString& from, const QString& target, int code = 301);
    // A location block of raw nginx configuration, e.g. addLocation("= /x", "return 500;").
    void addLocation(const QString& location, const QString& body);
    // Raw lines for the server block (headers, limits...).
    void addServerConfig(const QString& text) { m_serverExtra += text + "\n"; }
    // Serves https with this certificate (chain) and key; url() then says https.
    void useTls(const QString& certificateFile, const QString& keyFile) {
        m_certificate = certificateFile;
        m_key = keyFile;
    }
    QString url(const QString& pathPart = "/") const;
    // The lines of the access log: address "request line" status bytes
    // "Range" "If-Modified-Since" "User-Agent" "Referer", then the number of
    // the connection and of the request on it. nginx writes a
    // request's line just after its reply went out, so a client may be done
    // before the line is there: this waits until there are at least
    // `lines` lines (a minute at most).
    QStringList accessLog(int lines = 0) const;

protected:
    QString name() const override { return "nginx"; }
    bool prepare(QString* error) override;
    QString program() const override;
    QStringList arguments() const override;
    QStringList logFiles() const override { return {path("error.log"), path("access.log")}; }

private:
    struct Auth {
        QString location, realm;
        QList<QPair<QString, QString>> logins;
    };
    QList<Auth> m_auth;
    QString m_locations;
    QString m_serverExtra;
    QString m_certificate, m_key;
};

class FtpServer : public ServerProcess {
public:
    // The folder the logins see as "/"; fill it before or after start().
    QString rootDir() const { return path("root"); }
    bool writeFile(const QString& relative, const QByteArray& data) const {
        return writeFileUnder(rootDir(), relative, data);
    }
    // A login with full rights on the root folder.
    void setUser(const QString& user, const QString& password) {
        m_user = user;
        m_password = password;
    }
    // Read-only anonymous access ("anonymous" with any password).
    void setAnonymous(bool on) { m_anonymous = on; }
    // Makes the server answer 500 to a command, e.g. "SIZE", "REST", "PASV".
    void disableCommand(const QString& command) { m_disabled << command.toUpper(); }
    // Listings give every file's size as 0 (with SIZE disabled too, a file's
    // length is then unknown until its data connection closes).
    void setListedSizesHidden(bool on) { m_sizeless = on; }
    // The greeting text; several lines give a multi-line 220 reply.
    void setBanner(const QString& text) { m_banner = text; }
    // "ftp://[user:password@]127.0.0.1:port" + pathPart ("[::1]" for 127.0.0.1 over IPv6).
    QString url(const QString& pathPart = "/", bool withLogin = true) const;

protected:
    QString name() const override { return "pyftpdlib"; }
    bool prepare(QString* error) override;
    QString program() const override;
    QStringList arguments() const override;
    QStringList logFiles() const override { return {path("ftpd.log")}; }
    bool bindsPortZero() const override { return true; }

private:
    QString m_user, m_password;
    bool m_anonymous = false;
    QStringList m_disabled;
    bool m_sizeless = false;
    QString m_banner = "Quarrow test FTP server ready.";
};

class VsftpdServer : public ServerProcess {
public:
    // The folder the anonymous login sees as "/" (as root; see url()); fill
    // it before or after start().
    QString rootDir() const { return path("root"); }
    bool writeFile(const QString& relative, const QByteArray& data) const {
        return writeFileUnder(rootDir(), relative, data);
    }
    // The server ends a session that sent nothing for this many seconds
    // (with 421); 0 keeps vsftpd's own 300.
    void setIdleTimeout(int seconds) { m_idleTimeout = seconds; }
    // "ftp://127.0.0.1:port" + the path under rootDir(). As root the login is
    // shut in rootDir() (chroot), as on a real server; otherwise vsftpd runs
    // as this user and sees the whole file system, and the path names
    // rootDir() first.
    QString url(const QString& pathPart = "/") const;
    // The path the server knows rootDir() by: "" as root, else rootDir().
    QString rootPath() const;
    // How many logins the server has accepted so far (from its log).
    int logins() const;
    // The commands the server received so far, in order, each "pid command".
    QStringList commands() const;

protected:
    QString name() const override { return "vsftpd"; }
    bool prepare(QString* error) override;
    QString program() const override;
    QStringList arguments() const override { return {path("vsftpd.conf")}; }
    QStringList logFiles() const override { return {path("vsftpd.log")}; }
    bool bindsPortZero() const override { return true; }

private:
    int m_idleTimeout = 0;
};

class HttpProxyServer : public ServerProcess {
public:
    // Requires a Proxy-Authorization with this login (407 otherwise).
    void setBasicAuth(const QString& user, const QString& password) {
        m_user = user;
        m_password = password;
    }
    QString proxyUrl() const;

protected:
    QString name() const override { return "tinyproxy"; }
    bool prepare(QString* error) override;
    QString program() const override;
    QStringList arguments() const override { return {"-d", "-c", path("tinyproxy.conf")}; }
    QStringList logFiles() const override { return {path("tinyproxy.log")}; }
    // tinyproxy names no reason when its port is taken.
    bool bindFailed(const QString& log) const override {
        return ServerProcess::bindFailed(log) || log.contains("Could not create listening sockets");
    }

private:
    QString m_user, m_password;
};

class Socks4Server : public ServerProcess {
protected:
    QString name() const override { return "danted"; }
    bool prepare(QString* error) override;
    QString program() const override;
    QStringList arguments() const override;
    QStringList logFiles() const override { return {path("danted.log")}; }
};

}  // namespace quarrow::test
