#pragma once
// A real server program run by a test: its own temporary folder for the
// configuration, logs and data, a free loopback port, its own process group.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <sys/types.h>

namespace quarrow::test {

// Returns a loopback port that was free a moment ago (bind port 0, read, close),
// or 0 when no socket could be made.
quint16 pickFreePort();

// True when some process of the process group pgid holds a listening TCP
// socket on 127.0.0.1:port (read from /proc).
bool groupListensOn(pid_t pgid, quint16 port);

// True while any process of the group is alive (zombies do not count).
bool groupHasLiveProcess(pid_t pgid);

// True when a TCP connection to 127.0.0.1:port is accepted within timeoutMs.
bool canConnect(quint16 port, int timeoutMs = 1000);

// Base of the real servers. start() picks a port, lets the subclass write its
// configuration, runs the program in a process group of its own (killed with
// the test process should that die first) and waits until that group listens
// on the port. A port taken by someone else in between is retried with a new
// one. stop() ends the whole group; the destructor calls it.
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
    // Seconds start() waits for the server to listen (default 20).
    void setStartTimeout(int seconds) { m_startTimeout = seconds; }

protected:
    // A short name for messages ("nginx").
    virtual QString name() const = 0;
    // Writes the configuration for port(); false with *error set on failure.
    virtual bool prepare(QString* error) = 0;
    virtual QString program() const = 0;
    virtual QStringList arguments() const = 0;
    // Log files the program writes besides its standard output and error.
    virtual QStringList logFiles() const { return {}; }

private:
    enum class Attempt { Started, PortTaken, Failed };
    Attempt tryStart();
    void killGroup();

    QTemporaryDir m_dir;
    QProcess m_process;
    pid_t m_pgid = 0;
    quint16 m_port = 0;
    int m_startTimeout = 20;
    QString m_error;
};

// Writes data to dir/relative, creating the folders on the way.
bool writeFileUnder(const QString& dir, const QString& relative, const QByteArray& data);

}  // namespace quarrow::test
