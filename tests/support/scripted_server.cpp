#include "support/scripted_server.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarrow::test {

using Kind = ConnectionScript::Step::Kind;

// --- the script ---

ConnectionScript& ConnectionScript::readRequest() {
    // Each builder appends one Step with its fields in order (kind, bytes, pattern, count,
    // delayMs, rules, ready) and returns *this, so that calls can be chained.
    m_steps.append({Kind::ReadRequest, {}, {}, 0, 0, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::readLine(const QString& pattern) {
    m_steps.append({Kind::ReadLine, {}, pattern, 0, 0, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::readBytes(int count) {
    m_steps.append({Kind::ReadBytes, {}, {}, count, 0, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::readUntilClose() {
    m_steps.append({Kind::ReadUntilClose, {}, {}, 0, 0, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::send(const QByteArray& bytes) {
    m_steps.append({Kind::Send, bytes, {}, 0, 0, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::sendSlowly(const QByteArray& bytes, int chunkSize, int delayMs) {
    // count carries the chunk size, clamped to at least 1 so that the send loop in runStep always
    // advances.
    m_steps.append({Kind::SendSlowly, bytes, {}, qMax(1, chunkSize), delayMs, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::stall(int ms) {
    m_steps.append({Kind::Stall, {}, {}, 0, ms, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::holdUntilClosed() {
    m_steps.append({Kind::Hold, {}, {}, 0, 0, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::waitUntil(std::function<bool()> ready) {
    m_steps.append({Kind::WaitUntil, {}, {}, 0, 0, {}, std::move(ready)});
    return *this;
}
ConnectionScript& ConnectionScript::close() {
    m_steps.append({Kind::Close, {}, {}, 0, 0, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::reset() {
    m_steps.append({Kind::Reset, {}, {}, 0, 0, {}, {}});
    return *this;
}
ConnectionScript& ConnectionScript::lines(const QList<LineRule>& rules, const QByteArray& otherwise) {
    m_steps.append({Kind::Lines, otherwise, {}, 0, 0, rules, {}});
    return *this;
}
ConnectionScript ConnectionScript::httpReply(const QByteArray& response) {
    return ConnectionScript().readRequest().send(response).close();
}

// --- one connection ---

struct ScriptedServer::Connection {
    // index is the accept order from 0. fd is closed by runConnection once the script ends. done
    // is set under m_mutex after that close. received grows through record() as bytes arrive.
    int index = 0;
    int fd = -1;
    bool done = false;
    QByteArray received;
    std::thread thread;
};

// Runs one script on one connection.
class ScriptRunner {
public:
    ScriptRunner(ScriptedServer* server, ScriptedServer::Connection* c) : m_server(server), m_c(c) {}

    // The first step that returns false ends the script. Close and Reset return at once, so later
    // steps never run. Any other ending, whether steps ran out or a step failed, gets the orderly
    // close unless a step already closed.
    void run(const ConnectionScript& script) {
        for (const ConnectionScript::Step& step : script.steps()) {
            if (!runStep(step)) break;
            if (step.kind == Kind::Close || step.kind == Kind::Reset) return;
        }
        if (!m_closed) closeGracefully();
    }

private:
    enum class Wait { Ready, TimedOut, Stopped };

    // Waits until fd has `events` or the server is stopping; timeoutMs < 0 waits without limit.
    Wait waitFor(short events, int timeoutMs) {
        // The second entry is the wake pipe. stop() writes a byte there that nothing reads, so
        // once stopping, every later wait in every thread sees it.
        pollfd p[2] = {{m_c->fd, events, 0}, {m_server->m_wake[0], POLLIN, 0}};
        const int n = ::poll(p, 2, timeoutMs);
        // Stopping wins over ready data when both are reported.
        if (n > 0 && p[1].revents) return Wait::Stopped;
        if (n > 0) return Wait::Ready;
        // An interrupted poll starts again with the full timeout. Any other poll failure falls
        // through to Stopped.
        if (n < 0 && errno == EINTR) return waitFor(events, timeoutMs);
        return n == 0 ? Wait::TimedOut : Wait::Stopped;
    }

    enum class Got { Data, Eof, TimedOut, Stopped };

    // Reads what has arrived into m_pending, waiting up to timeoutMs (< 0: no limit).
    Got fillOnce(int timeoutMs) {
        const Wait w = waitFor(POLLIN, timeoutMs);
        if (w != Wait::Ready) return w == Wait::TimedOut ? Got::TimedOut : Got::Stopped;
        char buf[65536];
        const ssize_t n = ::recv(m_c->fd, buf, sizeof buf, 0);
        // The socket is nonblocking (accept4), so EAGAIN can follow a wakeup. It counts as Data
        // with nothing added, and callers simply poll again.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Got::Data;
        // A return of 0 (the peer closed) and any other recv error both count as the end of the
        // stream. m_eof also stops the drain in closeGracefully.
        if (n <= 0) {
            m_eof = true;
            return Got::Eof;
        }
        const QByteArray bytes(buf, int(n));
        m_pending += bytes;
        // Bytes are recorded as they arrive, before any step consumes them, so received() also
        // shows bytes that came after a failed expectation.
        m_server->record(m_c, bytes);
        return Got::Data;
    }

    // fillOnce() for a read step: a timeout or an early end of the stream is an error of the script.
    bool fill(int timeoutMs, const QString& waitingFor) {
        switch (fillOnce(timeoutMs)) {
        case Got::Data: return true;
        case Got::TimedOut: m_server->addError(m_c->index, "timed out waiting for " + waitingFor); return false;
        case Got::Eof:
            // With no time limit (line mode), the client closing is the normal end, not an error.
            // Stopping is never reported as an error.
            if (timeoutMs >= 0) m_server->addError(m_c->index, "the client closed before " + waitingFor);
            return false;
        case Got::Stopped: return false;
        }
        return false;
    }

    // Takes everything up to and including the marker, and leaves the rest buffered for the next
    // step. With pending "A\r\nB" and marker "\n", out is "A\r\n" and pending keeps "B".
    bool readUntil(const QByteArray& marker, QByteArray* out, int timeoutMs, const QString& what) {
        for (;;) {
            const int at = m_pending.indexOf(marker);
            if (at >= 0) {
                *out = m_pending.left(at + marker.size());
                m_pending.remove(0, at + marker.size());
                return true;
            }
            if (!fill(timeoutMs, what)) return false;
        }
    }

    // The bytes are dropped from the buffer only, since fillOnce has already recorded them.
    bool readCount(int count, const QString& what) {
        while (m_pending.size() < count) {
            if (!fill(m_server->m_readTimeout, what)) return false;
        }
        m_pending.remove(0, count);
        return true;
    }

    // Loops over partial sends, waiting for writability for at most the read timeout. MSG_NOSIGNAL
    // makes a closed peer return an error rather than raise SIGPIPE.
    bool sendAll(const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            if (waitFor(POLLOUT, m_server->m_readTimeout) != Wait::Ready) return false;
            const ssize_t n = ::send(m_c->fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;  // the client went away: not a fault of the script
            at += n;
        }
        return true;
    }

    // Stalls; false when the server is stopping.
    bool pause(int ms) {
        // Polls only the wake pipe, so a result of 0 means the full delay passed without a stop. A
        // stop or a poll error returns false.
        pollfd p{m_server->m_wake[0], POLLIN, 0};
        return ::poll(&p, 1, ms) == 0;
    }

    void closeGracefully() {
        // FIN first; then take what the client still sends, so that close() does not turn into a reset.
        ::shutdown(m_c->fd, SHUT_WR);
        // The drain is bounded: at most 2 s in 100 ms polls, ending early on end of stream or
        // stop.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
        while (!m_eof && std::chrono::steady_clock::now() < until)
            if (fillOnce(100) == Got::Stopped) break;
        m_closed = true;
    }

    bool readRequest() {
        QByteArray header;
        if (!readUntil("\r\n\r\n", &header, m_server->m_readTimeout, "a request header")) return false;
        // Multiline makes ^ and $ match each header line, and the \r characters are removed first
        // so $ can match. Without the header no body is read. With "Content-Length: 5", five more
        // bytes are read.
        static const QRegularExpression length("^content-length:\\s*(\\d+)\\s*$",
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = length.match(QString::fromLatin1(header).remove('\r'));
        return !m.hasMatch() || readCount(m.captured(1).toInt(), "the request body");
    }

    bool readLine(const QString& pattern) {
        QByteArray line;
        if (!readUntil("\n", &line, m_server->m_readTimeout, "a line")) return false;
        const QString text = QString::fromLatin1(line).remove('\r').remove('\n');
        // An empty pattern accepts any line. A mismatch is recorded, but the script goes on.
        if (!pattern.isEmpty() &&
            !QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch())
            m_server->addError(m_c->index, "expected a line matching \"" + pattern + "\", got \"" + text + "\"");
        return true;
    }

    // Line mode; false when a rule closed the connection.
    bool lines(const ConnectionScript::Step& step) {
        QList<QRegularExpression> patterns;
        // Compiled once per step. anchoredPattern turns each pattern into a full-line match.
        for (const LineRule& r : step.rules) patterns << QRegularExpression(QRegularExpression::anchoredPattern(r.pattern));
        QByteArray line;
        // Waits without limit, so the loop ends only when the client closes or the server stops.
        while (readUntil("\n", &line, -1, "a line")) {
            const QString text = QString::fromLatin1(line).remove('\r').remove('\n');
            int rule = 0;
            while (rule < patterns.size() && !patterns[rule].match(text).hasMatch()) ++rule;
            if (rule == patterns.size()) {
                sendAll(step.bytes);
                continue;
            }
            sendAll(step.rules[rule].reply);
            if (step.rules[rule].closeAfter) {
                closeGracefully();
                return false;
            }
        }
        // Both endings return false, so run() stops. It then closes gracefully unless a rule has
        // already done so.
        return false;
    }

    bool runStep(const ConnectionScript::Step& step) {
        switch (step.kind) {
        case Kind::ReadRequest: return readRequest();
        case Kind::ReadLine: return readLine(step.pattern);
        case Kind::ReadBytes: return readCount(step.count, QString::number(step.count) + " bytes");
        case Kind::ReadUntilClose: {
            Got got = Got::Data;
            while (got == Got::Data) got = fillOnce(m_server->m_readTimeout);
            if (got == Got::TimedOut) m_server->addError(m_c->index, "timed out waiting for the client to close");
            m_pending.clear();
            return got == Got::Eof;
        }
        case Kind::Send: return sendAll(step.bytes);
        case Kind::SendSlowly:
            // With 10 bytes, chunk 4 and delay 50, it sends bytes 0–3, pauses, sends 4–7, pauses,
            // then sends 8–9. It never pauses before the first chunk.
            for (qsizetype at = 0; at < step.bytes.size(); at += step.count) {
                if (at > 0 && !pause(step.delayMs)) return false;
                if (!sendAll(step.bytes.mid(at, step.count))) return false;
            }
            return true;
        case Kind::Stall: return pause(step.delayMs);
        case Kind::Hold: {
            Got got = Got::Data;
            while (got == Got::Data) got = fillOnce(-1);
            m_pending.clear();
            return false;  // the client is gone, or the server stops
        }
        case Kind::WaitUntil: {
            // ready() is checked every 2 ms until the read timeout. A stop ends the wait without
            // recording an error.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_server->m_readTimeout);
            while (!step.ready()) {
                if (std::chrono::steady_clock::now() >= until) {
                    m_server->addError(m_c->index, "timed out waiting for the test's condition");
                    return false;
                }
                if (!pause(2)) return false;
            }
            return true;
        }
        case Kind::Close: closeGracefully(); return true;
        case Kind::Reset: {
            // Linger on with a zero time makes the ::close in runConnection abort the connection
            // with a reset. m_closed keeps run() from closing gracefully first.
            linger l{1, 0};
            ::setsockopt(m_c->fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            m_closed = true;
            return true;
        }
        case Kind::Lines: return lines(step);
        }
        // Only reached for a kind that no case handles, which ends the script.
        return false;
    }

    ScriptedServer* m_server;
    ScriptedServer::Connection* m_c;
    QByteArray m_pending;
    bool m_eof = false;
    bool m_closed = false;
};

// --- the server ---

ScriptedServer::ScriptedServer() = default;

// The destructor stops the server, so its threads are joined before the members go away.
ScriptedServer::~ScriptedServer() { stop(); }

QString ScriptedServer::url(const QString& pathPart) const {
    return "http://127.0.0.1:" + QString::number(m_port) + pathPart;
}

void ScriptedServer::setScript(const ConnectionScript& script) {
    std::lock_guard lock(m_mutex);
    m_default = script;
}

void ScriptedServer::addConnectionScript(const ConnectionScript& script) {
    std::lock_guard lock(m_mutex);
    m_scripts.append(script);
}

// Calling stop() first makes a restart possible. Connections and errors are cleared, but the
// scripts set earlier are kept.
bool ScriptedServer::start() {
    stop();
    m_error.clear();
    {
        std::lock_guard lock(m_mutex);
        m_connections.clear();
        m_errors.clear();
    }
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_error = "cannot make a pipe";
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0, left by the zero-initialisation, lets the kernel choose a free port. getsockname
    // then reads back which one it chose.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listenFd, 64) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        m_error = QString("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        // stop() closes whatever was opened before the failure.
        stop();
        return false;
    }
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void ScriptedServer::acceptLoop() {
    for (;;) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        // Accepted sockets are nonblocking, which is why fillOnce and sendAll handle EAGAIN.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        auto c = std::make_unique<Connection>();
        // The index is the count before the push, so connections are numbered 0, 1, 2… in accept
        // order. That same index selects the matching m_scripts entry.
        c->index = int(m_connections.size());
        c->fd = fd;
        const ConnectionScript script = c->index < m_scripts.size() ? m_scripts[c->index] : m_default;
        Connection* raw = c.get();
        m_connections.push_back(std::move(c));
        // The Connection pointer stays valid because the unique_ptr owns it, and vector growth
        // moves only the pointers. The script is captured by value.
        raw->thread = std::thread([this, raw, script] { runConnection(raw, script); });
        m_changed.notify_all();
    }
}

void ScriptedServer::runConnection(Connection* c, const ConnectionScript& script) {
    ScriptRunner(this, c).run(script);
    ::close(c->fd);
    std::lock_guard lock(m_mutex);
    // done is set after the socket is closed, so a true waitForDone means the client can already
    // see the close.
    c->done = true;
    m_changed.notify_all();
}

void ScriptedServer::record(Connection* c, const QByteArray& bytes) {
    std::lock_guard lock(m_mutex);
    c->received += bytes;
}

void ScriptedServer::addError(int connection, const QString& text) {
    std::lock_guard lock(m_mutex);
    m_errors << QString("connection %1: %2").arg(connection).arg(text);
}

void ScriptedServer::stop() {
    if (m_wake[1] >= 0) {
        const char b = 1;
        // The byte is never read, so the pipe stays readable for every poll until stop() closes
        // it.
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &b, 1);
    }
    // The acceptor is joined first so that no new connection thread appears while the others are
    // joined.
    if (m_acceptor.joinable()) m_acceptor.join();
    // The acceptor is gone, so the list no longer grows; the threads lock the mutex as they end.
    for (auto& c : m_connections)
        if (c->thread.joinable()) c->thread.join();
    if (m_listenFd >= 0) ::close(m_listenFd);
    // The fds are set back to -1 so that a second stop(), such as the destructor's after an
    // explicit one, closes nothing twice.
    for (int& fd : m_wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    m_listenFd = -1;
}

int ScriptedServer::connectionCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_connections.size());
}

QByteArray ScriptedServer::received(int connection) const {
    std::lock_guard lock(m_mutex);
    // An out-of-range connection number gives an empty array.
    return connection >= 0 && connection < int(m_connections.size()) ? m_connections[size_t(connection)]->received
                                                                      : QByteArray();
}

bool ScriptedServer::waitForConnections(int count, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    // Returns whether the count was reached when the wait ended, by notification or by timeout.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return int(m_connections.size()) >= count; });
}

bool ScriptedServer::waitForDone(int connection, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // A connection that has not been accepted yet keeps the wait going until it is accepted
        // and done, or until the timeout.
        return connection < int(m_connections.size()) && m_connections[size_t(connection)]->done;
    });
}

QStringList ScriptedServer::errors() const {
    std::lock_guard lock(m_mutex);
    return m_errors;
}

}  // namespace quarrow::test
