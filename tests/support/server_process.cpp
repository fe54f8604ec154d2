#include "support/server_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarrow::test {

namespace {

sockaddr_in loopback(quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

QByteArray readSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The process group and state of a process, from /proc/<pid>/stat.
bool readStat(const QString& pid, pid_t* pgrp, char* state) {
    const QByteArray stat = readSmallFile("/proc/" + pid + "/stat");
    const int close = stat.lastIndexOf(')');
    if (close < 0) return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields[0].isEmpty()) return false;
    *state = fields[0][0];
    bool ok = false;
    *pgrp = pid_t(fields[2].toInt(&ok));
    return ok;
}

QStringList groupMembers(pid_t pgid, bool liveOnly) {
    QStringList out;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool numeric = false;
        e.toInt(&numeric);
        if (!numeric) continue;
        pid_t pgrp = 0;
        char state = 0;
        if (!readStat(e, &pgrp, &state) || pgrp != pgid) continue;
        if (liveOnly && (state == 'Z' || state == 'X')) continue;
        out << e;
    }
    return out;
}

// Inodes of the sockets listening on 127.0.0.1:port.
QList<QByteArray> listeningInodes(quint16 port) {
    QList<QByteArray> inodes;
    const QByteArray wanted = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = readSmallFile("/proc/net/tcp").split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (f.size() < 10 || f[1] != wanted || f[3] != "0A") continue;
        inodes << f[9];
    }
    return inodes;
}

}  // namespace

quint16 pickFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool groupListensOn(pid_t pgid, quint16 port) {
    const QList<QByteArray> inodes = listeningInodes(port);
    if (inodes.isEmpty()) return false;
    for (const QString& pid : groupMembers(pgid, true)) {
        const QString fdDir = "/proc/" + pid + "/fd";
        for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fdDir + "/" + fd).symLinkTarget();
            for (const QByteArray& inode : inodes)
                if (target.endsWith("socket:[" + QString::fromLatin1(inode) + "]")) return true;
        }
    }
    return false;
}

bool groupHasLiveProcess(pid_t pgid) { return pgid > 0 && !groupMembers(pgid, true).isEmpty(); }

bool canConnect(quint16 port, int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in a = loopback(port);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return ok;
}

bool writeFileUnder(const QString& dir, const QString& relative, const QByteArray& data) {
    const QString full = QDir(dir).filePath(relative);
    if (!QDir().mkpath(QFileInfo(full).absolutePath())) return false;
    QFile f(full);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

ServerProcess::ServerProcess() {
    m_process.setChildProcessModifier([] {
        // Its own group, so that stop() reaches every child; and never outlive the test.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::isRunning() const { return m_process.state() != QProcess::NotRunning; }

QString ServerProcess::log() const {
    QString out;
    QStringList files{path("stdout.txt"), path("stderr.txt")};
    files << logFiles();
    for (const QString& f : files) {
        const QByteArray text = readSmallFile(f);
        if (!text.isEmpty()) out += "--- " + QFileInfo(f).fileName() + " ---\n" + QString::fromUtf8(text) + "\n";
    }
    return out;
}

bool ServerProcess::start() {
    stop();
    m_error.clear();
    if (!m_dir.isValid()) {
        m_error = name() + ": no temporary folder: " + m_dir.errorString();
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        switch (tryStart()) {
        case Attempt::Started: return true;
        case Attempt::Failed: return false;
        case Attempt::PortTaken: break;
        }
    }
    m_error = name() + ": every port tried was taken by another program.\n" + log();
    return false;
}

ServerProcess::Attempt ServerProcess::tryStart() {
    m_port = pickFreePort();
    if (m_port == 0) {
        m_error = name() + ": cannot pick a free port.";
        return Attempt::Failed;
    }
    QString error;
    if (!prepare(&error)) {
        m_error = name() + ": " + error;
        return Attempt::Failed;
    }
    QFile::remove(path("stdout.txt"));
    QFile::remove(path("stderr.txt"));
    m_process.setStandardOutputFile(path("stdout.txt"));
    m_process.setStandardErrorFile(path("stderr.txt"));
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setWorkingDirectory(dir());
    m_process.start(program(), arguments());
    if (!m_process.waitForStarted(10000)) {
        m_error = name() + ": cannot run " + program() + ": " + m_process.errorString();
        return Attempt::Failed;
    }
    m_pgid = pid_t(m_process.processId());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < m_startTimeout * 1000LL) {
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(25)) {
            const QString text = log();
            const bool taken = text.contains("in use", Qt::CaseInsensitive);
            stop();
            if (taken) return Attempt::PortTaken;
            m_error = name() + ": the server ended at start (exit status " + QString::number(m_process.exitCode()) +
                      ").\n" + text;
            return Attempt::Failed;
        }
        if (groupListensOn(m_pgid, m_port) && canConnect(m_port)) return Attempt::Started;
    }
    m_error = name() + ": the server did not listen on port " + QString::number(m_port) + " within " +
              QString::number(m_startTimeout) + " s.\n" + log();
    stop();
    return Attempt::Failed;
}

void ServerProcess::killGroup() {
    if (m_pgid <= 0) return;
    ::kill(-m_pgid, SIGTERM);
    if (m_process.state() != QProcess::NotRunning) m_process.waitForFinished(5000);
    QElapsedTimer timer;
    timer.start();
    while (groupHasLiveProcess(m_pgid) && timer.elapsed() < 3000) QThread::msleep(20);
    if (groupHasLiveProcess(m_pgid)) ::kill(-m_pgid, SIGKILL);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    timer.restart();
    while (groupHasLiveProcess(m_pgid) && timer.elapsed() < 3000) QThread::msleep(20);
}

void ServerProcess::stop() {
    killGroup();
    m_pgid = 0;
}

}  // namespace quarrow::test
