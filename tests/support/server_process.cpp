/*
 * Starts an external server program for tests and manages its lifetime, reading /proc to find
 * which processes of a process group hold which listening loopback sockets. ServerProcess runs the
 * program in a group of its own and picks its port: a given first port, one drawn outside the
 * ephemeral range, or the single port it finds when the program binds port 0. It counts the server
 * as started only once a group member holds a listener on that port and a connection succeeds. A
 * log that reports the address in use leads to another attempt. stop() signals the whole group and
 * waits until no live member is left.
 */
#include "support/server_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <algorithm>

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

sockaddr_in6 loopback6(quint16 port) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_loopback;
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
    // The last ')' ends the command name, which may itself contain ')'. Skipping ") " leaves the
    // state as field 0, the parent pid as field 1 and the process group as field 2.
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
        // Zombie and dead entries still appear in /proc, but they hold no sockets and must not
        // keep the group alive.
        if (liveOnly && (state == 'Z' || state == 'X')) continue;
        out << e;
    }
    return out;
}

// The listening sockets of 127.0.0.1 and [::1] in /proc/net/tcp and tcp6:
// inode and port.
QList<QPair<QByteArray, quint16>> loopbackListeners() {
    QList<QPair<QByteArray, quint16>> out;
    // The loopback addresses as /proc writes them: 32-bit words in the machine's order.
    const QByteArray v4 = "0100007F:", v6 = "00000000000000000000000001000000:";
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const QList<QByteArray> lines = readSmallFile(table).split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
            if (f.size() < 10 || f[3] != "0A") continue;
            const QByteArray& prefix = f[1].startsWith(v4) ? v4 : v6;
            if (!f[1].startsWith(prefix)) continue;
            bool ok = false;
            // The port after the address prefix is written in hexadecimal.
            const uint port = f[1].mid(prefix.size()).toUInt(&ok, 16);
            if (ok) out.append({f[9], quint16(port)});
        }
    }
    return out;
}

// The inodes of the sockets that the processes pids hold.
QSet<QByteArray> socketInodes(const QStringList& pids) {
    QSet<QByteArray> inodes;
    for (const QString& pid : pids) {
        const QString fdDir = "/proc/" + pid + "/fd";
        for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fdDir + "/" + fd).symLinkTarget();
            const qsizetype at = target.indexOf("socket:[");
            // An fd link reads "socket:[<inode>]". Skipping the 8 characters of "socket:[" and
            // dropping the final ']' leaves the inode, which is compared with the inode in
            // /proc/net/tcp.
            if (at >= 0 && target.endsWith(']')) inodes.insert(target.mid(at + 8).chopped(1).toLatin1());
        }
    }
    return inodes;
}

// The ports the system hands out for port 0 and for outgoing connections.
QPair<int, int> ephemeralRange() {
    const QList<QByteArray> f = readSmallFile("/proc/sys/net/ipv4/ip_local_port_range").simplified().split(' ');
    bool lowOk = false, highOk = false;
    const int low = f.size() == 2 ? f[0].toInt(&lowOk) : 0;
    const int high = f.size() == 2 ? f[1].toInt(&highOk) : 0;
    // An unreadable or inconsistent file falls back to 32768–60999.
    return lowOk && highOk && low <= high ? qMakePair(low, high) : qMakePair(32768, 60999);
}

}  // namespace

quint16 drawPorts(int count) {
    const auto [low, high] = ephemeralRange();
    // Ports are drawn from the wider of two gaps: 1024 up to just below the ephemeral range, or
    // just above it up to 65535. With 32768–60999, the gap below (1024–32767) is the wider.
    int from = 1024, to = low - 1;
    if (65535 - high > to - from) {
        from = high + 1;
        to = 65535;
    }
    if (to - from < 1000 + count) {  // hardly any room outside: any unprivileged port
        from = 1024;
        to = 65535;
    }
    // bounded() excludes its upper end, so the first port is at most to − count + 1. The count
    // ports that follow it, up to the first + count − 1, then stay within to. With to = 32767 and
    // count = 3, the highest first port is 32765.
    return quint16(QRandomGenerator::global()->bounded(from, to - count + 2));
}

QList<QByteArray> listeningSocketInodes(quint16 port) {
    QList<QByteArray> inodes;
    for (const auto& [inode, listening] : loopbackListeners())
        if (listening == port) inodes << inode;
    return inodes;
}

namespace {

bool holdsListener(const QStringList& pids, quint16 port) {
    const QList<QByteArray> inodes = listeningSocketInodes(port);
    // With no loopback listener on the port there is nothing to match, and /proc fds are not read.
    if (inodes.isEmpty()) return false;
    const QSet<QByteArray> held = socketInodes(pids);
    return std::any_of(inodes.begin(), inodes.end(), [&](const QByteArray& inode) { return held.contains(inode); });
}

}  // namespace

bool groupListensOn(pid_t pgid, quint16 port) { return holdsListener(groupMembers(pgid, true), port); }

bool processListensOn(pid_t pid, quint16 port) { return holdsListener({QString::number(pid)}, port); }

QList<quint16> groupListeningPorts(pid_t pgid) {
    const QSet<QByteArray> held = socketInodes(groupMembers(pgid, true));
    QList<quint16> ports;
    for (const auto& [inode, port] : loopbackListeners())
        if (held.contains(inode) && !ports.contains(port)) ports << port;
    return ports;
}

bool groupHasLiveProcess(pid_t pgid) { return pgid > 0 && !groupMembers(pgid, true).isEmpty(); }

bool hasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 a = loopback6(0);
    // Binding port 0 on ::1 succeeds only if the IPv6 loopback exists. The socket is closed at
    // once.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

bool canConnect(quint16 port, int timeoutMs, bool ipv6) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in a = loopback(port);
    sockaddr_in6 a6 = loopback6(port);
    bool ok = false;
    const int rc = ipv6 ? ::connect(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6)
                        : ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // A nonblocking connect may finish at once or report EINPROGRESS. In the second case,
    // writability within timeoutMs plus a zero SO_ERROR means the connection was made.
    if (rc == 0) {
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

HeldPort::HeldPort(bool listening) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    // Binds an arbitrary loopback port and keeps it while the object lives. m_port is set only if
    // every call succeeds. With listening false, the port is bound but refuses connections.
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        (!listening || ::listen(m_fd, 1) == 0) && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        m_port = ntohs(a.sin_port);
}

HeldPort::~HeldPort() {
    if (m_fd >= 0) ::close(m_fd);
}

bool writeFileUnder(const QString& dir, const QString& relative, const QByteArray& data) {
    const QString full = QDir(dir).filePath(relative);
    // Missing parent folders of the relative path are created first.
    if (!QDir().mkpath(QFileInfo(full).absolutePath())) return false;
    QFile f(full);
    // A short write counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

ServerProcess::ServerProcess() {
    // The modifier runs in the child before the program starts. setpgid(0, 0) makes the child's
    // pid its group id, which is why tryStart takes m_pgid from processId(). PR_SET_PDEATHSIG
    // kills the child if the test process dies.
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
    // Shows stdout, stderr and every file of logFiles(), each under its file name. Empty or
    // missing files are left out.
    QStringList files{path("stdout.txt"), path("stderr.txt")};
    files << logFiles();
    for (const QString& f : files) {
        const QByteArray text = readSmallFile(f);
        if (!text.isEmpty()) out += "--- " + QFileInfo(f).fileName() + " ---\n" + QString::fromUtf8(text) + "\n";
    }
    return out;
}

bool ServerProcess::bindFailed(const QString& log) const { return log.contains("Address already in use"); }

bool ServerProcess::start() {
    stop();
    m_error.clear();
    if (!m_dir.isValid()) {
        m_error = name() + ": no temporary folder: " + m_dir.errorString();
        return false;
    }
    // Up to 20 tries, but only a taken port leads to another try. Any other failure, with its
    // message already set, ends the start.
    for (int attempt = 0; attempt < 20; ++attempt) {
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
    // A server that binds port 0 starts with port 0 and learns its port later. Otherwise a given
    // first port is used once and cleared, so that retries draw random ports.
    m_port = bindsPortZero() ? 0 : m_firstPort != 0 ? m_firstPort : drawPorts(1);
    m_firstPort = 0;
    QString error;
    if (!prepare(&error)) {
        m_error = name() + ": " + error;
        return Attempt::Failed;
    }
    // A log of an earlier attempt would tell of its own bind.
    for (const QString& f : QStringList{path("stdout.txt"), path("stderr.txt")} + logFiles()) QFile::remove(f);
    m_process.setStandardOutputFile(path("stdout.txt"));
    m_process.setStandardErrorFile(path("stderr.txt"));
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setWorkingDirectory(dir());
    m_process.start(program(), arguments());
    if (!m_process.waitForStarted(10000)) {
        m_error = name() + ": cannot run " + program() + ": " + m_process.errorString();
        return Attempt::Failed;
    }
    // With the group created in the child, signalling -m_pgid reaches the server and all of its
    // children.
    m_pgid = pid_t(m_process.processId());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < m_startTimeout * 1000LL) {
        // waitForFinished(25) also paces the loop, checking the log and sockets about every 25 ms
        // until m_startTimeout seconds have passed.
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(25);
        const QString text = log();
        // Some programs retry a taken port for a while before they give up.
        if (bindFailed(text)) {
            stop();
            return Attempt::PortTaken;
        }
        if (ended) {
            stop();
            m_error = name() + ": the server ended at start (exit status " + QString::number(m_process.exitCode()) +
                      ").\n" + text;
            return Attempt::Failed;
        }
        // The port is taken only when the group listens on exactly one port. With more ports the
        // choice stays open and the loop keeps waiting.
        if (bindsPortZero() && m_port == 0) {
            const QList<quint16> ports = groupListeningPorts(m_pgid);
            if (ports.size() == 1) m_port = ports.first();
        }
        // Holding the listener proves the port is this group's, not another program's. The connect
        // proves the listener accepts, over IPv6 when m_ipv6 is set.
        if (m_port != 0 && groupListensOn(m_pgid, m_port) && canConnect(m_port, 1000, m_ipv6)) return Attempt::Started;
    }
    m_error = name() + ": the server did not listen" +
              (m_port != 0 ? " on port " + QString::number(m_port) : QString()) + " within " +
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
    while (groupHasLiveProcess(m_pgid) && timer.elapsed() < 20000) QThread::msleep(20);
}

void ServerProcess::stop() {
    killGroup();
    // Clearing m_pgid makes later stop() calls, such as the destructor's, return at once.
    m_pgid = 0;
}

}  // namespace quarrow::test
