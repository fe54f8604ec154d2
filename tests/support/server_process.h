#pragma once
// A real server program run by a test: its own temporary folder for the
// configuration, logs and data, a loopback port of its own, its own process group.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <sys/types.h>

namespace quarrow::test {

// The first of count consecutive loopback ports drawn at random from the
// larger stretch outside the system's ephemeral range, where no bind to port 0
// and no outgoing connection lands. Another program may still hold one: a
// caller binds them itself and draws again when a bind fails.
quint16 drawPorts(int count);

// True when this machine has the IPv6 loopback address: a socket can be
// bound to [::1].
bool hasIpv6Loopback();

// True when some process of the process group pgid holds a listening TCP
// socket on 127.0.0.1:port or [::1]:port (read from /proc).
bool groupListensOn(pid_t pgid, quint16 port);

// True when the process pid holds a listening TCP socket on 127.0.0.1:port.
bool processListensOn(pid_t pid, quint16 port);

// The ports of 127.0.0.1 and [::1] that processes of the group pgid listen on.
QList<quint16> groupListeningPorts(pid_t pgid);

// The inodes of the sockets listening on 127.0.0.1:port or [::1]:port (from
// /proc/net/tcp and tcp6): they tell one listener from a later one on the same port.
QList<QByteArray> listeningSocketInodes(quint16 port);

// True while any process of the group is alive (zombies do not count).
bool groupHasLiveProcess(pid_t pgid);

// True when a TCP connection to 127.0.0.1:port (ipv6: [::1]:port) is
// accepted within timeoutMs.
bool canConnect(quint16 port, int timeoutMs = 1000, bool ipv6 = false);

// A loopback port chosen by the system and held by a socket of this test
// while the object lives, so that no other program can take it meanwhile.
class HeldPort {
public:
    // listening: the socket accepts connections (the port is simply taken);
    // otherwise connections to it are refused.
    explicit HeldPort(bool listening);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    // 0 when no socket could be bound.
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// A loopback port that refuses every connection while the object lives.
class RefusingPort : public HeldPort {
public:
    RefusingPort() : HeldPort(false) {}
};

// Base of the real servers. start() lets the subclass write its configuration,
// runs the program in a process group of its own (killed with the test process
// should that die first) and waits until that group listens. A program that
// can bind port 0 is given 0 and its port is read from /proc; any other is
// given a port drawn at random outside the system's ephemeral range and, when
// its bind fails (bindFailed() on its output), is run again with another one.
// stop() ends the whole group; the destructor calls it.
class ServerProcess {
public:
    ServerProcess();
    virtual ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool start();
    void stop();
    bool isRunning() const;
    quint16 port() const { return m_port; }
    pid_t pid() const { return m_pgid; }
    // Why start() failed, with the server's own log.
    QString errorString() const { return m_error; }
    // Everything the server wrote to its output and log files so far.
    QString log() const;
    // The temporary folder that holds everything of this server.
    QString dir() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    // Seconds start() waits for the server to listen (default 60, a ceiling only).
    void setStartTimeout(int seconds) { m_startTimeout = seconds; }
    // The port start() tries first instead of a drawn one, to check that a
    // port another program holds is noticed (not for programs that bind 0).
    void setFirstPort(quint16 port) { m_firstPort = port; }
    // Listens on [::1] instead of 127.0.0.1 (set before start(); for servers
    // that support it: nginx, the FTP server).
    void setIpv6(bool on) { m_ipv6 = on; }
    bool ipv6() const { return m_ipv6; }
    // The listening address as a server's configuration names it ("127.0.0.1", "::1")
    // and as it stands in an address before ":port" ("127.0.0.1", "[::1]").
    QString listenAddress() const { return m_ipv6 ? "::1" : "127.0.0.1"; }
    QString urlHost() const { return m_ipv6 ? "[::1]" : "127.0.0.1"; }

protected:
    // A short name for messages ("nginx").
    virtual QString name() const = 0;
    // Writes the configuration for port(); false with *error set on failure.
    virtual bool prepare(QString* error) = 0;
    virtual QString program() const = 0;
    virtual QStringList arguments() const = 0;
    // Log files the program writes besides its standard output and error.
    virtual QStringList logFiles() const { return {}; }
    // True when the program binds port 0 (then prepare() and arguments() see
    // port() 0, and port() is what it bound once start() returns).
    virtual bool bindsPortZero() const { return false; }
    // True when the program's output so far says that its port was taken.
    virtual bool bindFailed(const QString& log) const;

private:
    enum class Attempt { Started, PortTaken, Failed };
    Attempt tryStart();
    void killGroup();

    QTemporaryDir m_dir;
    QProcess m_process;
    pid_t m_pgid = 0;
    quint16 m_port = 0;
    quint16 m_firstPort = 0;
    int m_startTimeout = 60;
    bool m_ipv6 = false;
    QString m_error;
};

// Writes data to dir/relative, creating the folders on the way.
bool writeFileUnder(const QString& dir, const QString& relative, const QByteArray& data);

}  // namespace quarrow::test
