#pragma once
// The small site behind a form login of tests/fixtures/login_site, run on
// loopback for a test: its address, a login as a browser makes it (the form's
// token, then the POST) and the requests it logged.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace quarrow::test {

class LoginSite {
public:
    LoginSite() = default;
    ~LoginSite() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished();
    }
    LoginSite(const LoginSite&) = delete;
    LoginSite& operator=(const LoginSite&) = delete;

    // Starts the server; extra arguments such as {"--end-after", "2"}.
    bool start(const QStringList& extra = {}) {
        m_process.start("/usr/bin/python3",
                        QStringList{QUARROW_FIXTURES "/login_site/login-server.py", logFile()} + extra);
        if (!m_process.waitForStarted()) return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000)) return false;
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (!line.startsWith("PORT ")) return false;
        m_port = line.mid(5).toInt();
        return m_port > 0;
    }

    int port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // Logs in as reader/secret through the form; the session cookie's
    // value, or empty when the login failed.
    std::string login() const {
        const QByteArray form = exchange("GET /login HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        const QRegularExpressionMatch token =
            QRegularExpression("name=\"token\" value=\"([0-9a-f]+)\"").match(QString::fromUtf8(form));
        if (!token.hasMatch()) return {};
        const QByteArray body = "token=" + token.captured(1).toUtf8() + "&user=reader&password=secret";
        const QByteArray reply = exchange("POST /login HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        const QRegularExpressionMatch sid = QRegularExpression("Set-Cookie: sid=([0-9a-f]+)").match(QString::fromUtf8(reply));
        return sid.hasMatch() ? sid.captured(1).toStdString() : std::string();
    }

    // The request lines it logged ("GET /a.html").
    QStringList requests() const {
        QFile file(logFile());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString logFile() const { return m_dir.path() + "/requests.log"; }

    // One request on a connection of its own; the whole reply.
    QByteArray exchange(const QByteArray& request) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return {};
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray reply;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, request.constData(), static_cast<size_t>(request.size()), 0) == request.size()) {
            char buffer[4096];
            // The server keeps HTTP/1.1 connections open: the reply ends with its body.
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
                reply.append(buffer, static_cast<qsizetype>(n));
                const qsizetype end = reply.indexOf("\r\n\r\n");
                const QRegularExpressionMatch length =
                    QRegularExpression("Content-Length: (\\d+)").match(QString::fromUtf8(reply.left(end)));
                if (end >= 0 && length.hasMatch() && reply.size() >= end + 4 + length.captured(1).toInt()) break;
            }
        }
        ::close(fd);
        return reply;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

}  // namespace quarrow::test
