/*
 * Implements the server-specific hooks of ServerProcess for nginx, a pyftpdlib script, vsftpd,
 * tinyproxy and dante. Each prepare() turns the settings gathered by the setters into a
 * configuration file in the server's temporary folder, and program() and arguments() tell start()
 * what to run. Small helpers write text files, look for programs in sbin folders and check for
 * root, which changes the user settings of nginx, vsftpd and dante. accessLog(), commands() and
 * logins() read back the log files the servers write into that same folder.
 */
#include "support/servers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace quarrow::test {

namespace {

// The text is written whole over any old content; a short write counts as a failure, and *error is
// set only then, naming the path and QFile's reason.
bool writeText(const QString& path, const QString& text, QString* error) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size())
        return true;
    *error = "cannot write " + path + ": " + f.errorString();
    return false;
}

// Server programs live in sbin folders, which a normal user's PATH may lack.
QString findProgram(const QString& name) {
    // The normal PATH is searched first, then the sbin folders; when both fail, the bare name
    // comes back unchanged and is left to the process start.
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/local/sbin"});
    return found.isEmpty() ? name : found;
}

// Effective user id 0, the case in which the nginx, vsftpd and dante configurations name root or
// the ftp user explicitly.
bool isRoot() { return ::geteuid() == 0; }

// The FTP server: Debian's pyftpdlib with one login and/or anonymous access.
const char* const kFtpScript = R"PY(import os, sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ActiveDTP
from pyftpdlib.servers import FTPServer

port, root, user, password, anonymous, disabled, banner, logfile, host, sizeless = sys.argv[1:11]
logging.basicConfig(filename=logfile, level=logging.DEBUG)
auth = DummyAuthorizer()
if user:
    auth.add_user(user, password, root, perm="elradfmwMT")
if anonymous == "1":
    auth.add_anonymous(root, perm="elr")

class Handler(FTPHandler):
    def handle(self):
        # A greeting of several lines is sent as one multi-line 220 reply.
        self.on_connect()
        if self._closed or self._closing:
            return
        lines = banner.split("\n")
        for line in lines[:-1]:
            self.push("220-%s\r\n" % line)
        self.respond("220 %s" % lines[-1])

# pyftpdlib 1.5.7 keeps the connector of an active data connection after the
# connection is handed on, and closes it again at the session's next PORT or
# end: that unregisters whatever socket has meanwhile taken the same
# descriptor number, so with several sessions at once another session's data
# connection, transfer or control connection falls silent (upstream
# pyftpdlib pull request 657). A connector that has connected lets go of its
# descriptor.
class Connector(ActiveDTP):
    def handle_connect(self):
        ActiveDTP.handle_connect(self)
        self._fileno = None

# Listings that give every file's size as 0, as servers of generated files do.
class SizelessFS(AbstractedFS):
    def lstat(self, path):
        st = AbstractedFS.lstat(self, path)
        return os.stat_result(st[:6] + (0,) + st[7:10])

Handler.active_dtp = Connector
if sizeless == "1":
    Handler.abstracted_fs = SizelessFS
Handler.authorizer = auth
Handler.permit_foreign_addresses = False
Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items()
                      if k not in set(filter(None, disabled.split(",")))}
server = FTPServer((host, int(port)), Handler)
server.serve_forever(handle_exit=True)
)PY";

}  // namespace

// --- nginx ---

void NginxServer::addBasicAuth(const QString& location, const QString& user, const QString& password,
                               const QString& realm) {
    // A login for a location that is already listed joins that entry, and the realm given first
    // stays. A new location gets its own entry, which becomes its own htpasswd file.
    for (Auth& a : m_auth) {
        if (a.location == location) {
            a.logins.append({user, password});
            return;
        }
    }
    m_auth.append({location, realm, {{user, password}}});
}

void NginxServer::addRedirect(const QString& from, const QString& target, int code) {
    // The "= " prefix makes the location an exact match: addRedirect("/old", "/new") yields
    // "location = /old { return 301 /new; }".
    addLocation("= " + from, QString("return %1 %2;").arg(code).arg(target));
}

void NginxServer::addLocation(const QString& location, const QString& body) {
    // Blocks pile up in call order and land in the server block after the Basic-auth blocks; the
    // body goes in verbatim.
    m_locations += "    location " + location + " {\n      " + body + "\n    }\n";
}

QString NginxServer::url(const QString& pathPart) const {
    // The scheme follows useTls(), and port() is read on each call, so before start() the URL
    // carries port 0.
    return (m_certificate.isEmpty() ? "http://" : "https://") + urlHost() + ":" + QString::number(port()) + pathPart;
}

QStringList NginxServer::arguments() const {
    // -p makes the temporary folder nginx's prefix, -c names the configuration written by
    // prepare(), and -e sends errors raised before that configuration is read to error.log.
    return {"-e", path("error.log"), "-p", dir(), "-c", path("nginx.conf")};
}

bool NginxServer::prepare(QString* error) {
    // The document root is made even when no file has been written yet, since the configuration's
    // root directive points at it.
    if (!QDir().mkpath(documentRoot())) {
        *error = "cannot make the document root";
        return false;
    }
    QString auth;
    // Entry i gets its own file htpasswd<i>, holding one "user:{PLAIN}password" line per login.
    for (int i = 0; i < m_auth.size(); ++i) {
        const Auth& a = m_auth[i];
        QString file;
        for (const auto& [user, password] : a.logins) file += user + ":{PLAIN}" + password + "\n";
        const QString fileName = path(QString("htpasswd%1").arg(i));
        if (!writeText(fileName, file, error)) return false;
        // The ^~ prefix location wins over regular-expression locations for the same path.
        auth += "    location ^~ " + a.location + " {\n      auth_basic \"" + a.realm +
                "\";\n      auth_basic_user_file " + fileName + ";\n    }\n";
    }
    const QString types = QFile::exists("/etc/nginx/mime.types")
                              ? "include /etc/nginx/mime.types;"
                              : "types { text/html html htm; text/plain txt; image/png png; }";
    const QString d = dir();
    QString conf;
    // The server runs in the foreground as a single process, so the process start() runs is the
    // one that listens.
    conf += "daemon off;\nmaster_process off;\n";
    // Run as root, nginx is told to stay root rather than switch to another user.
    if (isRoot()) conf += "user root root;\n";
    conf += "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log info;\n";
    conf += "events { worker_connections 512; }\n";
    conf += "http {\n  " + types + "\n  default_type application/octet-stream;\n";
    // These fields are the ones accessLog() documents; the last two show which connection served a
    // request and its number on that connection.
    conf += "  log_format quarrow '$remote_addr \"$request\" $status $body_bytes_sent \"$http_range\" "
            "\"$http_if_modified_since\" \"$http_user_agent\" \"$http_referer\" $connection $connection_requests';\n";
    conf += "  access_log " + d + "/access.log quarrow;\n";
    // Every temporary folder lies in the server's own folder, so nginx needs no write access to
    // system folders.
    for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += QString("  %1_temp_path %2/tmp_%1;\n").arg(t, d);
    // urlHost() brackets the IPv6 address, giving "listen [::1]:port"; " ssl" is added only when a
    // certificate is set.
    conf += "  server {\n    listen " + urlHost() + ":" + QString::number(port()) + (m_certificate.isEmpty() ? "" : " ssl") + ";\n";
    if (!m_certificate.isEmpty())
        conf += "    ssl_certificate " + m_certificate + ";\n    ssl_certificate_key " + m_key + ";\n";
    conf += "    server_name localhost;\n    root " + documentRoot() + ";\n";
    // Raw server lines come first, then the Basic-auth locations, then those from addLocation()
    // and addRedirect().
    conf += m_serverExtra + auth + m_locations + "  }\n}\n";
    return writeText(path("nginx.conf"), conf, error);
}

QStringList NginxServer::accessLog(int lines) const {
    QDeadlineTimer deadline(60000);
    for (;;) {
        QFile f(path("access.log"));
        const QByteArray data = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // Only lines whose line break is there are whole.
        const QStringList log =
            QString::fromUtf8(data.left(data.lastIndexOf('\n') + 1)).split('\n', Qt::SkipEmptyParts);
        // At the deadline the lines present are returned, even if fewer than asked.
        if (log.size() >= lines || deadline.hasExpired()) return log;
        QThread::msleep(10);
    }
}

// --- FTP ---

QString FtpServer::url(const QString& pathPart, bool withLogin) const {
    // The login goes in only when withLogin is set and a user exists; anonymous servers give a URL
    // with no login part.
    const QString login = withLogin && !m_user.isEmpty() ? m_user + ":" + m_password + "@" : QString();
    return "ftp://" + login + urlHost() + ":" + QString::number(port()) + pathPart;
}

QString FtpServer::program() const {
    // Debian's Python modules belong to the system interpreter, which need not be first on PATH.
    return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

QStringList FtpServer::arguments() const {
    // The order must match the script's unpacking of sys.argv[1:11]: port, root, user, password,
    // anonymous flag, comma-joined disabled commands, banner, log file, host and sizeless flag.
    // The port is 0, since bindsPortZero() is true.
    return {path("ftpd.py"),       QString::number(port()), rootDir(),          m_user, m_password,
            m_anonymous ? "1" : "0", m_disabled.join(','),    m_banner, path("ftpd.log"), listenAddress(),
            m_sizeless ? "1" : "0"};
}

bool FtpServer::prepare(QString* error) {
    // With neither a user nor anonymous access, no session could log in, so start() fails here
    // with the reason.
    if (m_user.isEmpty() && !m_anonymous) {
        *error = "no login: call setUser() or setAnonymous(true)";
        return false;
    }
    if (!QDir().mkpath(rootDir())) {
        *error = "cannot make the root folder";
        return false;
    }
    return writeText(path("ftpd.py"), QString::fromUtf8(kFtpScript), error);
}

// --- vsftpd ---

QString VsftpdServer::program() const { return findProgram("vsftpd"); }

// As root the session is shut in rootDir(), so paths start there; otherwise the full path of
// rootDir() is needed.
QString VsftpdServer::rootPath() const { return isRoot() ? QString() : rootDir(); }

QString VsftpdServer::url(const QString& pathPart) const {
    return "ftp://127.0.0.1:" + QString::number(port()) + rootPath() + pathPart;
}

QStringList VsftpdServer::commands() const {
    QFile f(path("vsftpd.log"));
    const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    // Mon Dec 14 02:02:27 2026 [pid 31472] [ftp] FTP command: Client "127.0.0.1", "RETR a.txt"
    static const QRegularExpression line(R"re(\[pid (\d+)\].*FTP command: Client "[^"]*", "(.*)"$)re");
    // Each match gives the pid and the quoted command, so the example above becomes "31472 RETR
    // a.txt"; the greedy group runs to the line's last quote.
    QStringList out;
    // Lines that do not match, such as replies and transfer lines, are skipped, and a missing log
    // gives an empty list.
    for (const QString& l : text.split('\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch()) out << m.captured(1) + " " + m.captured(2);
    }
    return out;
}

int VsftpdServer::logins() const {
    QFile f(path("vsftpd.log"));
    // Counts every occurrence of the login marker in the whole log, and 0 when the log cannot be
    // opened.
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("] OK LOGIN: ")) : 0;
}

bool VsftpdServer::prepare(QString* error) {
    if (!QDir().mkpath(rootDir()) || !QDir().mkpath(path("empty"))) {
        *error = "cannot make the root folder";
        return false;
    }
    QString conf;
    conf += "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=0\nbackground=NO\n";
    conf += "anonymous_enable=YES\nlocal_enable=NO\nwrite_enable=NO\nno_anon_password=YES\n";
    conf += "anon_root=" + rootDir() + "\n";
    // vsftpd insists on an empty folder of its own for its unprivileged processes.
    conf += "secure_chroot_dir=" + path("empty") + "\n";
    // Its system-call filter refuses some calls of the container's kernel interface.
    conf += "seccomp_sandbox=NO\n";
    // As root the anonymous session runs as Debian's "ftp" user, shut in anon_root;
    // otherwise as this user, who cannot change users.
    conf += isRoot() ? "ftp_username=ftp\n" : "run_as_launching_user=YES\n";
    // Data connections do not come from port 20, which a process without root cannot bind; for
    // vsftpd, 0 means no limit on clients.
    conf += "connect_from_port_20=NO\nmax_clients=0\nmax_per_ip=0\n";
    // log_ftp_protocol puts every command into vsftpd.log, the file that commands() and logins()
    // parse.
    conf += "xferlog_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file=" + path("vsftpd.log") + "\n";
    // Only a positive timeout is written, so 0 keeps vsftpd's default.
    if (m_idleTimeout > 0) conf += "idle_session_timeout=" + QString::number(m_idleTimeout) + "\n";
    return writeText(path("vsftpd.conf"), conf, error);
}

// --- tinyproxy ---

QString HttpProxyServer::proxyUrl() const { return "http://127.0.0.1:" + QString::number(port()); }

bool HttpProxyServer::prepare(QString* error) {
    QString conf;
    conf += "Port " + QString::number(port()) + "\nListen 127.0.0.1\nTimeout 60\n";
    conf += "LogFile \"" + path("tinyproxy.log") + "\"\nLogLevel Info\n";
    conf += "PidFile \"" + path("tinyproxy.pid") + "\"\nMaxClients 100\nAllow 127.0.0.1\n";
    // Login and password go on one line separated by a space.
    if (!m_user.isEmpty()) conf += "BasicAuth " + m_user + " " + m_password + "\n";
    return writeText(path("tinyproxy.conf"), conf, error);
}

// --- dante ---

QStringList Socks4Server::arguments() const {
    // -f names the configuration written by prepare() and -p puts the pid file in the server's
    // folder.
    return {"-f", path("danted.conf"), "-p", path("danted.pid"), "-N", "1"};
}

QString Socks4Server::program() const { return findProgram("danted"); }

bool Socks4Server::prepare(QString* error) {
    QString conf;
    conf += "logoutput: " + path("danted.log") + "\n";
    // internal is where dante listens for clients, and external is the address its outgoing
    // connections use.
    conf += "internal: 127.0.0.1 port = " + QString::number(port()) + "\nexternal: 127.0.0.1\n";
    conf += "clientmethod: none\nsocksmethod: none\n";
    // As root the children would otherwise switch to a user that cannot read our files.
    if (isRoot()) conf += "user.privileged: root\nuser.unprivileged: root\n";
    // Dante applies the first rule that matches, so the loopback pass rules must come before the
    // catch-all blocks; SOCKS connect is allowed only to 127.0.0.1.
    conf += "client pass {\n  from: 127.0.0.1/32 to: 0.0.0.0/0\n  log: error connect\n}\n";
    conf += "client block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0\n  log: error connect\n}\n";
    conf += "socks pass {\n  from: 127.0.0.1/32 to: 127.0.0.1/32\n  command: connect\n  protocol: tcp\n"
            "  log: error connect\n}\n";
    conf += "socks block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0\n  log: error connect\n}\n";
    return writeText(path("danted.conf"), conf, error);
}

QString NginxServer::program() const { return findProgram("nginx"); }
QString HttpProxyServer::program() const { return findProgram("tinyproxy"); }

}  // namespace quarrow::test
