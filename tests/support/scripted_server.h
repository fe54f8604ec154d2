#pragma once
// A loopback server that follows a script, for the faults real servers do not
// produce on demand: slow or stalled replies, cut or reset connections, odd
// bytes, a fake FTP control connection. Each connection runs its script on a
// thread of its own; everything a client sends is recorded, so a test can
// compare the exact request bytes.
//
//   ScriptedServer s;
//   s.setScript(ConnectionScript().readRequest().send("HTTP/1.0 200 OK\r\n\r\nhi"));
//   QVERIFY2(s.start(), qPrintable(s.errorString()));
//   ... client fetches s.url("/x") ...
//   QVERIFY(s.waitForDone(0, 5000));
//   QCOMPARE(s.received(0), QByteArray("GET /x HTTP/1.0\r\n..."));
//   QVERIFY2(s.errors().isEmpty(), qPrintable(s.errors().join('\n')));
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quarrow::test {

// In line mode: a line (without its line break) that fully matches the
// regular expression `pattern` is answered with `reply`.
struct LineRule {
    QString pattern;
    QByteArray reply;
    bool closeAfter = false;  // close the connection after the reply
};

class ConnectionScript {
public:
    struct Step {
        enum class Kind {
            ReadRequest,
            ReadLine,
            ReadBytes,
            ReadUntilClose,
            Send,
            SendSlowly,
            Stall,
            Hold,
            WaitUntil,
            Close,
            Reset,
            Lines
        };
        Kind kind;
        QByteArray bytes;
        QString pattern;
        int count = 0;
        int delayMs = 0;
        QList<LineRule> rules;
        std::function<bool()> ready;
    };

    // Reads an HTTP request: the header up to its blank line, then as many
    // body bytes as its Content-Length says.
    ConnectionScript& readRequest();
    // Reads one line; with a pattern, the line must fully match it (else an error is recorded).
    ConnectionScript& readLine(const QString& pattern = {});
    ConnectionScript& readBytes(int count);
    // Reads until the client closes its side.
    ConnectionScript& readUntilClose();
    ConnectionScript& send(const QByteArray& bytes);
    // Sends chunkSize bytes at a time, waiting delayMs before each further chunk.
    ConnectionScript& sendSlowly(const QByteArray& bytes, int chunkSize, int delayMs);
    // Does nothing for ms milliseconds (reads nothing, sends nothing).
    ConnectionScript& stall(int ms);
    // Sends nothing until the client closes (what it sends is recorded) or the
    // server stops, and ends the script: a server that stays silent for as
    // long as any client waits.
    ConnectionScript& holdUntilClosed();
    // Waits until ready() is true, for up to the read timeout (an error is
    // recorded then): a script that sends its next bytes only once the test
    // has seen the client take the previous ones. ready() runs on the
    // connection's thread; whatever it reads must be safe to read there.
    ConnectionScript& waitUntil(std::function<bool()> ready);
    // Orderly close (FIN) and end of the script. A script that runs out closes the same way.
    ConnectionScript& close();
    // Abortive close (RST) and end of the script.
    ConnectionScript& reset();
    // Line mode until the client closes or a rule closes: each line is answered
    // by the first rule it matches, or with `otherwise`.
    ConnectionScript& lines(const QList<LineRule>& rules, const QByteArray& otherwise = "500 Unknown command.\r\n");

    // readRequest(), send(response), close().
    static ConnectionScript httpReply(const QByteArray& response);

    const QList<Step>& steps() const { return m_steps; }

private:
    QList<Step> m_steps;
};

class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // The script of every connection that has none of its own.
    void setScript(const ConnectionScript& script);
    // The script of the next connection in order (the first call: connection 0).
    void addConnectionScript(const ConnectionScript& script);
    // How long a read step waits for the client (default 10000 ms).
    void setReadTimeout(int ms) { m_readTimeout = ms; }

    // Listens on a free port of 127.0.0.1.
    bool start();
    // Ends every connection and joins every thread.
    void stop();
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }
    QString url(const QString& pathPart = "/") const;

    int connectionCount() const;
    // What the client sent on a connection (numbered from 0 in accept order).
    QByteArray received(int connection) const;
    bool waitForConnections(int count, int timeoutMs) const;
    // Waits until that connection's script has ended.
    bool waitForDone(int connection, int timeoutMs) const;
    // Expectations that failed and reads that timed out, one text each.
    QStringList errors() const;

private:
    struct Connection;
    friend class ScriptRunner;
    void acceptLoop();
    void runConnection(Connection* c, const ConnectionScript& script);
    void record(Connection* c, const QByteArray& bytes);
    void addError(int connection, const QString& text);

    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    int m_readTimeout = 10000;
    QString m_error;
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    ConnectionScript m_default;
    QList<ConnectionScript> m_scripts;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QStringList m_errors;
};

}  // namespace quarrow::test
